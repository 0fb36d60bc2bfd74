# The dispatcher's indirect call against a plain call through a host function pointer, a
# call through a stand-in against one in the code range, and a typed-view field read
# against a raw read, in one run.
qv_bench(dispatch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatch_bench.cpp DEPS runtime)
