# One sweep of the finished voices over 96 idle slots and 4 playing one-shots, through its
# row, against the 4 status calls and the commit it makes, through the dispatcher, in one run;
# and 64 silent sound sources out of range against 64 calls of an empty fake.
qv_bench(game_audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_audio_bench.cpp DEPS game)
