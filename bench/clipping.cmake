# The view-volume clipper's polygon pass against the same pass on host arrays.
qv_bench(clipping_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipping_bench.cpp DEPS engine)
