# Online co-op: one frame's guest-memory slice hash against the same word loop over a host
# buffer.
qv_bench(netplay_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/netplay_bench.cpp DEPS netplay runtime)
