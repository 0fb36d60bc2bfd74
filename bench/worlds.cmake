# A camera's visible sectors over a balanced tree of 256 leaves in guest memory against the
# same walk over host structs of that tree.
qv_bench(worlds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/worlds_bench.cpp DEPS engine)
