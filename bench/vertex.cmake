# Vertex assembly through its direct, gathered and converted paths, each against memcpy of
# the vertex bytes that path points at or produces.
qv_bench(vertex_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vertex_bench.cpp DEPS d3d)
