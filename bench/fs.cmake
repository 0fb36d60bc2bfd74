# Opening files by names in another case than the host's, in a folder of 1,000 entries,
# against opening them by their exact names.
qv_bench(fs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs_bench.cpp DEPS boot)
