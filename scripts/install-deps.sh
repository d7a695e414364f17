#!/usr/bin/env bash
# Installs every Debian package the build, the tests (clang-format for the
# style check), the fuzz targets (clang, and libclang-rt-dev for libFuzzer
# and the sanitizers' runtimes, which clang only recommends) and the
# screenshots need. The calculator link libraries (libticables, libticalcs)
# send programs to calculators; their pkg-config files also ask for
# libusb-1.0's.
# Safe to run again: it only asks apt for what is missing.
#   install-deps.sh            the Linux build, tests and screenshots (with the
#                              validators of the desktop files and man pages,
#                              and setpriv for the install test)
#   install-deps.sh --package  all of that, and what scripts/package.sh needs
#                              to make and check the Debian package (dpkg-dev,
#                              fakeroot, lintian) and dist/icons/render.sh
#                              (rsvg-convert)
#   install-deps.sh --windows  what scripts/test-windows.sh needs: the
#                              mingw-w64 cross compiler (posix threads),
#                              widl, the system's IDL files (libwine-dev),
#                              64-bit Wine, and python3
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev libgl-dev libxcb1-dev
  libsqlite3-dev sqlite3 libdtl-dev
  libtifiles-dev binutils-z80
  libticables-dev libticalcs-dev libusb-1.0-0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 nlohmann-json3-dev
  clang libclang-rt-dev clang-format
  fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool imagemagick
  openbox
  xdg-utils
  desktop-file-utils appstream shared-mime-info groff-base util-linux
)

package_packages=(
  dpkg-dev fakeroot file lintian librsvg2-bin
)

windows_packages=(
  cmake make python3
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev mingw-w64-tools
  wine wine64 libwine-dev
)
case "${1:-}" in
  --windows) packages=("${windows_packages[@]}") ;;
  --package) packages+=("${package_packages[@]}") ;;
  "") ;;
  *) echo "usage: install-deps.sh [--windows | --package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
