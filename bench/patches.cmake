# The patch refresh with the SSE walks against the same refresh with the x87 walks.
qv_bench(patches_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/patches_bench.cpp DEPS engine)
