# A 256 x 256 32-bit swizzled texture level locked for reading and writing through the
# device's slot 15 and unlocked through slot 16, against a host unswizzle and swizzle of the
# same texels.
qv_bench(device_rasters_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_rasters_bench.cpp
         DEPS engine)
