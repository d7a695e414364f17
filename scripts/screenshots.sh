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
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
mkdir -p docs

# A level set, written by the wizard without a window, and the build kit
# beside it, for the compile.
shots_level_set images
shots_lay_kit
shots_start_x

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
