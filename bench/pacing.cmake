# The frame pacer's deadline accuracy at a 60 fps cap against the same loop with a plain sleep.
qv_bench(pacing_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pacing_bench.cpp DEPS app)
