# One path search over 64 active path nodes with 16-quad tables, one walking frame of the
# actor's motion record on a four-quad path, one frame of the actor's main update moving on
# along a 16-point path, and one contact pass over 128 children of every kind, each through
# its row, against the same calls to the same empty fakes through the dispatcher, in one run.
qv_bench(game_machines_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_machines_bench.cpp DEPS game)
