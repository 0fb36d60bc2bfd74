# The frame of a 16-point path by its id, the last of 64 entries of the path list, against
# the same frame through the entry pointer, in one run.
qv_bench(game_path_list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_path_list_bench.cpp DEPS game)
