# A draw recorded by the render-thread proxy, steady and after one render state, against
# memcpy of the state record.
qv_bench(render_thread_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_thread_bench.cpp DEPS d3d)
