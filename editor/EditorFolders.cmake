# One folder of the editor, one library, and the build keeps each folder to
# the folders its library links (docs/ARCHITECTURE.md has the table).
#
# vantrel_folder(TARGET FOLDER)
#   TARGET is built from FOLDER/. FOLDER gets an include root of its own in
#   the build tree that holds FOLDER/ alone (one forwarding header per
#   header), public to whoever links TARGET: "FOLDER/x.h" is found only by
#   code whose target links TARGET, directly or through a public edge. A
#   second target of the same folder (the editor's loadable module) shares
#   the root and the rule.
#
# vantrel_fence(TARGET [WINDOW_FREE])
#   Called once every edge is written. Puts a fence folder in front of
#   TARGET's include path with a stand-in for every header TARGET may not
#   include, each stopping the build with a message that says why: the
#   headers of every folder its links do not reach, the tests' own support
#   (testsupport/), and, WINDOW_FREE, QtGui's and QtWidgets' global headers
#   (Qt's headers share one include root, so <QtWidgets/QWidget> would be
#   found through QtCore's; every QtGui and QtWidgets header includes its
#   module's global header).
#
# vantrel_fence_probe(NAME TARGET HEADER REGEX)
#   A CTest test, NAME, that builds a probe with TARGET's own include path
#   and fence, including HEADER; it passes only when the build stops with a
#   message matching REGEX.

set(VANTREL_INCLUDE_ROOTS ${CMAKE_CURRENT_BINARY_DIR}/include)
set(VANTREL_FENCES ${CMAKE_CURRENT_BINARY_DIR}/fence)

function(vantrel_folder target folder)
  set(root ${VANTREL_INCLUDE_ROOTS}/${folder})
  get_property(done GLOBAL PROPERTY VANTREL_ROOT_${folder})
  if(NOT done)
    set_property(GLOBAL PROPERTY VANTREL_ROOT_${folder} TRUE)
    set_property(GLOBAL APPEND PROPERTY VANTREL_FOLDERS ${folder})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    # Written only when their text changes, so a configure rebuilds nothing.
    foreach(header ${headers})
      file(CONFIGURE OUTPUT ${root}/${folder}/${header} CONTENT "#include \"${source}/${header}\"\n")
    endforeach()
    # A header that has gone takes its forwarding header with it.
    file(GLOB forwarded RELATIVE ${root}/${folder} ${root}/${folder}/*.h)
    foreach(header ${forwarded})
      if(NOT header IN_LIST headers)
        file(REMOVE ${root}/${folder}/${header})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY VANTREL_HEADERS_${folder} ${headers})
  endif()
  get_target_property(type ${target} TYPE)
  if(type MATCHES "LIBRARY" AND NOT type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target} PUBLIC ${root})
  else()
    target_include_directories(${target} PRIVATE ${root})
  endif()
  set_target_properties(${target} PROPERTIES VANTREL_FOLDER ${folder})
endfunction()

# The folders `target` reaches through the targets named in its `links`
# property: its own, and, for each folder target named there, the folders
# that target shows its users (its own and those of its public edges). With
# LINK_LIBRARIES: what the target's own code may include.
function(_vantrel_reach target links out)
  set(folders)
  get_target_property(folder ${target} VANTREL_FOLDER)
  if(folder)
    list(APPEND folders ${folder})
  endif()
  get_target_property(deps ${target} ${links})
  foreach(dep ${deps})
    # Private edges of a static library show as $<LINK_ONLY:...>: not targets.
    if(TARGET ${dep})
      get_target_property(depFolder ${dep} VANTREL_FOLDER)
      if(depFolder)
        _vantrel_reach(${dep} INTERFACE_LINK_LIBRARIES sub)
        list(APPEND folders ${sub})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(vantrel_fence target)
  cmake_parse_arguments(F "WINDOW_FREE" "" "" ${ARGN})
  set(fence ${VANTREL_FENCES}/${target})
  file(REMOVE_RECURSE ${fence})
  get_target_property(folder ${target} VANTREL_FOLDER)
  if(folder)
    set(who "${folder}/")
  else()
    get_target_property(who ${target} SOURCES)
  endif()
  _vantrel_reach(${target} LINK_LIBRARIES allowed)
  list(JOIN allowed "/, " allowedText)
  if(allowedText)
    set(allowedText "${allowedText}/")
  else()
    set(allowedText "no folder of the editor")
  endif()
  if(F_WINDOW_FREE)
    set(message "${who} is window-free: it builds against QtCore alone and includes no QtGui, QtWidgets or window header (see docs/ARCHITECTURE.md)")
    file(WRITE ${fence}/QtGui/qtguiglobal.h "#error \"${message}\"\n")
    file(WRITE ${fence}/QtWidgets/qtwidgetsglobal.h "#error \"${message}\"\n")
  endif()
  get_property(folders GLOBAL PROPERTY VANTREL_FOLDERS)
  foreach(other ${folders})
    if(NOT other IN_LIST allowed)
      if(F_WINDOW_FREE)
        set(text "${message}")
      else()
        set(text "${who} may include only ${allowedText}: its library ${target} does not link the library of ${other}/ (editor/CMakeLists.txt, docs/ARCHITECTURE.md)")
      endif()
      get_property(headers GLOBAL PROPERTY VANTREL_HEADERS_${other})
      foreach(header ${headers})
        file(WRITE ${fence}/${other}/${header} "#error \"${text}\"\n")
      endforeach()
    endif()
  endforeach()
  file(GLOB support RELATIVE ${CMAKE_SOURCE_DIR}/testsupport/include/testsupport
    ${CMAKE_SOURCE_DIR}/testsupport/include/testsupport/*.h)
  foreach(header ${support})
    file(WRITE ${fence}/testsupport/${header}
      "#error \"testsupport/ is the tests' own: ${who} and every other part of the product include none of it\"\n")
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${fence})
  set_target_properties(${target} PROPERTIES VANTREL_FENCE ${fence})
endfunction()

function(vantrel_fence_probe name target header regex)
  set(probe fence_probe_${name})
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/fence_probe.cpp)
  corvane_warnings(${probe})
  # The folder's own include path: its root, what it links, its fence.
  get_target_property(links ${target} LINK_LIBRARIES)
  target_link_libraries(${probe} PRIVATE ${links})
  get_target_property(folder ${target} VANTREL_FOLDER)
  if(folder)
    target_include_directories(${probe} PRIVATE ${VANTREL_INCLUDE_ROOTS}/${folder})
  endif()
  get_target_property(fence ${target} VANTREL_FENCE)
  target_include_directories(${probe} BEFORE PRIVATE ${fence})
  target_compile_definitions(${probe} PRIVATE "FENCE_PROBE_HEADER=${header}")
  set_target_properties(${probe} PROPERTIES AUTOMOC OFF)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
  # The probes build in the one build tree: one at a time.
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${regex}" LABELS unit TIMEOUT 300
    RESOURCE_LOCK vantrel_build_tree)
endfunction()
