#!/usr/bin/env bash
# Renders the problems shown while typing and the label tools under a
# virtual X display into docs/ for the README and docs/checks.md, typing
# into the editor as a user would:
#   docs/checks-underlines.png  a pattern mistyped (ZigZg) and a .db 400 in a
#                               wizard-made level set: their underlines, the
#                               gutter's marks, the status bar's count, the
#                               message as the tool tip
#   docs/checks-quickfix.png    the quick fix offered with Ctrl+.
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

# Without scrolling (the first screen shows lines 1 to 38): level 2's
# pattern line (27, "    .dw    ZigZag,pattern") loses the "a" of ZigZag,
# and level 3's boss number (33, "    .db    4") becomes 400.
xdotool key ctrl+Home
for _ in $(seq 26); do xdotool key Down; done
xdotool key End
for _ in $(seq 9); do xdotool key Left; done
xdotool key BackSpace
for _ in $(seq 6); do xdotool key Down; done
xdotool key End
xdotool type --delay 20 "00"
# The pointer rests on ZigZg: its tool tip.
xdotool mousemove 150 425
sleep 1.5
shoot checks-underlines.png
# Ctrl+. on it: the quick fix.
xdotool key Up Up Up Up Up Up Home
for _ in $(seq 13); do xdotool key Right; done
xdotool key ctrl+period
shoot checks-quickfix.png
xdotool key Escape

# The Diagnostics panel (View > Diagnostics), its first row chosen.
xdotool key alt+v d
shoot checks-problems.png

# Completion: a new line after the pattern line, typed up to ".dw    B".
xdotool key F6 Escape End Return
xdotool type --delay 40 "    .dw    B"
shoot checks-completion.png
# The editor stopped, the level set unsaved: waited for, so that the
# scratch folder goes whole.
kill "$vantrel_pid"
wait "$vantrel_pid" 2>/dev/null || true
vantrel_pid=""
