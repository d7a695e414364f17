#!/usr/bin/env bash
# Renders Send to Calculator under a virtual X display into docs/ for
# docs/sending.md, driving the editor with the keyboard as a user would:
#   docs/send-compile.png    Ctrl+B: "Compile Finished" and the compile window's Send button
#   docs/send-window.png     Ctrl+Shift+B, Enter: the program sent to the TI-83 Plus (the
#                            tests' fake calculator on the virtual link stands in for one)
#   docs/send-no-cable.png   the cable to be found, and none attached
# Usage: scripts/send-shots.sh [BUILD_DIR]   (default: build; needs its app/vantrel
#                                             and tests/fake_calculator)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vantrel=$PWD/$build/app/vantrel
fake=$PWD/$build/tests/fake_calculator
[ -x "$vantrel" ] || { echo "no $vantrel: build first (scripts/run.sh or cmake --build $build)" >&2; exit 1; }
[ -x "$fake" ] || { echo "no $fake: build the tests first" >&2; exit 1; }
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p docs

work=$(mktemp -d)
xvfb_pid="" vantrel_pid="" fake_pid=""
cleanup() {
  [ -n "$vantrel_pid" ] && kill "$vantrel_pid" 2>/dev/null || true
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/shots-lib.sh

# A level set by the wizard, in a program folder with the kit.
cat > "$work/answers.json" <<'JSON'
{"txtName": "Ann Example", "txtEmail": "ann@example.org", "txtLevelName": "STARFALL",
 "txtNumLevels": "6", "optCustom": true, "txtNumEnemies": "7", "txtB4Boss": "3", "cboPatterns": "ZigZag"}
JSON
"$vantrel" --create "$work/answers.json" --root "$work/root" >/dev/null
set_file="$work/root/Build/STARFALL.crv"
mkdir -p "$work/root/Build/Tools"
cp "$build/app/Build/Tools/"{Build,Corvane.inc} "$work/root/Build/Tools/"
cp "$build/app/Build/Patterns.inc" "$work/root/Build/"
# The send window remembers the TI-83 Plus on the virtual link.
mkdir -p "$work/config/vantrel"
printf '[send]\nmodel=83p\ncable=vti\nport=2\n' > "$work/config/vantrel/workbench.ini"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3
export DISPLAY=":$display"

XDG_CONFIG_HOME="$work/config" "$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
vantrel_pid=$!
main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800 mousemove 1200 780
wait_for xdotool windowfocus --sync "$main"
rm -f "$work/a.png"; wait_for settled

# Ctrl+B: compiled, and the compile window offers Send.
xdotool key ctrl+b
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
wait_for sh -c "! test -e '$work/root/Build/Compile.lock'"
shoot send-compile.png

# Ctrl+Shift+B, Enter: sent to the calculator at the other end of the link.
# (Its standard input stays open: at its end the fake calculator stops.)
"$fake" --model 83p < <(sleep 600) > "$work/fake.out" 2>&1 &
fake_pid=$!
wait_for grep -q ready "$work/fake.out"
xdotool key ctrl+shift+b
sleep 1
xdotool key Return
wait_for grep -q '"end":"complete"' "$work/fake.out"
fake_pid=""
xdotool mousemove 1200 780
shoot send-window.png

# The cable found for you (Alt+A, the first entry), Enter: none is attached.
xdotool key alt+a Home Return
wait_for sh -c "sleep 2; true"
shoot send-no-cable.png

xdotool key Escape alt+f x
wait_for sh -c "! kill -0 $vantrel_pid 2>/dev/null"
vantrel_pid=""
