#!/usr/bin/env bash
# Renders the editor's window layout under a virtual X display, once on a bare
# X server and once under a window manager (openbox), into OUT_DIR (default
# out/layout) for a person to look at:
#   {bare,wm}-page1.png ... page7.png  the wizard's pages with frames
#   {bare,wm}-level-set.png            a level set opened from the command line
#   {bare,wm}-over-maximised-*.png     the wizard, the About box and the
#                                      chooser over a maximised level set
#   {bare,wm}-finish.png               the finish window and its status frame
#   bare-small-frame.png               the frame at its design size, with scroll bars
# It drives the editor with the keyboard (and one double-click on a title bar
# to maximise the level-set window), as a user would.
# Usage: scripts/layout-shots.sh [BUILD_DIR] [OUT_DIR]   (default: build, out/layout)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${2:-out/layout}
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare openbox
mkdir -p "$out"
# A text cursor's blink (a few dozen pixels) does not keep the screen from
# counting as settled.
shots_out=$out shots_tolerance=63
# Presses keys, then shoots once the screen has changed and settled: for a
# window that takes a moment to fill (the chooser reads the disk first).
press_and_shoot() {
  local name=$1; shift
  import -display "$DISPLAY" -window root "$work/before.png"
  xdotool key "$@"
  until import -display "$DISPLAY" -window root "$work/now.png" &&
        [ "$(differing "$work/before.png" "$work/now.png")" -ge 64 ]; do
    sleep 0.1
  done
  shoot "$name"
}

# A level set to open, written by the wizard without a window.
shots_level_set

# One run of the editor: $1 is the name prefix, $2 "wm" to start openbox.
run() {
  local prefix=$1
  shots_start_x
  if [ "$2" = wm ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    wait_for sh -c "xdotool search --class openbox >/dev/null"
  fi

  # The level set from the command line, as a file manager would open it.
  "$vantrel" --root "$work/root" "$work/root/Build/STARFALL.crv" >/dev/null 2>&1 &
  vantrel_pid=$!
  local main
  main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
  xdotool mousemove 1270 790
  wait_for xdotool windowfocus --sync "$main"
  shoot "$prefix-level-set.png"

  # The wizard's pages with frames: 1 (name, e-mail), 2 (level name), 3,
  # 4 (setup), 5 (custom setup), 7 (boss).
  xdotool key ctrl+w
  rm -f "$work/a.png"; wait_for settled
  xdotool key Return; shoot "$prefix-page1.png"
  xdotool type --delay 5 "Ann Example"; xdotool key Tab; xdotool type --delay 5 "ann@example.org"
  xdotool key Return; xdotool type --delay 5 "WWWWWWWW"; shoot "$prefix-page2.png"
  xdotool key Return; xdotool type --delay 5 "4"; shoot "$prefix-page3.png"
  xdotool key Return; xdotool key Down; shoot "$prefix-page4.png"
  xdotool key Return; xdotool type --delay 5 "7"; xdotool key Tab; xdotool type --delay 5 "2"
  shoot "$prefix-page5.png"
  xdotool key Return; xdotool key Return; shoot "$prefix-page7.png"
  xdotool key Escape
  rm -f "$work/a.png"; wait_for settled

  # Maximise the level-set window by a double-click on its title bar: it is
  # the first child window, in the work area's top left corner, right under
  # the menu bar.
  xdotool mousemove --window "$main" 150 36 click --repeat 2 --delay 80 1 mousemove 1270 790
  shoot "$prefix-maximised.png"
  xdotool key ctrl+w; shoot "$prefix-over-maximised-wizard.png"
  xdotool key Escape; rm -f "$work/a.png"; wait_for settled
  xdotool key alt+h a; shoot "$prefix-over-maximised-about.png"
  xdotool key Escape; rm -f "$work/a.png"; wait_for settled
  press_and_shoot "$prefix-over-maximised-chooser.png" ctrl+m
  xdotool key Escape; rm -f "$work/a.png"; wait_for settled

  # The finish window: a whole walk of the wizard.
  xdotool key ctrl+w
  rm -f "$work/a.png"; wait_for settled
  xdotool key Return; xdotool type --delay 5 "Ann"; xdotool key Tab; xdotool type --delay 5 "a@b"
  xdotool key Return; xdotool type --delay 5 "SHOTS"; xdotool key Return; xdotool type --delay 5 "3"
  for _ in 4 6 7 8 9 10 finish; do xdotool key Return; done
  shoot "$prefix-finish.png"

  # The frame at its design size (on the bare server only, where nothing
  # holds it maximised), a fresh editor: the work area scrolls to reach the
  # wizard.
  if [ "$2" != wm ]; then
    kill "$vantrel_pid"; wait "$vantrel_pid" 2>/dev/null || true
    "$vantrel" --root "$work/root" >/dev/null 2>&1 &
    vantrel_pid=$!
    main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
    xdotool windowsize "$main" 422 312 mousemove 1270 790
    wait_for xdotool windowfocus --sync "$main"
    xdotool key ctrl+w
    shoot "$prefix-small-frame.png"
  fi

  shots_stop
}

run bare nowm
run wm wm
