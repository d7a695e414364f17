#!/usr/bin/env bash
# The code's style is .clang-format, written for clang-format 14 (Debian 12's):
# another version formats some lines differently, so it is not used.
#   scripts/format.sh          formats every C++ file of the repository in place
#   scripts/format.sh --check  changes nothing; lists the files that differ
#                              from the style and fails when there are any
# The files are the repository's own as git lists them (tracked, and new ones
# not ignored), never what lies in build folders. Without clang-format 14,
# --check says so and exits with status 77, which CTest counts as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  "" | --check) ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
wanted=14
unusable() {
  echo "format.sh: $1; the style needs clang-format $wanted (Debian package clang-format," \
       "scripts/install-deps.sh --test installs it)" >&2
  if [[ $mode == --check ]]; then exit 77; fi
  exit 1
}
command -v clang-format >/dev/null || unusable "clang-format is missing"
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
[[ $version == "$wanted" ]] || unusable "this is clang-format ${version:-of an unknown version}"
command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "format.sh: needs git and a clone of the repository, whose files it formats" >&2; exit 1; }

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done | sort -zu)

if [[ $mode == --check ]]; then
  differ=0
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "not formatted: $f"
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
