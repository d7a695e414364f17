#!/usr/bin/env bash
# Renders the editor under a virtual X display into docs/ for the README:
#   docs/editor-level-set.png  the main window with a level set open
#   docs/editor-wizard.png     the level wizard
#   docs/editor-about.png      the About box
#   docs/editor-compile.png    a compile through File > Compile...
# It drives the editor with the keyboard, as a user would: File > Open
# (Ctrl+O) with the path typed into the dialog, Ctrl+End, Ctrl+W, Alt+H A,
# Ctrl+M.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; needs its app/vantrel)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vantrel=$PWD/$build/app/vantrel
[ -x "$vantrel" ] || { echo "no $vantrel: build first (scripts/run.sh or cmake --build $build)" >&2; exit 1; }
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p docs

work=$(mktemp -d)
# The editor keeps its layout and recent files in the config folder: one of
# its own here, so the pictures show the first start and nothing of yours changes.
export XDG_CONFIG_HOME="$work/config"
xvfb_pid="" vantrel_pid=""
cleanup() {
  [ -n "$vantrel_pid" ] && kill "$vantrel_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/shots-lib.sh

# A level set, written by the wizard without a window.
cat > "$work/answers.json" <<'JSON'
{"txtName": "Ann Example", "txtEmail": "ann@example.org", "txtLevelName": "STARFALL",
 "txtNumLevels": "6", "optCustom": true, "txtNumEnemies": "7", "txtB4Boss": "3", "cboPatterns": "ZigZag",
 "chk1": "0001100000111100011111101101101111111111001001000101101010100101",
 "chk2": "00000011000011110011111101111111111111111111100001111000001100001100000011110000111111001111111011111111000111100001111000001100"}
JSON
"$vantrel" --create "$work/answers.json" --root "$work/root" >/dev/null
# The build kit beside it, for the compile.
mkdir -p "$work/root/Build/Tools"
cp "$build/app/Build/Tools/"{Build,Corvane.inc} "$work/root/Build/Tools/"
cp "$build/app/Build/Patterns.inc" "$work/root/Build/"

# A virtual screen with a free display number.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3
export DISPLAY=":$display"

"$vantrel" --root "$work/root" >/dev/null 2>&1 &
vantrel_pid=$!
main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
# No window manager here to maximise it: give it the whole screen.
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800 mousemove 1200 780
wait_for xdotool windowfocus --sync "$main"
# These pictures show the classic windows: the workbench's panels, which a
# first start shows at the right, are hidden (View > Sprite Editor, Outline);
# scripts/workbench-shots.sh shows them.
xdotool key alt+v s
xdotool key alt+v o

# File > Open: type the level set's path into the dialog.
xdotool key ctrl+o
dialog=$(xdotool search --sync --name '^Open$' | head -1)
wait_for xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$work/root/Build/STARFALL.crv"
xdotool key Return
wait_for sh -c "! xdotool search --name '^Open\$' >/dev/null"
# Without a window manager nobody hands the focus back: take it.
wait_for xdotool windowfocus --sync "$main"
xdotool key ctrl+End   # the end shows the images
shoot editor-level-set.png

# The wizard opens beside the level set; drag it by its title into view.
xdotool key ctrl+w
shoot editor-wizard.png
xdotool mousemove 1050 30 mousedown 1 mousemove 800 60 mousemove 560 150 mouseup 1 mousemove 1200 780
shoot editor-wizard.png

xdotool key alt+h a
shoot editor-about.png

# File > Compile...: Tab to the file list, Space picks the level set, Enter
# compiles it; the compile window reports once the kit has finished.
xdotool key Escape
xdotool key ctrl+m
rm -f "$work/a.png"; wait_for settled
xdotool key Tab Tab space
xdotool key Return
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
shoot editor-compile.png

# Leave through File > Exit: nothing was changed, so nothing is asked.
xdotool key Escape alt+f x
wait_for sh -c "! kill -0 $vantrel_pid 2>/dev/null"
vantrel_pid=""
