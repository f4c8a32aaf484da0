# The fleet: stationctl --stations FILE, many single-station runs side by side.
add_library(stationctl_fleet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fleet_stations.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_run.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_report.cpp ${CMAKE_CURRENT_LIST_DIR}/fleet_main.cpp)
target_include_directories(stationctl_fleet PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(stationctl_fleet PUBLIC host pc)
