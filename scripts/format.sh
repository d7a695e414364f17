#!/usr/bin/env bash
# The code's style is .clang-format (clang-format 14, Debian 12's).
#   scripts/format.sh          formats every C++ file in the tree in place
#   scripts/format.sh --check  changes nothing; lists the files that differ
#                              from the style and fails when there are any
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  "" | --check) ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || {
  echo "format.sh: clang-format is missing (Debian package clang-format)" >&2
  exit 1
}

# Every C++ source and header, build folders (build*/, .build*/) left out.
mapfile -d '' files < <(find . -type d \( -name 'build*' -o -name '.build*' -o -name '.git' \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [[ $mode == --check ]]; then
  differ=0
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "not formatted: ${f#./}"
      differ=$((differ + 1))
    fi
  done
  if ((differ)); then
    echo "$differ of ${#files[@]} files differ from .clang-format; scripts/format.sh formats them" >&2
    exit 1
  fi
  echo "all ${#files[@]} files follow .clang-format"
else
  clang-format -i "${files[@]}"
fi
