# The patch render node refreshing a moving part against its refresh routine alone.
qv_bench(patch_node_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/patch_node_bench.cpp DEPS engine)
