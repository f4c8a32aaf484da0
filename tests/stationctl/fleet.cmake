# SPDX-License-Identifier: GPL-2.0-or-later
# The fleet's tests: the stations file, the run of many children (with a fixture standing in
# for the single-station program), the display and the end report.
add_executable(fleet_child_fixture ${CMAKE_CURRENT_LIST_DIR}/fleet_child_fixture.cpp)
set_target_properties(fleet_child_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIRSA_TEST_DIR})
# The fleet's own command line with the fixture as its stations, for the tests of the whole
# program (signals, terminal, exit status) that need no real station.
add_executable(fleet_driver_fixture ${CMAKE_CURRENT_LIST_DIR}/fleet_driver_fixture.cpp)
target_link_libraries(fleet_driver_fixture PRIVATE stationctl_core host stationsim_engine)
target_compile_definitions(fleet_driver_fixture PRIVATE FLEET_CHILD_FIXTURE="$<TARGET_FILE:fleet_child_fixture>")
set_target_properties(fleet_driver_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIRSA_TEST_DIR})

kirsa_test(fleet_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fleet_stations_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_run_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fleet_report_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_display_test.cpp
  LIBS stationctl_core host stationsim_engine)
target_compile_definitions(fleet_test PRIVATE FLEET_CHILD_FIXTURE="$<TARGET_FILE:fleet_child_fixture>")
add_dependencies(fleet_test fleet_child_fixture)

kirsa_test(fleet_program_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fleet_program_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_process.cpp
  LIBS stationctl_core host stationsim_engine)
target_compile_definitions(fleet_program_test PRIVATE
  FLEET_DRIVER_FIXTURE="$<TARGET_FILE:fleet_driver_fixture>" FLEET_CHILD_FIXTURE="$<TARGET_FILE:fleet_child_fixture>")
add_dependencies(fleet_program_test fleet_driver_fixture fleet_child_fixture)

# Against stationsim stations on ptys, on the real clock.
kirsa_test(fleet_stations_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fleet_stations_process_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_process.cpp
  LIBS stationctl_core host stationsim_engine COST 120)
add_dependencies(fleet_stations_process_test stationctl stationsim)
