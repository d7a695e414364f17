# corvane_warnings(TARGET...): the warnings every target of ours is built
# with, given to each target rather than to the whole tree, so that a project
# that adds ours as a subfolder keeps its own flags, and ours reach no one
# else's code. C and C++ only: the Windows resource compiler takes none.
function(corvane_warnings)
  set(flags -Wall -Wextra -Wpedantic)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE
      "$<$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>,$<COMPILE_LANG_AND_ID:C,GNU,Clang>>:${flags}>")
  endforeach()
endfunction()

# corvane_warnings_below(DIR): corvane_warnings for every target that builds
# code in DIR and the folders below it, for a part whose own CMakeLists does
# not call corvane_warnings yet.
function(corvane_warnings_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      corvane_warnings(${target})
    endif()
  endforeach()
  get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${below})
    corvane_warnings_below(${sub})
  endforeach()
endfunction()
