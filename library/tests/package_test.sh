#!/usr/bin/env bash
# package_test.sh BUILD_DIR USER_PROJECT CMAKE CXX [FLAGS]
# Installs the build into a temporary prefix (cmake --install) and builds a
# program of a user's own against it, as the library's users do:
# find_package(Kestrix) and target_link_libraries(app Kestrix::kestrix),
# with nothing but the prefix to find it in (library/tests/package/). Then
# runs the program: it creates two classes and calls them by slot and by
# name. FLAGS go to the compiler and the linker (the sanitizers of a
# sanitizer build, whose libraries need their runtime in the program).
set -uo pipefail
build=$1 project=$2 cmake=$3 cxx=$4 flags=${5:-}

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-package-test.XXXXXX") || fail "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Runs a step quietly; on failure shows what it said.
step() {
  local what=$1; shift
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    fail "$what failed: $*"
  fi
}

step "installing the build" "$cmake" --install "$build" --prefix "$prefix"
config=$(find "$prefix" -name KestrixConfig.cmake -print -quit)
[[ -n $config ]] || fail "the install put no KestrixConfig.cmake in $prefix"
# The source and build trees stay out of sight: the project is copied out,
# and only the prefix is searched.
cp -R "$project" "$work/project"
step "configuring the user's program" "$cmake" -S "$work/project" -B "$work/user" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
found=$(sed -n 's/^Kestrix_DIR:PATH=//p' "$work/user/CMakeCache.txt")
[[ $found == "$(dirname "$config")" ]] || fail "find_package(Kestrix) found $found, not the installed $(dirname "$config")"
step "building the user's program" "$cmake" --build "$work/user"
source=$(cd "$(dirname "$0")/../.." && pwd)
if grep -rlF -e "$(cd "$build" && pwd)/" -e "$source/" "$work/user" >"$work/named"; then
  fail "the user's build names the source or build tree: $(cat "$work/named")"
fi

printf 'one\r\ntwo\r\nthree\r\n' >"$work/notes.txt"
out=$(cd "$work" && KESTRIX_REGISTRY="$work/registry.db" "$work/user/kestrix_user" notes.txt "$work" 2>&1) ||
  fail "the user's program failed: $out"
expected=$'IsPrime 2147483647: True\nSimpSqr 72: 6*sqr(2)\nNumLines: 3'
[[ $out == "$expected" ]] || fail "the user's program printed [$out], expected [$expected]"
echo "a program of its own built against the Kestrix package installed in $prefix and ran: all checks passed"
