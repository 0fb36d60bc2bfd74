# The Vulkan backend's draw, repeated and in full, against recording its commands by hand,
# on lavapipe under an X server of its own.
find_file(QV_BENCH_LAVAPIPE_ICD lvp_icd.x86_64.json PATHS /usr/share/vulkan/icd.d NO_DEFAULT_PATH)
find_package(X11 REQUIRED)
qv_bench(vulkan_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vulkan_draw_bench.cpp
          ${PROJECT_SOURCE_DIR}/platform/testing/heap.cpp
          ${PROJECT_SOURCE_DIR}/platform/testing/xvfb.cpp
  DEPS gpu_vulkan X11::X11)
target_compile_definitions(vulkan_draw_bench PRIVATE
                           QV_LAVAPIPE_ICD="${QV_BENCH_LAVAPIPE_ICD}")
