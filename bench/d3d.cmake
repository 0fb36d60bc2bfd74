# The Direct3D entries' shared prologue against an uncontended recursive mutex.
qv_bench(d3d_entry_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d_entry_bench.cpp DEPS d3d)
