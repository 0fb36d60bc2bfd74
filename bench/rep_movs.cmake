# The rep movs block path against memcpy of the same size, in one run.
qv_bench(rep_movs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/rep_movs_bench.cpp DEPS runtime)
