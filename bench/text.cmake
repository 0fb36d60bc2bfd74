# The bitmap fonts' draw routine over guest memory into a null immediate mode against the
# same quads built on host arrays.
qv_bench(text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp DEPS engine)
