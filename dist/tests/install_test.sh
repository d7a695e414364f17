#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix (cmake --install) and runs the
# installed programs as a user who cannot write there, as users of an
# installed editor do: `vantrel --create` and `vantrel --compile` work in the
# user's data folder ($XDG_DATA_HOME/vantrel, else ~/.local/share/vantrel),
# with the build kit laid there from the installed copy, and nothing under the
# prefix changes.
#
# Run as root (CI), the programs run as the user "nobody" (setpriv), for whom
# the root-owned prefix is read-only. Run as anyone else, the prefix is made
# read-only for its owner.
set -uo pipefail
build=$1 source=$2

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
skip() {
  printf 'SKIP: %s\n' "$*" >&2
  exit 77
}

# /tmp, not TMPDIR: another user must reach the folder.
work=$(mktemp -d /tmp/vantrel-install-test.XXXXXX) || fail "cannot make a temporary folder"
cleanup() {
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
prefix=$work/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install $build --prefix $prefix failed"
fi
vantrel=$prefix/bin/vantrel
[[ -x $vantrel && -x $prefix/bin/kestrix ]] || fail "the install put no vantrel or kestrix in $prefix/bin"

# Every program and library, built and installed, finds ours through $ORIGIN
# and nothing else: no entry of its run path is empty or relative, which the
# dynamic loader would read as the folder the program was started from.
command -v readelf >/dev/null || fail "readelf is missing (Debian package binutils)"
checked=0
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p; s/.*(RPATH).*\[\(.*\)\]$/\1/p')
  checked=$((checked + 1))
  [[ -z $runpath ]] && continue
  IFS=: read -r -a entries <<<"$runpath:"
  [[ $runpath == *: || $runpath == :* || $runpath == *::* ]] && fail "$file: its run path [$runpath] has an empty entry"
  for entry in "${entries[@]}"; do
    [[ $entry == '$ORIGIN'* || $entry == /* ]] || fail "$file: its run path [$runpath] has a relative entry: $entry"
  done
done < <(find "$build/app" -maxdepth 1 -type f -print0; find "$build/app/Build/Tools" "$prefix" -type f -print0)
((checked >= 8)) || fail "only $checked programs and libraries found to check their run paths"

# Who runs the installed programs, and folders that are theirs.
as_user=()
if (($(id -u) == 0)); then
  command -v setpriv >/dev/null || fail "setpriv is missing (Debian package util-linux)"
  id nobody >/dev/null 2>&1 || skip "there is no user nobody to run the installed programs as"
  as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  own() { mkdir -p "$@" && chown "$(id -u nobody):$(id -g nobody)" "$@"; }
else
  own() { mkdir -p "$@"; }
fi
own "$work/home" "$work/data" "$work/tmp" "$work/sets" "$work/empty root"
cp "$source/kit/tests/fixtures/QUICKSET.crv" "$work/sets/" && chmod 644 "$work/sets/QUICKSET.crv"
if ((${#as_user[@]})); then
  "${as_user[@]}" test -x "$vantrel" || skip "the user nobody cannot reach $prefix"
  "${as_user[@]}" test -w "$prefix/bin" && fail "the user nobody may write $prefix/bin"
else
  chmod -R a-w "$prefix"
  touch "$prefix/bin/probe" 2>/dev/null && fail "$prefix stays writable after chmod -R a-w"
fi

# Runs an installed program as that user, with a clean environment; the
# output lands in $work/out and $work/err, and the status in $status.
run() {
  local -a env=(PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work/tmp" LANG=C.UTF-8)
  [[ -n ${XDG:-} ]] && env+=(XDG_DATA_HOME="$XDG")
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [[ -n ${!name:-} ]] && env+=("$name=${!name}")
  done
  (cd "$work" && "${as_user[@]}" env -i "${env[@]}" "$@") >"$work/out" 2>"$work/err"
  status=$?
}
# Fails, showing what the program said, unless the last run ended with $1.
expect_status() {
  if ((status != $1)); then
    printf -- '--- standard output:\n%s\n--- standard error:\n%s\n' "$(cat "$work/out")" "$(cat "$work/err")" >&2
    fail "$2: exit status $status, expected $1"
  fi
}
# The five programs of NAME in the model folders of BUILD.
expect_programs() {
  local build=$1 name=$2 model
  for model in "82/$name.82p" "83/$name.83p" "83 plus/$name.8xp" "85/$name.85s" "86/$name.86p"; do
    [[ -s $build/$model ]] || fail "$build/$model is missing; the compile said: $(cat "$work/err")"
  done
}
snapshot() { (cd "$prefix" && find . -printf '%p %y %s %T@ %m\n' | LC_ALL=C sort); }

before=$(snapshot)

XDG=
run "$vantrel" --version
expect_status 0 "vantrel --version"
[[ $(cat "$work/out") == "vantrel 2.0.0" ]] || fail "vantrel --version printed $(cat "$work/out")"
run "$prefix/bin/kestrix" --version
expect_status 0 "kestrix --version"
[[ $(cat "$work/out") == "kestrix 5.1" ]] || fail "kestrix --version printed $(cat "$work/out")"

# 1. A custom level set (it includes Build\Patterns.inc) made and compiled in
#    $XDG_DATA_HOME/vantrel.
cat >"$work/answers.json" <<'EOF'
{"txtName": "Ann Example", "txtEmail": "ann@example.org", "txtLevelName": "ZIGZAG",
 "txtNumLevels": "6", "optCustom": true, "txtNumEnemies": "5", "txtB4Boss": "3",
 "cboPatterns": "ZigZag", "txtPhase": "0", "txtTimer": "0", "txtPower": "100", "txtStrength": "3"}
EOF
chmod 644 "$work/answers.json"
XDG=$work/data
user_build=$work/data/vantrel/Build
run "$vantrel" --create "$work/answers.json"
expect_status 0 "vantrel --create"
[[ $(cat "$work/out") == "$user_build/ZIGZAG  .crv" ]] || fail "vantrel --create wrote $(cat "$work/out"), not into $user_build"
run "$vantrel" --compile "$user_build/ZIGZAG  .crv"
expect_status 0 "vantrel --compile"
expect_programs "$user_build" "ZIGZAG  "
for kit in Tools/Build Tools/Corvane.inc Patterns.inc; do
  [[ -f $user_build/$kit ]] || fail "the kit's $kit was not laid into $user_build"
done
[[ -x $user_build/Tools/Build ]] || fail "the kit's program was laid without its x bit"
[[ -f $user_build/Compile.bat ]] || fail "the build script is not in $user_build"

# 2. Without XDG_DATA_HOME: ~/.local/share/vantrel.
XDG=
run "$vantrel" --create "$work/answers.json"
expect_status 0 "vantrel --create without XDG_DATA_HOME"
[[ $(cat "$work/out") == "$work/home/.local/share/vantrel/Build/ZIGZAG  .crv" ]] ||
  fail "without XDG_DATA_HOME, vantrel --create wrote $(cat "$work/out")"

# 3. A fresh --root gets the kit too, and a level set from elsewhere compiles.
run "$vantrel" --root "$work/empty root" --compile "$work/sets/QUICKSET.crv"
expect_status 0 "vantrel --root EMPTY --compile"
expect_programs "$work/empty root/Build" QUICKSET

# 3b. The link library for sending to calculators is found beside the core
#     library, as the windows' one is.
run "$vantrel" --list-cables
expect_status 0 "vantrel --list-cables"
grep -q "^Virtual link (for emulators) \[vti\]" "$work/out" ||
  fail "vantrel --list-cables printed $(cat "$work/out") $(cat "$work/err")"

# 4. A data folder the user cannot write: told, status 1, not silent.
mkdir -p "$work/locked"
((${#as_user[@]})) || chmod a-w "$work/locked"
XDG=$work/locked
run "$vantrel" --create "$work/answers.json"
expect_status 1 "vantrel --create with a data folder that cannot be written"
grep -q "could not be created" "$work/err" || fail "an unwritable data folder gave no message: $(cat "$work/err")"
XDG=

after=$(snapshot)
[[ $before == "$after" ]] || fail "the installed tree changed: $(diff <(echo "$before") <(echo "$after"))"

# 5. An updated installed kit is laid again at the next start.
corvane_inc=$prefix/share/vantrel/Build/Tools/Corvane.inc
chmod u+w "$corvane_inc" "$(dirname "$corvane_inc")"
printf '; updated kit\n' >>"$corvane_inc"
touch -d '+1 minute' "$corvane_inc"
((${#as_user[@]})) || chmod a-w "$corvane_inc" "$(dirname "$corvane_inc")"
before=$(snapshot)
XDG=$work/data
run "$vantrel" --compile "$user_build/ZIGZAG  .crv"
expect_status 0 "vantrel --compile after the kit was updated"
cmp -s "$corvane_inc" "$user_build/Tools/Corvane.inc" || fail "the updated kit was not laid again"
after=$(snapshot)
[[ $before == "$after" ]] || fail "the installed tree changed: $(diff <(echo "$before") <(echo "$after"))"

# 6. The installed editor opens: it loads its windows' library from beside
#    its core library (the commands above never load it) and stays up.
XDG=$work/data
loads=$work/loads
own "$loads"
(
  cd "$work" &&
    exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work/tmp" LANG=C.UTF-8 \
      XDG_DATA_HOME="$XDG" QT_QPA_PLATFORM=offscreen LD_DEBUG=files LD_DEBUG_OUTPUT="$loads/ld" \
      ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
      ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} "$vantrel"
) >"$work/out" 2>"$work/err" &
editor=$!
opened=
for _ in $(seq 1200); do # up to 2 minutes on a busy machine
  if grep -qs "calling init: .*/vantrel/libvantrel_editor.so" "$loads"/ld*; then
    opened=yes
    break
  fi
  kill -0 "$editor" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$editor" 2>/dev/null && running=yes || running=
kill "$editor" 2>/dev/null
wait "$editor" 2>/dev/null
[[ $opened && $running ]] || fail "the installed editor did not open its windows' library; it said: $(cat "$work/err")"

echo "installed into $prefix and run as $( ((${#as_user[@]})) && echo nobody || id -un): all checks passed"
