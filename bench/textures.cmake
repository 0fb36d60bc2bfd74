# Texture conversion, BC1 decoding and the key hash, each against memcpy of the same bytes
# (and the hash against XXH3-64 as well).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
qv_bench(texture_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/texture_bench.cpp DEPS d3d gpu_up)
qv_bench(hash_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hash_bench.cpp
         DEPS gpu_shadergen PkgConfig::XXHASH)
