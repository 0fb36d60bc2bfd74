# The software mixer: one second of 64 voices against a plain conversion of their samples,
# and a silent reverb tail against the reverb fed with noise.
qv_bench(audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp DEPS audio)
