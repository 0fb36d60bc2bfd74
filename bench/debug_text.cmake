# The debug printer's quads of 1,024 characters built into its buffers against the same
# quads built on host arrays.
qv_bench(debug_text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/debug_text_bench.cpp DEPS engine)
