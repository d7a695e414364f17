#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing;
# safe to run again.
#   install-deps.sh            building and running the editor and the kestrix
#                              command (scripts/run.sh): the compiler, CMake, Qt,
#                              SQLite, nlohmann-json, the Z80 assembler and
#                              linker the kit runs, xdg-open, and the calculator
#                              link libraries (libticables, libticalcs,
#                              libtifiles; their pkg-config files ask for
#                              libusb-1.0's)
#   install-deps.sh --test     all of that, and what the tests, the benchmarks,
#                              the fuzz targets and the screenshots need
#                              (scripts/test.sh, fuzz.sh, soak.sh, *-shots.sh):
#                              GoogleTest, Google Benchmark, clang
#                              with libFuzzer and the sanitizers' runtimes,
#                              clang-format and git for the style check, Xvfb,
#                              xdotool, ImageMagick, openbox and fonts, the
#                              validators of the desktop files and man pages,
#                              and setpriv for the install test
#   install-deps.sh --package  building the Debian package and checking it
#                              (scripts/package.sh): the editor's packages, and
#                              dpkg-dev, fakeroot, lintian, and rsvg-convert
#                              for dist/icons/render.sh
#   install-deps.sh --windows  what scripts/test-windows.sh needs: the
#                              mingw-w64 cross compiler (posix threads),
#                              widl, the system's IDL files (libwine-dev),
#                              64-bit Wine, and python3
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  libsqlite3-dev nlohmann-json3-dev libdtl-dev
  binutils-z80 xdg-utils
  libtifiles-dev libticables-dev libticalcs-dev libusb-1.0-0-dev
)

test_packages=(
  git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  sqlite3
  clang libclang-rt-dev clang-format
  fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool imagemagick
  openbox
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
  --test) packages+=("${test_packages[@]}") ;;
  --package) packages+=("${package_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  "") ;;
  *) echo "usage: install-deps.sh [--test | --package | --windows]" >&2; exit 2 ;;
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
