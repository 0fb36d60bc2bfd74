# The frame of a 16-point path sampled at 64 parameters through its row, on the engine's
# real matrices, against the host oracle of the same frames, in one run.
qv_bench(game_paths_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_paths_bench.cpp DEPS game)
