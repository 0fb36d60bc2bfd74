# One chain contact test of the angle-slot level over eight slots of 32-node chains, none
# touching, against the same calls to the same empty fakes through the dispatcher, recorded
# from one test, in one run; and one wave D event frame of the group challenge over nine
# members, against its calls likewise; and one frame of the stage actor's five shots in flight,
# against their calls likewise.
qv_bench(game_levels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_levels_bench.cpp DEPS game)
