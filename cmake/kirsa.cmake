# SPDX-License-Identifier: GPL-2.0-or-later
# kirsa_test(NAME SOURCES... LIBS libs... [COST seconds]): a GoogleTest binary in build/tests,
# registered with CTest. COST is about how long its longest test takes: without the timings of
# an earlier run (a fresh clone) ctest starts the costly tests first, so that they run side by
# side with the rest rather than last.
function(kirsa_test name)
  cmake_parse_arguments(T "" "COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The machine fixture and the process helpers are POSIX's: a Windows build has none.
  if(TARGET kirsa_test_support)
    target_link_libraries(${name} PRIVATE kirsa_test_support)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIRSA_TEST_DIR})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${KIRSA_TEST_DIR}
    PROPERTIES COST ${T_COST} ENVIRONMENT "KIRSA_BIN=${CMAKE_BINARY_DIR}/bin;KIRSA_SOURCE=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
