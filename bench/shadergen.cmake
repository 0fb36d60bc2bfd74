# The per-draw shader-key path against the hash of one pixel-shader key.
qv_bench(shadergen_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shadergen_bench.cpp DEPS gpu_shadergen)
