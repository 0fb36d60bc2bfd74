// The Vulkan backend's per-draw path on lavapipe: a repeat draw and a full draw whose
// pipeline, constants and descriptor set come from their caches, against recording the
// commands of a full draw by hand with the same handles. Vertex assembly stays outside:
// the draws take a planted assembled record. Every few thousand draws the work is
// submitted, outside the timing.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/main_window.h"
#include "base/paths.h"
#include "bench/baseline_reporter.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/draw_pair.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/process.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

namespace qv {
namespace {

constexpr int kDrawsPerSubmit = 4000;

struct Stage {
  platform::testing::XvfbServer server;
  platform::Window* window = nullptr;
  std::unique_ptr<gpu::VkBackend> backend;
  gpu::DeviceState state;
  std::vector<gpu::testing::PairVertex> vertices;
  gpu::AssembledVertices record;
};
Stage* stage = nullptr;

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

bool SetUpStage(std::string& error) {
  setenv("VK_ICD_FILENAMES", QV_LAVAPIPE_ICD, 1);
  unsetenv("XBE_VK_VALIDATE");
  stage = new Stage();
  if (!stage->server.Start(error)) return false;
  setenv("DISPLAY", stage->server.display().c_str(), 1);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() /
      ("qv_vulkan_bench_" + std::to_string(platform::CurrentProcessId()));
  std::filesystem::create_directories(data);
  app::SetCommandLine({"vulkan_draw_bench", "--data", data.string()});
  stage->window = platform::Windows().CreateWindow({"Vulkan bench", &Procedure, 0, 0, 640, 480});
  if (stage->window == nullptr) {
    error = "no window";
    return false;
  }
  platform::Windows().ShowWindow(stage->window, platform::ShowCommand::kShow);
  app::SetMainWindow(stage->window);
  gpu::InstallVulkanBackend({});
  stage->backend = std::make_unique<gpu::VkBackend>();
  if (!stage->backend->Start(640, 480)) {
    error = stage->backend->error;
    return false;
  }
  gpu::DeviceState& state = stage->state;
  state.colorTarget = {0x1000, 0x2000, 0, 0};
  state.regs[0x358 / 4] = 0x01010101;
  // Small, so that the GPU's share outside the timing stays small too.
  stage->vertices = {{64, 48, 0.5f, 1, 0xFF20C040, 0, 0},
                     {72, 48, 0.5f, 1, 0xFF20C040, 1, 0},
                     {64, 56, 0.5f, 1, 0xFF20C040, 0, 1}};
  gpu::testing::PlantPairRecord(stage->vertices, stage->record);
  if (!gpu::testing::PlantPairShaders(*stage->backend, state, stage->record)) {
    error = "the shader pair did not compile";
    return false;
  }
  return true;
}

void FullDraw() {
  gpu::sameStateAsLastDraw = false;
  gpu::preparedDraw = &stage->record;
  gpu::preparedDrawOk = true;
  stage->backend->Draw(&stage->state, gpu::testing::kPairTriangleList, 0, 3, nullptr);
}

// Outside the timing: the recorded work goes to the GPU, and a full draw opens the next.
void SubmitAndDrawAgain(benchmark::State& state) {
  state.PauseTiming();
  stage->backend->Submit(true);
  FullDraw();
  state.ResumeTiming();
}

void BM_VkRepeatDraw(benchmark::State& state) {
  FullDraw();
  gpu::VkBackend& b = *stage->backend;
  int since_submit = 0;
  for (auto _ : state) {
    gpu::sameStateAsLastDraw = true;
    b.Draw(&stage->state, gpu::testing::kPairTriangleList, 0, 3, nullptr);
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      SubmitAndDrawAgain(state);
    }
  }
  if (b.draw_stats.repeats == 0) state.SkipWithError("no draw was repeated");
  b.Submit(true);
}

void BM_VkFullDraw(benchmark::State& state) {
  FullDraw();
  gpu::VkBackend& b = *stage->backend;
  const uint64_t made = b.pipelines_made_drawing;
  int since_submit = 0;
  for (auto _ : state) {
    FullDraw();
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      SubmitAndDrawAgain(state);
    }
  }
  if (b.pipelines_made_drawing != made) state.SkipWithError("a pipeline was made in the loop");
  b.Submit(true);
}

void BM_BareDrawRecording(benchmark::State& state) {
  gpu::VkBackend& b = *stage->backend;
  gpu::VkFunctionTable& vk = gpu::Vk();
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  uint32_t offsets[2] = {};
  // The handles a full draw left bound.
  const auto handles = [&] {
    FullDraw();
    pipeline = b.draw_pipelines.begin()->second;
    set = b.slots[b.current_slot].set_cache.begin()->second;
    offsets[0] = static_cast<uint32_t>(b.vertex_constants_upload.offset);
    offsets[1] = static_cast<uint32_t>(b.draw_constants_upload.offset);
  };
  handles();
  const VkViewport viewport{0, 480, 640, -480, 0, 1};
  const VkRect2D scissor{{0, 0}, {640, 480}};
  const float blend[4] = {0, 0, 0, 0};
  const VkDeviceSize vertex_bytes = stage->record.buffers[0].size;
  int since_submit = 0;
  for (auto _ : state) {
    VkCommandBuffer commands = b.FrameCommands();
    VkDeviceSize offset = 0;
    uint8_t* pointer = nullptr;
    b.UploadAlloc(vertex_bytes, 16, false, &offset, &pointer);
    std::memcpy(pointer, stage->record.buffers[0].data, vertex_bytes);
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, b.pipeline_layout, 0, 1,
                               &set, 2, offsets);
    vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    vk.vkCmdSetScissor(commands, 0, 1, &scissor);
    vk.vkCmdSetBlendConstants(commands, blend);
    vk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    VkBuffer buffer = b.slots[b.current_slot].upload_buffer;
    vk.vkCmdBindVertexBuffers(commands, 0, 1, &buffer, &offset);
    vk.vkCmdDraw(commands, 3, 1, 0, 0);
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      state.PauseTiming();
      b.Submit(true);
      handles();
      state.ResumeTiming();
    }
  }
  b.Submit(true);
}

BENCHMARK(BM_VkRepeatDraw);
BENCHMARK(BM_VkFullDraw);
BENCHMARK(BM_BareDrawRecording);

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  std::string error;
  if (!qv::SetUpStage(error)) {
    std::fprintf(stderr, "vulkan_draw_bench: no Vulkan stage (%s)\n", error.c_str());
    return 1;
  }
  qv::bench::RunWithBaselines(
      argc, argv,
      {{"BM_VkRepeatDraw", "BM_BareDrawRecording"}, {"BM_VkFullDraw", "BM_BareDrawRecording"}});
  qv::stage->backend.reset();
  qv::app::SetMainWindow(nullptr);
  qv::platform::Windows().DestroyWindow(qv::stage->window);
  // Ends the X server.
  delete qv::stage;
  return 0;
}
