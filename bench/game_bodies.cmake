# A simulated body's per-frame update with the runtime's frame-rate hooks in its patch slots,
# against the same number of dispatched calls to the empty fakes it reaches, in one run.
qv_bench(game_bodies_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_bodies_bench.cpp DEPS app)
