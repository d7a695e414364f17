#!/usr/bin/env bash
# Installs what the tests need (only what is missing), builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer (the preset `check`, into
# build-check/) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
cmake --preset check >/dev/null
cmake --build --preset check -j"$(nproc)"
ctest --preset check -j"$(nproc)"
