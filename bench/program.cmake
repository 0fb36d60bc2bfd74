# The synthetic title's frames through the whole program on lavapipe, the render thread on
# against off (the program and the title's disc come from tests/program/). Its test entry
# takes the program tests' lock: two runs of whole programs never run beside each other.
find_file(QV_BENCH_LAVAPIPE_ICD lvp_icd.x86_64.json PATHS /usr/share/vulkan/icd.d NO_DEFAULT_PATH)
find_package(X11 REQUIRED)
qv_bench(program_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_bench.cpp ${PROJECT_SOURCE_DIR}/platform/testing/xvfb.cpp
  DEPS synthetic_title_disc platform X11::X11 RESOURCE_LOCK whole_game_run)
add_dependencies(program_bench QuillbyVantageSynthetic)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/program_bench.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QV_SYNTHETIC_PROGRAM="$<TARGET_FILE:QuillbyVantageSynthetic>"
  QV_LAVAPIPE_ICD="${QV_BENCH_LAVAPIPE_ICD}")
