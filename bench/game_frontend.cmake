# Forty widgets of six effect modes drawn through the widget draw's entry with the 2-D
# library's routines empty fakes, against the same calls of those fakes alone.
qv_bench(game_frontend_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_frontend_bench.cpp DEPS game)
