# One frame of the child movers over 64 children on a 16-point path, through its row,
# against the same 64 path frames sampled alone, in one run.
qv_bench(game_child_movers_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_child_movers_bench.cpp
         DEPS game)
