# The screenshot scripts' shared steps, sourced from the repository's top
# folder.
#
#   shots_begin BUILD_DIR TOOL...  $vantrel is BUILD_DIR's app/vantrel, which
#                    must be built; the tools must be on the PATH; $work is a
#                    new scratch folder, removed on exit, and the editor keeps
#                    its settings in a config folder of its own there, so the
#                    pictures show the first start and nothing of yours
#                    changes (its recovery files too: a state folder of its
#                    own). On exit the editor ($vantrel_pid), a window
#                    manager ($wm_pid) and the X server ($xvfb_pid) are stopped.
#   shots_level_set [images]  the wizard, without a window, writes the level
#                    set STARFALL into $work/root/Build (with "images", with the
#                    enemy and boss pictures of the README's shots)
#   shots_lay_kit    the build's kit beside it, for a compile
#   shots_start_x    a virtual 1280x800 screen on a free display (DISPLAY)
#   shots_stop       stops what shots_begin stops on exit
#
# Then waiting and shooting:
#   shots_out        the folder shoot() writes into (docs unless set)
#   shots_tolerance  how many pixels two captures in a row may differ by and
#                    still count as settled (0 unless set; a text cursor's
#                    blink is a few dozen)

shots_begin() {
  build=$1
  shift
  vantrel=$PWD/$build/app/vantrel
  [ -x "$vantrel" ] || {
    echo "no $vantrel: build first (cmake --preset dev && cmake --build --preset dev)" >&2
    exit 1
  }
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh --test" >&2; exit 1; }
  done
  work=$(mktemp -d)
  export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  vantrel_pid="" wm_pid="" xvfb_pid=""
  trap 'shots_stop; rm -rf "$work"' EXIT
}

shots_stop() {
  # The editor ended before its folders are removed (it writes as it quits).
  [ -n "$vantrel_pid" ] && { kill "$vantrel_pid" 2>/dev/null; wait "$vantrel_pid" 2>/dev/null; } || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  vantrel_pid="" wm_pid="" xvfb_pid=""
}

shots_level_set() {
  local images=""
  [ "${1:-}" = images ] && images=',
 "chk1": "0001100000111100011111101101101111111111001001000101101010100101",
 "chk2": "00000011000011110011111101111111111111111111100001111000001100001100000011110000111111001111111011111111000111100001111000001100"'
  cat > "$work/answers.json" <<JSON
{"txtName": "Ann Example", "txtEmail": "ann@example.org", "txtLevelName": "STARFALL",
 "txtNumLevels": "6", "optCustom": true, "txtNumEnemies": "7", "txtB4Boss": "3", "cboPatterns": "ZigZag"$images}
JSON
  "$vantrel" --create "$work/answers.json" --root "$work/root" >/dev/null
}

shots_lay_kit() {
  mkdir -p "$work/root/Build/Tools"
  cp "$build/app/Build/Tools/"{Build,Corvane.inc} "$work/root/Build/Tools/"
  cp "$build/app/Build/Patterns.inc" "$work/root/Build/"
}

shots_start_x() {
  local display
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display <&3
  export DISPLAY=":$display"
}

# Waits until the command succeeds, polling, for at most 30 seconds.
wait_for() {
  local deadline=$((SECONDS + 30))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { echo "timed out waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}
# How many pixels differ between two captures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# True once two captures in a row are the same (within the tolerance): the
# screen has settled.
settled() {
  import -display "$DISPLAY" -window root "$work/b.png"
  if [ -f "$work/a.png" ] && [ "$(differing "$work/a.png" "$work/b.png")" -le "${shots_tolerance:-0}" ] 2>/dev/null; then
    return 0
  fi
  mv "$work/b.png" "$work/a.png"
  return 1
}
# Waits for the screen to settle and keeps it as $shots_out/NAME.
shoot() {
  rm -f "$work/a.png"
  wait_for settled
  cp "$work/b.png" "${shots_out:-docs}/$1"
  echo "${shots_out:-docs}/$1"
}
