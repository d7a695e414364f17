#!/usr/bin/env bash
# Builds kestrix.dll with mingw-w64, registers it with regsvr32 in a new,
# temporary Wine prefix and runs the VBScript tests (library/tests/windows)
# with cscript; then unregisters it and checks that every key is gone.
# Installs only what is missing (scripts/install-deps.sh --windows).
#
# Wine's script host prints nothing when a script fails: every test script
# ends with a "N passed, N failed" line, and a script without one counts as
# failed. The last line of this script sums them up the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
bash scripts/install-deps.sh --windows

# The preset `windows`; KESTRIX_WINDOWS_BUILD names another build folder.
build=${KESTRIX_WINDOWS_BUILD:-build-windows}
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w

winpath() { winepath -w "$1" 2>/dev/null; }
dll=$(winpath "$root/$build/test/kestrix.dll")
record=$(winpath "$work/record.txt")
passed=0
failed=0
note() {  # name, ok
  if [ "$2" = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
regkey() { wine reg query "$1" >/dev/null 2>&1; }

clsids=(53603C0E-D940-4FC8-AE17-CC280A4B1E95 432E5A42-B76B-4D8C-BDEC-F2EFBAFF0F34
        799C310F-191E-4FA6-89A7-DED8F7C4B868 DFB437B7-17F0-44FC-803F-6F2A12A91920
        9D737008-11DD-42B4-A0DA-EFC730FEC6C6 AF59619F-9983-4427-A750-518E74FC8779)
iids=(37C0BBC9-C824-432E-A031-BD5699BCBC7F D1925908-7AEB-4A32-8235-DCDE7BF17F5E
      D52BBC3F-90B4-4D49-B23A-7F9A1398F8AF 1E7160E1-61A0-48EC-A024-99DA6E394E7F
      41AC0F3A-F1EB-4187-B833-E88F1EC217B3 2011558E-C5FB-4860-B6DA-F00BB88ECAA7
      80401415-9B60-44A7-B870-42B4483E6410)
names=(Mathematical SearchAndSort FileTools Internet FileTypes Binary)
libid=DB687A86-14AD-4390-8D40-D727CD0E7745
keys=("HKCR\\TypeLib\\{$libid}")
for i in "${!clsids[@]}"; do keys+=("HKCR\\CLSID\\{${clsids[$i]}}" "HKCR\\Kestrix.${names[$i]}"); done
for iid in "${iids[@]}"; do keys+=("HKCR\\Interface\\{$iid}"); done

# Registration: regsvr32 calls DllRegisterServer.
wine regsvr32 /s "$dll" && ok=1 || ok=0
note "regsvr32 registers the DLL" $ok
for key in "${keys[@]}"; do regkey "$key" && ok=1 || ok=0; note "registered: $key" $ok; done
for c in "${clsids[@]}"; do
  out=$(wine reg query "HKCR\\CLSID\\{$c}\\InprocServer32" 2>/dev/null | tr -d '\r')
  grep -qF "$dll" <<<"$out" && grep -q "ThreadingModel *REG_SZ *Apartment" <<<"$out" && ok=1 || ok=0
  note "InprocServer32 of {$c} names the DLL, apartment threading" $ok
done
for iid in "${iids[@]}"; do
  wine reg query "HKCR\\Interface\\{$iid}\\ProxyStubClsid32" 2>/dev/null | grep -q "{00020424-0000-0000-C000-000000000046}" &&
    ok=1 || ok=0
  note "Interface {$iid} marshalled by the automation marshaller" $ok
done
wine reg query "HKCR\\TypeLib\\{$libid}\\5.1\\0\\win64" 2>/dev/null | tr -d '\r' | grep -qF "$dll" && ok=1 || ok=0
note "the type library is registered (5.1, locale 0, win64)" $ok

# The test build's helper that makes arrays with any lower bound.
helper="{6B1E6C51-3F2A-4C8E-9D0B-7A55E1C0A001}"
wine reg add "HKCR\\KestrixTest.Arrays\\CLSID" /ve /d "$helper" /f >/dev/null
wine reg add "HKCR\\CLSID\\$helper\\InprocServer32" /ve /d "$dll" /f >/dev/null

# The VBScript tests, each with the shared helpers in front.
tests=$root/library/tests/windows
python3 "$tests/cases_to_vbs.py" "$root/library/tests/cases/members.txt" > "$work/cases.part"
run_script() {  # name, body file
  cat "$tests/common.vbs" "$2" > "$work/$1.vbs"
  local out
  out=$(cd "$work" && KESTRIX_RECORD="$record" timeout 120 wine cscript //nologo "$1.vbs" 2>&1 | tr -d '\r') || true
  printf '%s\n' "$out" | grep -v "^[0-9]* passed, [0-9]* failed$" || true
  local last
  last=$(printf '%s\n' "$out" | grep -E "^[0-9]+ passed, [0-9]+ failed$" | tail -1)
  if [ -z "$last" ]; then
    echo "FAILED: $1.vbs ended without its closing line (a script error)"
    failed=$((failed + 1))
    return
  fi
  echo "$1.vbs: $last"
  passed=$((passed + ${last%% passed*}))
  local f=${last#*, }
  failed=$((failed + ${f%% failed}))
}
run_script cases "$work/cases.part"
run_script classes "$tests/classes.vbs"

# The early-bound way in: a C++ client of the dual interfaces' slots.
out=$(cd "$work" && KESTRIX_RECORD="$record" timeout 120 wine "$(winpath "$root/$build/test/kestrix_dual_client.exe")" 2>&1 | tr -d '\r') || true
printf '%s\n' "$out" | grep -v "^[0-9]* passed, [0-9]* failed$" || true
last=$(printf '%s\n' "$out" | grep -E "^[0-9]+ passed, [0-9]+ failed$" | tail -1)
if [ -z "$last" ]; then
  echo "FAILED: kestrix_dual_client ended without its closing line"
  failed=$((failed + 1))
else
  echo "kestrix_dual_client: $last"
  passed=$((passed + ${last%% passed*}))
  f=${last#*, }
  failed=$((failed + ${f%% failed}))
fi

# Unregistration removes every key it wrote.
wine regsvr32 /u /s "$dll" && ok=1 || ok=0
note "regsvr32 /u unregisters the DLL" $ok
for key in "${keys[@]}"; do regkey "$key" && ok=0 || ok=1; note "removed: $key" $ok; done

echo "Windows tests took $(( $(date +%s) - start )) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
