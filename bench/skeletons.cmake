# A kind-1 skeleton's frame (advance and node matrices) over guest memory against the same
# slerps and products on host arrays.
qv_bench(skeletons_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/skeletons_bench.cpp DEPS engine)
