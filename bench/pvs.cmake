# The visibility plugin's culling sector render callback over 512 sectors, against the
# same calls of the world's own callback through the dispatcher.
qv_bench(pvs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pvs_bench.cpp DEPS engine)
