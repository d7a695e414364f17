#!/usr/bin/env bash
# Renders the editor as people who need more than the defaults see it, into
# docs/ for docs/accessibility.md:
#   docs/access-dark.png    a level set open with the workbench's panels,
#                           the cursor in a picture, under a dark palette
#                           (qt6ct's "darker" colour scheme, Fusion style)
#   docs/access-scale2.png  the same at a scale factor of 2, with the About
#                           box (a 2560x1600 screen)
# Usage: scripts/access-shots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/shots-lib.sh
shots_begin "${1:-build}" Xvfb xdotool import compare
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so ] ||
  { echo "qt6ct is missing: run scripts/install-deps.sh --test" >&2; exit 1; }
mkdir -p docs
# Nothing of the user's: no recovered texts of other sessions either.
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
shots_level_set images
shots_lay_kit

# Starts the editor on a screen of WIDTHxHEIGHT with the level set open,
# fills the screen with it and puts the cursor in the boss's picture.
open_level_set() {
  local size=$1
  shift
  local display
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display <&3
  export DISPLAY=":$display"
  env "$@" "$vantrel" --root "$work/root" "$work/root/Build/STARFALL.crv" >/dev/null 2>&1 &
  vantrel_pid=$!
  main=$(xdotool search --sync --name '^Corvane Level Editor$' | head -1)
  xdotool windowmove "$main" 0 0 windowsize "$main" "${size%x*}" "${size#*x}" mousemove 0 0
  wait_for xdotool windowfocus --sync "$main"
  # Search > Go to Line: the first row of the boss's left half.
  local line
  line=$(grep -n '^bossl:' "$work/root/Build/STARFALL.crv" | cut -d: -f1)
  xdotool key ctrl+g
  xdotool type --delay 5 "$((line + 2))"
  xdotool key Return
}

# The dark palette: qt6ct's own darker scheme, read from the editor's config
# folder (shots_begin gives it one of its own).
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat > "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
open_level_set 1280x800 QT_QPA_PLATFORMTHEME=qt6ct
shots_tolerance=200 shoot access-dark.png
shots_stop
rm -rf "$XDG_CONFIG_HOME/qt6ct"

open_level_set 2560x1600 QT_SCALE_FACTOR=2
xdotool key alt+h a
shots_tolerance=200 shoot access-scale2.png
