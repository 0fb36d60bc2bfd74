# A mix of handle commands on 64 objects through the dispatcher against the neighbour calls
# it makes, made directly, in one run.
qv_bench(game_handles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_handles_bench.cpp DEPS game)
