# The position command on a cached live handle, through its row with the real rows behind
# it, against the handle lookup alone through its row, in one run.
qv_bench(game_commands_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_commands_bench.cpp DEPS game)
