# One element pass over 64 children with armed contact elements whose boxes do not touch,
# through its row, against the same 64 box probes on the cached boxes, in one run.
qv_bench(game_child_elements_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_child_elements_bench.cpp
         DEPS game)
