# Reading a file of a disc image through the block cache, against pread of the same bytes.
qv_bench(xiso_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xiso_bench.cpp ${PROJECT_SOURCE_DIR}/boot/testing/xiso_writer.cpp
  DEPS boot)
