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
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
fake=$PWD/$build/tests/fake_calculator
[ -x "$fake" ] || { echo "no $fake: build the tests first" >&2; exit 1; }
fake_pid=""
trap '[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null; shots_stop; rm -rf "$work"' EXIT

# A level set by the wizard, in a program folder with the kit.
shots_level_set
set_file="$work/root/Build/STARFALL.crv"
shots_lay_kit
# The send window remembers the TI-83 Plus on the virtual link.
mkdir -p "$XDG_CONFIG_HOME/vantrel"
printf '[send]\nmodel=83p\ncable=vti\nport=2\n' > "$XDG_CONFIG_HOME/vantrel/workbench.ini"

shots_start_x
"$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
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
