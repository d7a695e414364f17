# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P ConfigureWithoutTestPackages.cmake
# Configures the project in a new folder as on a machine that has the
# editor's packages but none of the tests' or the benchmarks' (hidden with
# CMAKE_DISABLE_FIND_PACKAGE_*): the configure succeeds, and its summary says
# that the tests and the benchmarks are off and what was not found.
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DCMAKE_BUILD_TYPE=Debug
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_Tifiles=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY_DIR})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure without the tests' packages failed (${status}):\n${out}\n${err}")
endif()
foreach(expected
    "tests, off: not found: GoogleTest with GoogleMock, QtTest, libtifiles"
    "benchmarks, off: not found: Google Benchmark")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the configure's summary does not say \"${expected}\":\n${out}")
  endif()
endforeach()
message(STATUS "configured without the tests' and benchmarks' packages; the summary says why they are off")
