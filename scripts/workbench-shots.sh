#!/usr/bin/env bash
# Renders the level author's workbench under a virtual X display into docs/
# for the README, driving the editor with the mouse and the keyboard as a
# user would:
#   docs/workbench-sprite.png       a wizard-made level set, its enemy redrawn in
#                                   the sprite editor (a drag, a click, arrows and Space)
#   docs/workbench-boss.png         the boss's two halves side by side, 16 by 8
#   docs/workbench-diagnostics.png  Ctrl+B on a level set with a mistyped pattern:
#                                   the kit's messages in the Diagnostics panel, F4
#                                   on the first, its line marked
#   docs/workbench-replace.png      the mistake fixed everywhere with Replace All (Ctrl+H)
# and checks that the level set, saved (Ctrl+S) and compiled again (Ctrl+B),
# gives the five programs.
# Usage: scripts/workbench-shots.sh [BUILD_DIR]   (default: build; needs its app/vantrel)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
mkdir -p docs

# A level set by the wizard, then two of its patterns mistyped by hand.
shots_level_set images
set_file="$work/root/Build/STARFALL.crv"
awk '/ZigZag,pattern/ { if (++n == 2 || n == 3) sub(/ZigZag/, "ZigZg") } { print }' "$set_file" > "$work/typo"
mv "$work/typo" "$set_file"
shots_lay_kit
shots_start_x

# Settings of its own (shots_begin): the first start's layout (the sprite
# editor and the outline at the right).
"$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
vantrel_pid=$!
main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800 mousemove 1200 780
wait_for xdotool windowfocus --sync "$main"
rm -f "$work/a.png"; wait_for settled

# Go to Line 86, a row of the enemy's picture: the sprite editor shows it.
xdotool key ctrl+g
xdotool type --delay 20 86
xdotool key Return
rm -f "$work/a.png"; wait_for settled
# A drag along the bottom row, a click on the top left cell, then the
# keyboard: two cells right, one down, Space.
cell() { echo $((1031 + 32 * $2)) $((128 + 32 * $1)); }
xdotool mousemove $(cell 7 1) mousedown 1 mousemove $(cell 7 4) mousemove $(cell 7 6) mouseup 1
xdotool mousemove $(cell 0 0) click 1
xdotool key Right Right Down space
xdotool mousemove 900 700
shoot workbench-sprite.png
# The boss's left half: both halves show, side by side.
xdotool key ctrl+g
xdotool type --delay 20 101
xdotool key Return
shoot workbench-boss.png

# Ctrl+B saves and compiles; the kit finds the two typos.
xdotool key ctrl+b
wait_for grep -q '%10011000' "$set_file"
# The compile window is inside the editor: wait for the compile's build lock to go.
wait_for test -f "$work/root/Build/Compile.bat"
wait_for sh -c "! test -e '$work/root/Build/Compile.lock'"
rm -f "$work/a.png"; wait_for settled
# F4: the first message's line, marked.
xdotool key F4
shoot workbench-diagnostics.png

# Ctrl+H: ZigZg becomes ZigZag everywhere (Alt+A, Replace All), then
# Ctrl+S and Ctrl+B again.
xdotool key ctrl+h
xdotool type --delay 20 ZigZg
xdotool key Tab
xdotool type --delay 20 ZigZag
xdotool key alt+a
shoot workbench-replace.png
xdotool key Escape ctrl+s
wait_for sh -c "! grep -q ZigZg '$set_file'"
xdotool key ctrl+b
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
echo "compiled: $(ls "$work/root/Build/83 plus")"

xdotool key alt+f x
wait_for sh -c "! kill -0 $vantrel_pid 2>/dev/null"
vantrel_pid=""
