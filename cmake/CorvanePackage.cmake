# The Debian package, made by CPack from the install rules:
#   scripts/package.sh   (a Release build with the prefix /usr, then cpack -G DEB)
# One package, vantrel: the editor, the kestrix command, their private
# libraries and the build kit. Its dependencies come from the programs' and
# libraries' own (dpkg-shlibdeps), plus the tools the kit and the library
# start: the Z80 assembler and linker, and xdg-open. The calculator link
# libraries are named too, though dpkg-shlibdeps finds them through
# libvantrel_link.so: libticables2-8 brings the udev rule that lets the user
# at the computer use a SilverLink (docs/sending.md). No maintainer scripts:
# the desktop, file-type and icon caches are refreshed by the triggers of the
# packages that own them.
set(CORVANE_PACKAGE_MAINTAINER "Vantrel developers <vantrel@example.org>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT ${CORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "level editor for Corvane, a game for TI graphing calculators")
set(CPACK_PACKAGE_DESCRIPTION
"Vantrel, the Corvane Level Editor, makes level sets for Corvane, a game for
Texas Instruments graphing calculators. A level set is one Z80 assembly source
file (.crv). An eleven-page wizard writes one from the author's answers; the
editor opens and saves level sets as coloured text; one compile turns a level
set into programs for the TI-82, TI-83, TI-83 Plus, TI-85 and TI-86, and
Send to Calculator puts one on a calculator over a SilverLink, GrayLink or
BlackLink cable. The wizard, the compile and the sending also run from
scripts without a window.

The package also holds Kestrix, a small utility library built like an
in-process component server, with its command-line host kestrix.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Like other level and map editors: the package holds no game of its own.
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "binutils-z80, xdg-utils, libticables2-8, libticalcs2-13, libtifiles2-11")
# xdg-mime tells a level set's type outside the big desktops through
# mimetype(1).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libfile-mimeinfo-perl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The installed tree only: no source package, no components.
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
