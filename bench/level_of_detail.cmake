# The level-of-detail render callback of hooked model parts against their level callback
# called alone.
qv_bench(level_of_detail_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/level_of_detail_bench.cpp
         DEPS engine)
