# Guest memory: the commit test and a 4 KB commit/decommit cycle against their baselines.
qv_bench(memory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp DEPS runtime)
