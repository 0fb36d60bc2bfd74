#pragma once
// The Direct3D 12 benchmarks' scene: a backend started on the test window with the tests'
// small shader texts, one 64 x 48 colour surface and a pre-transformed triangle that the
// vertex text draws as given, and its full draw.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/paths.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::bench {

inline constexpr uint32_t kSceneHeaders = 0x10000000;
inline constexpr uint32_t kSceneColourPixels = 0x00200000;
inline constexpr uint32_t kSceneVertices = 0x00800000;

struct Scene {
  std::unique_ptr<Backend> owner;
  D3D12Backend* backend = nullptr;
  DeviceState state;
  const float vertices[9] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
};

// False when the backend did not start. The shader cache and pipeline list go to a folder
// of the benchmark's own.
inline bool SetUpScene(Scene& scene, const char* program) {
  app::SetCommandLine({program, "--no-dialogs"});
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (std::string("qv_") + program);
  std::filesystem::create_directories(folder, error);
  app::SetExeFolderForTest(folder);
  if (!memory::Reserve() || !memory::Commit(kSceneHeaders, 0x10000)) return false;
  testing::ShowMainWindow();
  InstallD3D12Backend(D3D12ShellServices{});
  scene.owner = MakeD3D12Backend();
  scene.backend = static_cast<D3D12Backend*>(scene.owner.get());
  D3D12PassTexts texts;
  texts.screen_pass = testing::kTestScreenPass;
  texts.depth_resolve = testing::kTestDepthResolve;
  texts.draw_vertex = testing::kTestDrawVertex;
  texts.draw_pixel = testing::kTestDrawPixel;
  scene.backend->SetPassTextsForTest(texts);
  // The scene rewrites no view slot within a frame, so under Wine the workers may name them.
  scene.backend->Recorder().RecordOwnViewsForTest();
  if (!scene.backend->Start(64, 48)) return false;
  DeviceState& state = scene.state;
  state.color_target = testing::PlantSurface(kSceneHeaders, kSceneColourPixels, 64, 48);
  state.viewport = {0, 0, 64, 48, 0.0f, 1.0f};
  state.vertex_shader_handle = 0x002;
  state.regs[0x358 / 4] = 0x01010101;
  state.vertex_constants[0] = {1, 0, 0, 0};
  state.vertex_constants[1] = {0, 1, 0, 0};
  state.vertex_constants[2] = {0, 0, 1, 0};
  state.vertex_constants[3] = {0, 0, 0, 1};
  state.vertex_constants[4] = {1, 0, 0, 1};
  const uint32_t words[2] = {0x00040001, kSceneVertices};
  std::memcpy(memory::Base() + kSceneHeaders + 0x100, words, sizeof words);
  std::memcpy(memory::Base() + memory::PhysicalToVirtual(kSceneVertices), scene.vertices,
              sizeof scene.vertices);
  state.streams[0] = {kSceneHeaders + 0x100, 12};
  return true;
}

// The triangle drawn; `same_state`: as the device says when nothing changed since the last.
inline void SceneDraw(Scene& scene, bool same_state = false) {
  DrawCall call;
  call.primitive = 5;
  call.count = 3;
  call.same_state = same_state;
  scene.backend->Draw(&scene.state, call);
}

}  // namespace qv::gpu::bench
