# The default strip builder on a 16 x 16 grid of two materials against the triangle-list
# builder on the same build list.
qv_bench(strips_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/strips_bench.cpp DEPS engine)
