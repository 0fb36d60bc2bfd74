# The engine's texel swizzle of a 512 x 512 32-bit texture against a host loop writing the
# same layout.
qv_bench(swizzle_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/swizzle_bench.cpp DEPS engine)
