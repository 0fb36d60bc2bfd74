# An image written into a 565 raster through the device's slot 7, its packer called through
# the dispatcher per pixel, against a host packing function called per pixel.
qv_bench(device_textures_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_textures_bench.cpp
         DEPS engine)
