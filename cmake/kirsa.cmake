# kirsa_test(NAME SOURCES... LIBS libs...): a GoogleTest binary in build/tests, registered with CTest.
function(kirsa_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kirsa_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIRSA_TEST_DIR})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${KIRSA_TEST_DIR}
    PROPERTIES ENVIRONMENT "KIRSA_BIN=${CMAKE_BINARY_DIR}/bin;KIRSA_SOURCE=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
