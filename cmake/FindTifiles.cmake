# FindTifiles: libtifiles2, the reference the kit's link files are held to in
# the tests, found through pkg-config as the imported target Tifiles::Tifiles.
# A find module of its own so that it is an optional package like the others
# (QUIET, CMAKE_DISABLE_FIND_PACKAGE_Tifiles, the feature summary).
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_TIFILES QUIET IMPORTED_TARGET tifiles2)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Tifiles REQUIRED_VARS PC_TIFILES_LINK_LIBRARIES VERSION_VAR PC_TIFILES_VERSION)
if(Tifiles_FOUND AND NOT TARGET Tifiles::Tifiles)
  add_library(Tifiles::Tifiles INTERFACE IMPORTED)
  target_link_libraries(Tifiles::Tifiles INTERFACE PkgConfig::PC_TIFILES)
endif()
