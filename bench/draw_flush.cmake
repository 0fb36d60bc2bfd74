# The flush before every draw: the compare-and-copy of the deferred states against a plain
# copy of them, and the whole flush with nothing pushed beside it.
qv_bench(draw_flush_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_flush_bench.cpp DEPS d3d)
