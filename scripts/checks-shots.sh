#!/usr/bin/env bash
# Renders the problems shown while typing and the label tools under a
# virtual X display into docs/ for the README and docs/checks.md, typing
# into the editor as a user would:
#   docs/checks-underlines.png  a pattern mistyped (ZigZg) and a .db 300 in a
#                               wizard-made level set: their underlines, the
#                               gutter's marks, the status bar's count, and
#                               the quick fix offered with Ctrl+.
#   docs/checks-problems.png    the Diagnostics panel listing the problems
#   docs/checks-completion.png  completion, opened by typing after .dw
# Usage: scripts/checks-shots.sh [BUILD_DIR]   (default: build; needs its app/vantrel)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
mkdir -p docs

shots_level_set images
set_file="$work/root/Build/STARFALL.crv"
shots_lay_kit
shots_start_x
# The text cursor blinks.
shots_tolerance=400

"$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
vantrel_pid=$!
main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800 mousemove 1200 780
wait_for xdotool windowfocus --sync "$main"
rm -f "$work/a.png"; wait_for settled

# Line 17 is the first level's pattern line ("    .dw    ZigZag,pattern"):
# the "a" of ZigZag goes.
line_of() { grep -n -m1 -- "$1" "$set_file" | cut -d: -f1; }
xdotool key ctrl+g
xdotool type --delay 20 "$(line_of 'ZigZag,pattern')"
xdotool key Return
xdotool key End
for _ in $(seq 9); do xdotool key Left; done
xdotool key BackSpace
# The boss data's third number (30) becomes 300.
xdotool key ctrl+g
xdotool type --delay 20 $(( $(line_of '^boss_data:') + 3 ))
xdotool key Return End
xdotool type --delay 20 "0"
# Back on the mistyped pattern, Ctrl+. offers its fix.
xdotool key ctrl+g
xdotool type --delay 20 "$(line_of 'ZigZag,pattern')"
xdotool key Return
for _ in $(seq 12); do xdotool key Right; done
xdotool key ctrl+period
shoot checks-underlines.png
xdotool key Escape

# The Diagnostics panel (View > Diagnostics), its first row chosen.
xdotool key alt+v d
shoot checks-problems.png

# Completion: a new line after the pattern line, typed up to ".dw    B".
xdotool key F6 Escape End Return
xdotool type --delay 40 "    .dw    B"
shoot checks-completion.png
# The editor is stopped on exit, the level set unsaved.
