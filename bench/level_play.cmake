# A frame of play in level 1 of the synthetic game's disc, on lavapipe under an X server of its
# own: the game's frame against the same frame's calls into the Direct3D replacements, captured
# from it and replayed. It stands on the level scratch of tests/game_start/ and on the engine
# scene's support (engine_scene.cmake); the benchmark build, which has no test libraries,
# compiles the game's test support and synthetic_game_disc's sources in.
if(TARGET synthetic_game_disc)
  set(qv_level_support synthetic_game_disc gpu_vulkan_testing platform_testing)
else()
  file(GLOB qv_level_support_sources "${PROJECT_SOURCE_DIR}/game/testing/*.cpp")
  list(FILTER qv_level_support_sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(source game_disc game_disc_audio game_disc_frontend game_disc_level game_disc_player
                 level_scratch marked_stand_ins)
    list(APPEND qv_level_support_sources ${PROJECT_SOURCE_DIR}/tests/game_start/${source}.cpp)
  endforeach()
  add_library(level_play_bench_support STATIC ${qv_level_support_sources})
  target_link_libraries(level_play_bench_support PUBLIC engine_scene_bench_support game)
  set(qv_level_support level_play_bench_support)
endif()
qv_bench(level_play_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/level_play_bench.cpp ${PROJECT_SOURCE_DIR}/app/vulkan_guest.cpp
  DEPS ${qv_level_support} game engine gpu_vulkan)
target_compile_definitions(level_play_bench PRIVATE QV_LAVAPIPE_ICD="${QV_BENCH_LAVAPIPE_ICD}")
