# The screenshot scripts' shared steps (sourced once $work, their scratch
# folder, is set): waiting on a condition, waiting for the screen to settle,
# and taking a picture of it.
#   shots_out        the folder shoot() writes into (docs unless set)
#   shots_tolerance  how many pixels two captures in a row may differ by and
#                    still count as settled (0 unless set; a text cursor's
#                    blink is a few dozen)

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
