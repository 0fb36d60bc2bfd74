# The perspective transform node over 1,024 vertices against the same transform on host arrays.
qv_bench(transform_node_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/transform_node_bench.cpp DEPS engine)
