# One update of level machine B running with its forty entries shown, eight slots launched,
# four targets raised and the chaser approaching, against as many dispatcher calls to the
# same fakes, in one run.
qv_bench(game_machine_b_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_machine_b_bench.cpp DEPS game)
