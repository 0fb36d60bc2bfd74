# The engine's scene on lavapipe under an X server of its own: the engine's frame against
# the same frame's calls into the Direct3D replacements, captured from the engine and
# replayed. It stands on the scene's test fixtures; the benchmark build, which has no test
# libraries, compiles the test support it needs in.
find_file(QV_BENCH_LAVAPIPE_ICD lvp_icd.x86_64.json PATHS /usr/share/vulkan/icd.d NO_DEFAULT_PATH)
if(TARGET engine_testing)
  set(qv_scene_support engine_testing gpu_vulkan_testing platform_testing)
else()
  find_package(GTest REQUIRED)
  find_package(X11 REQUIRED)
  set(qv_scene_support_sources "")
  foreach(dir engine runtime boot gpu/state gpu/vulkan platform)
    file(GLOB_RECURSE found "${PROJECT_SOURCE_DIR}/${dir}/testing/*.cpp")
    list(APPEND qv_scene_support_sources ${found})
  endforeach()
  list(FILTER qv_scene_support_sources EXCLUDE REGEX "_win\\.cpp$|/test_main/")
  add_library(engine_scene_bench_support STATIC ${qv_scene_support_sources})
  target_include_directories(engine_scene_bench_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(engine_scene_bench_support PUBLIC engine d3d gpu_vulkan boot runtime
                        GTest::gtest GTest::gmock X11::X11)
  target_compile_definitions(engine_scene_bench_support PRIVATE
                             QV_LAVAPIPE_LIBRARY="libvulkan_lvp.so"
                             QV_VALIDATION_LIBRARY="libVkLayer_khronos_validation.so"
                             QV_VULKAN_GOLDEN="${PROJECT_SOURCE_DIR}/gpu/vulkan/golden")
  set(qv_scene_support engine_scene_bench_support)
endif()
qv_bench(engine_scene_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_scene_bench.cpp ${PROJECT_SOURCE_DIR}/app/vulkan_guest.cpp
  DEPS ${qv_scene_support} engine gpu_vulkan)
target_compile_definitions(engine_scene_bench PRIVATE QV_LAVAPIPE_ICD="${QV_BENCH_LAVAPIPE_ICD}")
