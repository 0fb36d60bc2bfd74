# The processor's vertex lighting node against the same sums over host arrays.
qv_bench(vertex_lighting_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vertex_lighting_bench.cpp
         DEPS engine)
