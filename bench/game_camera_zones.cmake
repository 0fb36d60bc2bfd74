# One frame of the camera's zones update over 64 turned zones the point is outside, through
# its row, against the host oracle's 64 crossing tests, in one run.
qv_bench(game_camera_zones_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_camera_zones_bench.cpp
         DEPS game)
