# The object table's cached handle lookup against an empty one-argument method, both called
# through the dispatcher, in one run; the animation step, the wave and the two-stage mesh
# draw against their baselines.
qv_bench(game_objects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_objects_bench.cpp DEPS game)
