# One frame of the camera's follow mode with a moving subject through its row, against the
# placement alone through its row, in one run.
qv_bench(game_camera_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_camera_bench.cpp DEPS game)
