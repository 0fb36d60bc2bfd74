# One pieces step of the stage controller with 48 pieces flying or landed, through its row,
# against as many dispatcher calls to the same fakes as that step makes, in one run.
qv_bench(game_stage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_stage_bench.cpp DEPS game)
