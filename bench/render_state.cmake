# A single render-state setter through its adapter against two plain stores.
qv_bench(render_state_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_state_bench.cpp DEPS d3d)
