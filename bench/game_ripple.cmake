# One ripple propagate of a 256 x 256 height field in guest memory against a plain loop
# summing the four wrapped neighbours of every cell of the same buffers, in one run.
qv_bench(game_ripple_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_ripple_bench.cpp DEPS game)
