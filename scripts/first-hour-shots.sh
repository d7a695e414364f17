#!/usr/bin/env bash
# Renders a level author's first hour under a virtual X display with a
# window manager (openbox), at a scale of 1 and 2 and on a dark palette,
# into docs/ for docs/manual.md and docs/checks.md:
#   docs/start-page.png          the start page in the empty work area, with
#                                a recent level set (scale 1)
#   docs/start-page-dark.png     the same on a dark palette (qt6ct's darker)
#   docs/start-page-scale2.png   the same at a scale factor of 2
#   docs/finished-open.png       the finish window with Open in Editor
#   docs/compile-report.png      "Compile Finished" with two warnings, the
#                                programs and Open Folder
#   docs/problems-warning.png    F4 on a warning: its amber band and mark,
#                                the Diagnostics panel with the kit's and the
#                                checks' message as one row
# Every shot of every run also goes to OUT_DIR (default out/first-hour), for
# a person to look at.
# It drives the editor with the keyboard, as a user would.
# Usage: scripts/first-hour-shots.sh [BUILD_DIR] [OUT_DIR]   (default: build, out/first-hour)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${2:-out/first-hour}
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare openbox
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so ] ||
  { echo "qt6ct is missing: run scripts/install-deps.sh --test" >&2; exit 1; }
mkdir -p "$out" docs
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
# The text cursor blinks.
shots_tolerance=400
shots_level_set images
shots_lay_kit
set_file="$work/root/Build/STARFALL.crv"

# Shoots into OUT_DIR, and into docs/ as $2 when given.
take() {
  shots_out=$out shoot "$1"
  [ -z "${2:-}" ] || cp "$out/$1" "docs/$2"
}

# One run: $1 the names' prefix, $2 the screen, then the editor's environment.
# The editor starts on the start page; the level set is opened once and
# closed again, so that it is among the recent ones.
start() {
  local size=$1
  shift
  local display
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display <&3
  export DISPLAY=":$display"
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  wait_for sh -c "xdotool search --class openbox >/dev/null"
  rm -rf "$XDG_CONFIG_HOME/vantrel" "$XDG_STATE_HOME"
  env "$@" "$vantrel" --root "$work/root" "$set_file" >/dev/null 2>&1 &
  vantrel_pid=$!
  main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
  xdotool mousemove 0 0
  wait_for xdotool windowfocus --sync "$main"
  rm -f "$work/a.png"; wait_for settled
  # Ctrl+F4 closes the level set: the start page is there.
  xdotool key ctrl+F4
  rm -f "$work/a.png"; wait_for settled
}

# Scale 1: the start page, the wizard's Finish, a compile with warnings.
start 1280x800
take scale1-start-page.png start-page.png

# Ctrl+W: the whole wizard, as the keyboard walks it, to its finish window.
xdotool key ctrl+w
rm -f "$work/a.png"; wait_for settled
xdotool key Return; xdotool type --delay 5 "Ann"; xdotool key Tab; xdotool type --delay 5 "ann@example.org"
xdotool key Return; xdotool type --delay 5 "COMETS"; xdotool key Return; xdotool type --delay 5 "6"
for _ in 4 6 7 8 9 10 finish; do xdotool key Return; done
take scale1-finished.png finished-open.png
# Open in Editor (Alt+O): the new set with its Levels panel.
xdotool key alt+o
wait_for test -f "$work/root/Build/COMETS  .crv"; rm -f "$work/a.png"; wait_for settled
take scale1-open-in-editor.png

# A picture row of seven digits and a byte of 300 in STARFALL, compiled
# (COMETS closed, the Levels panel hidden again: View > Levels).
xdotool key ctrl+F4
rm -f "$work/a.png"; wait_for settled
xdotool key alt+v l
row=$(grep -n '^img_enemy_1:' "$set_file" | cut -d: -f1)
sed -i "$((row + 3))s/%\([01]\{7\}\)[01]/%\1/" "$set_file"
boss=$(grep -n '^boss_data:' "$set_file" | cut -d: -f1)
sed -i "$((boss + 5))s/[0-9][0-9]*\r\$/300\r/" "$set_file"
xdotool key ctrl+o
dialog=$(xdotool search --sync --name '^Open$' | head -1)
wait_for xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$set_file"
xdotool key Return
rm -f "$work/a.png"; wait_for settled
xdotool key ctrl+b
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
take scale1-compile-report.png compile-report.png
# The compile window closed (Ctrl+Tab to it, Esc), F4 to the first warning
# and the Diagnostics panel (View > Diagnostics).
xdotool key ctrl+Tab Escape
xdotool key F4
xdotool key alt+v d
take scale1-problems.png problems-warning.png
shots_stop

# The dark palette: qt6ct's own darker scheme.
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat > "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
start 1280x800 QT_QPA_PLATFORMTHEME=qt6ct
take dark-start-page.png start-page-dark.png
xdotool key ctrl+o
dialog=$(xdotool search --sync --name '^Open$' | head -1)
wait_for xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$set_file"
xdotool key Return
rm -f "$work/a.png"; wait_for settled
rm -f "$work/root/Build/83 plus/STARFALL.8xp"
xdotool key ctrl+b
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
take dark-compile-report.png
xdotool key ctrl+Tab Escape F4 alt+v d
take dark-problems.png
shots_stop
rm -rf "$XDG_CONFIG_HOME/qt6ct"

# Scale 2 on a 2560x1600 screen.
start 2560x1600 QT_SCALE_FACTOR=2
take scale2-start-page.png start-page-scale2.png
xdotool key ctrl+o
dialog=$(xdotool search --sync --name '^Open$' | head -1)
wait_for xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$set_file"
xdotool key Return
rm -f "$work/a.png"; wait_for settled
rm -f "$work/root/Build/83 plus/STARFALL.8xp"
xdotool key ctrl+b
wait_for test -f "$work/root/Build/83 plus/STARFALL.8xp"
take scale2-compile-report.png
xdotool key ctrl+Tab Escape F4 alt+v d
take scale2-problems.png
shots_stop
