# The vertex build of a billboard set against the same arithmetic on host arrays.
qv_bench(billboards_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/billboards_bench.cpp DEPS engine)
