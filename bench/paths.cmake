# The 2-D library's curve flattening over guest memory against the same flattening on host
# arrays.
qv_bench(paths_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_bench.cpp DEPS engine)
