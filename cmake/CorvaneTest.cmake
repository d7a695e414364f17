# corvane_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l...])
# A GoogleTest program built into build/tests (not the program folder) and
# registered with CTest. Labels say what kind of test it is, so a developer
# can run one kind (ctest -L unit): unit (in one process, no window; the
# default), gui (drives windows) and process (runs programs of the build).
function(corvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  corvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The environment is set by a CTest file of our own that runs after the
  # discovered tests are defined: passed through gtest_discover_tests'
  # PROPERTIES, a list-valued ENVIRONMENT keeps only its first variable.
  set(env "QT_QPA_PLATFORM=offscreen;CORVANE_APP_DIR=${CORVANE_APP_DIR};CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==] LABELS [==[${T_LABELS}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# corvane_add_bench(NAME SOURCES a.cpp LIBS x y): a Google Benchmark program in build/bench.
function(corvane_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  corvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
