# Installing: `cmake --install BUILD [--prefix DIR]` and the Debian package
# (cmake/CorvanePackage.cmake) lay the programs out as a Linux system keeps
# them (GNUInstallDirs), PREFIX being /usr for the package:
#
#   bin/vantrel, bin/kestrix                 the two commands
#   LIBDIR/vantrel/                          private to the editor: libkestrix.so,
#                                            libkplatform.so, libvantrel_core.so, the
#                                            editor's windows libvantrel_editor.so
#                                            (loaded by vantrel, looked for beside
#                                            the core), and the script runner
#                                            batchrun (looked for beside the platform
#                                            library)
#   LIBDIR/vantrel/Build/Tools/              the build kit's programs
#   share/vantrel/Build/Tools/, share/vantrel/Build/Patterns.inc
#                                            the build kit's read-only data
#   share/applications, share/metainfo, share/mime/packages, share/icons/hicolor,
#   share/man/man1, share/doc/vantrel        desktop integration and documents (dist/)
#   include/vantrel/kestrix, .../platform    the library's headers, and
#   LIBDIR/cmake/Kestrix/                    its package for find_package(Kestrix)
#                                            (library/CMakeLists.txt)
#
# LIBDIR is lib/<multiarch> under /usr on Debian, else lib. The two
# LIBDIR/vantrel/Build and share/vantrel/Build trees are laid out like a
# build folder: the editor lays their Tools/ and Patterns.inc into the
# user's own build folder (editor/core/ProgramFolder). Everything is found
# relative to bin, so an installed tree may be moved as a whole.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CORVANE_INSTALL_PRIVATEDIR ${CMAKE_INSTALL_LIBDIR}/vantrel)
set(CORVANE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vantrel)
set(CORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vantrel)
set(CORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrix)
file(RELATIVE_PATH CORVANE_PRIVATE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/vantrel)
file(RELATIVE_PATH CORVANE_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/vantrel)

# Installed targets are built with their install run path, which also works in
# the build's program folder (there everything sits beside the programs, so
# $ORIGIN finds it). Left to itself, CMake would build them with the build run
# path and rewrite it at install time, and to make room for that it ends the
# built run path with an empty entry, which the dynamic loader reads as the
# current folder: a program started from the build tree would then look for
# its libraries, and load any planted there, in whatever folder it was started
# from.
#
# corvane_install_command(TARGET...): programs for the PATH, in bin, finding
# the private libraries through their run path.
function(corvane_install_command)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "$ORIGIN/${CORVANE_PRIVATE_FROM_BIN};$ORIGIN")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
endfunction()

# corvane_install_private(TARGET... [EXPORT SET]): shared libraries and helper
# programs private to the editor, side by side in LIBDIR/vantrel; with EXPORT,
# also part of that export set (the Kestrix package's targets).
function(corvane_install_private)
  cmake_parse_arguments(P "" "EXPORT" "" ${ARGN})
  set(export)
  if(P_EXPORT)
    set(export EXPORT ${P_EXPORT})
  endif()
  foreach(target ${P_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} ${export} RUNTIME DESTINATION ${CORVANE_INSTALL_PRIVATEDIR}
                                        LIBRARY DESTINATION ${CORVANE_INSTALL_PRIVATEDIR})
  endforeach()
endfunction()

# corvane_install_kit([TARGETS t...] [SCRIPTS f...] [TOOLS_DATA f...] [BUILD_DATA f...])
# The build kit: its program targets and scripts go to LIBDIR/vantrel/Build/Tools,
# data files for Build/Tools to share/vantrel/Build/Tools, data files for the
# build folder itself (Patterns.inc) to share/vantrel/Build. The editor copies
# the kit into each user's build folder, so a kit program must not need a
# library of ours through a run path (it gets none).
function(corvane_install_kit)
  cmake_parse_arguments(K "" "" "TARGETS;SCRIPTS;TOOLS_DATA;BUILD_DATA" ${ARGN})
  foreach(target ${K_TARGETS})
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "")
    install(TARGETS ${target} RUNTIME DESTINATION ${CORVANE_INSTALL_PRIVATEDIR}/Build/Tools)
  endforeach()
  if(K_SCRIPTS)
    install(PROGRAMS ${K_SCRIPTS} DESTINATION ${CORVANE_INSTALL_PRIVATEDIR}/Build/Tools)
  endif()
  if(K_TOOLS_DATA)
    install(FILES ${K_TOOLS_DATA} DESTINATION ${CORVANE_INSTALL_DATADIR}/Build/Tools)
  endif()
  if(K_BUILD_DATA)
    install(FILES ${K_BUILD_DATA} DESTINATION ${CORVANE_INSTALL_DATADIR}/Build)
  endif()
endfunction()
