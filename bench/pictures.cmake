# The engine's resampler over guest memory against the same filter on host arrays.
qv_bench(pictures_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_bench.cpp DEPS engine)
