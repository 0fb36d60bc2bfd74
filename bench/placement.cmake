# The engine's default point-array transform over guest memory against the host's loop.
qv_bench(placement_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/placement_bench.cpp DEPS engine)
