# One stage-4 frame of the group controller with its bouncers, runners and pieces moving,
# through its row, against as many dispatcher calls to the same fakes as that frame makes,
# in one run.
qv_bench(game_group_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_group_bench.cpp DEPS game)
