#!/usr/bin/env bash
# Builds the Debian package of the editor and checks it with lintian:
#   scripts/package.sh      -> build-package/package/vantrel_VERSION_ARCH.deb
# A Release build for the prefix /usr (the preset `package`) with Debian's
# compiler and linker flags (dpkg-buildflags: hardening), installed into
# CPack's staging tree and packed; lintian's errors fail the script, its
# warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package

# All of Debian's hardening (with immediate binding). CPPFLAGS go in with the
# compiler flags; given on the command line, they replace a former run's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake --preset package \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset package -j"$(nproc)"
rm -rf build-package/package
(cd build-package && cpack -G DEB)
deb=$(ls build-package/package/*.deb)

echo "lintian $deb:"
lintian --fail-on error --display-info "$deb"
echo "made $deb"
