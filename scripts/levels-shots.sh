#!/usr/bin/env bash
# Renders the Levels panel and Level Set Properties under a virtual X display
# into docs/, walking through them as a level author would, with the mouse
# and the keyboard and without typing a directive:
#   a wizard-made level set opened, View > Levels and View > Level Set
#   Properties shown; two levels appended; one of them made a boss level;
#   five levels chosen with Ctrl+click and their enemies and pattern changed
#   at once; the set renamed in the form. Each step is taken back with Ctrl+Z
#   and made again with Ctrl+Y as it is made; at the end every step is taken
#   back (the saved file is the wizard's again, byte for byte) and made again,
#   saved with Ctrl+S and compiled with Ctrl+B into the five programs.
#   docs/levels-panel.png       five levels changed at once
#   docs/levels-properties.png  the set renamed in Level Set Properties
# Usage: scripts/levels-shots.sh [BUILD_DIR]   (default: build; needs its app/vantrel)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
mkdir -p docs

shots_level_set images
set_file="$work/root/Build/STARFALL.crv"
cp "$set_file" "$work/wizards.crv"
shots_lay_kit
shots_start_x

"$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
vantrel_pid=$!
main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800 mousemove 1200 780
wait_for xdotool windowfocus --sync "$main"
rm -f "$work/a.png"; wait_for settled

# View > Levels, View > Level Set Properties: both at the left.
xdotool key alt+v l
rm -f "$work/a.png"; wait_for settled
xdotool key alt+v r
rm -f "$work/a.png"; wait_for settled

# Where a cell of the table is on the screen (row from 1; the columns No.,
# Label, Boss, Enemies, Pattern, Shop after as the first start lays them out).
cell() {
  local x
  case $2 in label) x=80 ;; boss) x=145 ;; enemies) x=220 ;; pattern) x=320 ;; esac
  echo "$x" $((97 + 20 * ($1 - 1)))
}
# The file as saved (Ctrl+S) holds what grep finds.
saved() {
  xdotool key ctrl+s
  wait_for grep -q -- "$1" "$set_file"
}
# Ctrl+Z takes the last step back and Ctrl+Y makes it again: the saved
# file is without it, then with it.
undo_redo() {
  xdotool key ctrl+z
  saved "$1"
  xdotool key ctrl+y
  saved "$2"
}

# Two levels appended after the last (the Append button, twice).
xdotool mousemove $(cell 5 label) click 1
xdotool mousemove 87 52 click 1
xdotool mousemove 87 52 click 1
saved 'lev8'
undo_redo '^lev7:' '^lev8:'
# The first of them a boss level: its Boss box, then Space.
xdotool mousemove $(cell 7 boss) click 1
xdotool key space
saved 'boss_data'
lev7_boss() { awk '/^lev7/ { on = 1 } on && /is_boss/ { found = 1 } /^lev8/ { on = 0 } END { exit !found }' "$set_file"; }
wait_for lev7_boss
xdotool key ctrl+z ctrl+s
wait_for sh -c "! awk '/^lev7/ { on = 1 } on && /is_boss/ { found = 1 } /^lev8/ { on = 0 } END { exit !found }' '$set_file'"
xdotool key ctrl+y ctrl+s
wait_for lev7_boss

# Five plain levels chosen with Ctrl+click; F2 in the enemies column of the
# last, 9 and Enter: all five have 9 enemies.
xdotool mousemove $(cell 1 enemies) click 1
for r in 2 4 5 8; do xdotool mousemove $(cell $r enemies) keydown ctrl click 1 keyup ctrl; done
xdotool key F2
xdotool type --delay 20 9
xdotool key Return
saved '^lev8:[[:space:]]*\.db[[:space:]]*9[[:space:]]*$'
nines() { [ "$(grep -c '^lev[0-9]*:*[[:space:]]*\.db[[:space:]]*9[[:space:]]*$' "$set_file")" = "$1" ]; }
wait_for nines 5
# Ctrl+Right to the pattern column (the five stay chosen), F2, the list
# stepped to Oval by typing its name, Enter: all five fly Oval.
xdotool key ctrl+Right F2
xdotool type --delay 60 Oval
xdotool key Return
ovals() { [ "$(grep -c 'Oval,pattern' "$set_file")" = "$1" ]; }
xdotool key ctrl+s
wait_for ovals 5
xdotool mousemove 700 700
shoot levels-panel.png
# Both taken back and made again, one step each (the text cursor goes to
# the change, and the table's selection with it).
xdotool key ctrl+z ctrl+s
wait_for ovals 0
wait_for nines 5
xdotool key ctrl+z ctrl+s
wait_for nines 0
xdotool key ctrl+y ctrl+s
wait_for nines 5
wait_for ovals 0
xdotool key ctrl+y ctrl+s
wait_for ovals 5

# The set renamed: the Name box of Level Set Properties, a new name, Enter.
xdotool mousemove 300 645 click 1
xdotool key ctrl+a
xdotool type --delay 20 NIGHTFAL
xdotool key Return
saved '"NIGHTFAL"'
undo_redo '"STARFALL"' '"NIGHTFAL"'
shoot levels-properties.png

# Every step taken back: the wizard's file again, byte for byte; then every
# step made again.
xdotool key ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+s
wait_for cmp -s "$set_file" "$work/wizards.crv"
xdotool key ctrl+y ctrl+y ctrl+y ctrl+y ctrl+y ctrl+y ctrl+s
wait_for grep -q '"NIGHTFAL"' "$set_file"
wait_for ovals 5
wait_for lev7_boss

# Ctrl+B saves and compiles: five programs, one in each model's folder.
xdotool key ctrl+b
for model in 82 83 "83 plus" 85 86; do
  wait_for sh -c "ls '$work/root/Build/$model/' | grep -q ."
done
echo "compiled: $(cd "$work/root/Build" && ls 82 83 "83 plus" 85 86 | tr '\n' ' ')"

xdotool key alt+f x
wait_for sh -c "! kill -0 $vantrel_pid 2>/dev/null"
vantrel_pid=""
