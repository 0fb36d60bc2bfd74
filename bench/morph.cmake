# The morph blend of a part's vertex buffer against the same blend and packing on host arrays.
qv_bench(morph_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/morph_bench.cpp DEPS engine)
