# The camera, light and bone constants of one skinned part over guest memory against the
# same products and transposes on host arrays.
qv_bench(skins_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/skins_bench.cpp DEPS engine)
