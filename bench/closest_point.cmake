# The closest point of 1,024 triangles in guest memory against the same rules on host arrays.
qv_bench(closest_point_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/closest_point_bench.cpp DEPS engine)
