# The services both backends run per draw: the guest-memory content hash against the
# hash of the bytes its samples read, and a fixed-function draw's constants and keys
# against memcpy of the constant image.
qv_bench(draw_services_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_services_bench.cpp DEPS d3d)
