# One frame of the lane levels' target sequence in mode 2 with four lanes, none hit, against
# the same calls to the same empty fakes through the dispatcher, in one run.
qv_bench(game_lane_levels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_lane_levels_bench.cpp DEPS game)
