# The delta-target blend of a model part's render callback against the same arithmetic on
# host arrays.
qv_bench(delta_targets_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/delta_targets_bench.cpp
         DEPS engine)
