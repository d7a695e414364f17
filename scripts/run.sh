#!/usr/bin/env bash
# Installs what building and running the editor needs (only what is missing),
# builds the programs (the preset `release`, into build-release/) and starts
# the Corvane Level Editor; arguments go to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
exec ./build-release/app/vantrel "$@"
