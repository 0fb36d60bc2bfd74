# One update of the shuttle controller with both stations running, 48 movers swaying and
# launcher A homing, against as many dispatcher calls to the same fakes, in one run.
qv_bench(game_shuttle_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_shuttle_bench.cpp DEPS game)
