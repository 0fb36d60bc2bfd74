# The bump effects' shifted coordinates against the same loop on host arrays.
qv_bench(material_effects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/material_effects_bench.cpp
         DEPS engine)
