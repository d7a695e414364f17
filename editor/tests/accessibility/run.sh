#!/usr/bin/env bash
# The accessibility walk (a11y_walk.py) as a test: a session bus of its own,
# on which the AT-SPI bus and its registry start when the walk asks for
# them and which takes them along when it ends. Exits 77 (skipped) when a
# tool it needs is missing; scripts/install-deps.sh --test installs them.
#   run.sh APP_DIR [a11y_walk.py's options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in dbus-run-session Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi missing"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "skipped: at-spi2-core missing"; exit 77; }
# The walk's display is its own: nothing of the caller's reaches the editor.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# So is its accessibility bus: the bus launcher puts its socket in the
# runtime folder (else in ~/.cache, shared with every other session).
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
dbus-run-session -- /usr/bin/python3 "$here/a11y_walk.py" "$@"
