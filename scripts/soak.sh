#!/usr/bin/env bash
# Soaks the registry store for longer than CI does: `kestrix call` writers and
# `kestrix reg export` readers on one store, some killed with SIGKILL at
# random points, then the store's integrity check and every acknowledged
# write looked for (tools/kestrix/tests/soak_test.cpp).
#
#   scripts/soak.sh            10 minutes
#   scripts/soak.sh 3600       an hour
#
# Builds into build-check/ with ASan and UBSan (the preset `check`), as
# scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
bash scripts/install-deps.sh --test
cmake --preset check >/dev/null
cmake --build --preset check --target kestrix_soak_test kestrix_host -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
KESTRIX_SOAK_SECONDS="$seconds" CORVANE_APP_DIR="$PWD/build-check/app" build-check/tests/kestrix_soak_test
