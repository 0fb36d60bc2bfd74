// The Vulkan backend's per-draw path on lavapipe: a repeat draw, a full draw whose
// pipeline, constants and descriptor set come from their caches, and a full draw whose four
// stages sample cached, unchanged textures with cached samplers, against recording the
// commands of a full draw by hand with the same handles. Vertex assembly stays outside:
// the draws take a planted assembled record. Every few thousand draws the work is
// submitted, outside the timing; the heap keeps its size across submits, so that the
// driver's command memory does not fault in again inside the timing.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/main_window.h"
#include "base/paths.h"
#include "bench/baseline_reporter.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/draw_pair.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/dynamic_library.h"
#include "platform/process.h"
#include "platform/testing/heap.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"
#include "runtime/memory.h"

namespace qv {
namespace {

// Bounds how much work one command buffer and the upload memory collect. Each benchmark counts its
// own draws towards it, starting from zero.
constexpr int kDrawsPerSubmit = 4000;

// The textured draw's four 64 x 64 A8R8G8B8 textures in committed guest memory.
constexpr uint32_t kTexels = 0x01000000;
// 16,384 bytes for each texture; the four lie back to back from kTexels, 64 KiB in all.
constexpr uint32_t kTextureBytes = 64 * 64 * 4;
// Used only as a key into texture_headers, with 0x40 between stages. Nothing is written to guest
// memory at this address.
constexpr uint32_t kTextureHeader = 0x500000;

// The result multiplies all four samples, so each stage's texture and sampler contributes to it
// and none can be dropped as unused.
constexpr char kFourStagesPixelHlsl[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "};\n"
    "Texture2D tex0 : register(t0);\n"
    "SamplerState smp0 : register(s0);\n"
    "Texture2D tex1 : register(t1);\n"
    "SamplerState smp1 : register(s1);\n"
    "Texture2D tex2 : register(t2);\n"
    "SamplerState smp2 : register(s2);\n"
    "Texture2D tex3 : register(t3);\n"
    "SamplerState smp3 : register(s3);\n"
    "float4 main(VOut i) : SV_Target {\n"
    "    return i.d0 * tex0.Sample(smp0, i.tc0.xy) * tex1.Sample(smp1, i.tc0.xy) *\n"
    "           tex2.Sample(smp2, i.tc0.xy) * tex3.Sample(smp3, i.tc0.xy);\n"
    "}\n";

// Filled by SetUpStage and looked up by DecodeTexture, in place of header words parsed from guest
// memory.
std::map<uint32_t, gpu::SurfaceDesc> texture_headers;

// Returns null unless the range is committed, so callers do not get a pointer into reserved but
// unbacked memory.
const uint8_t* GuestBytes(uint32_t address, uint32_t size) {
  return gpu::GuestRangeCommitted(address, size) ? memory::Base() + address : nullptr;
}
// An unknown header returns false and leaves *desc as it was.
bool DecodeTexture(uint32_t header, gpu::SurfaceDesc* desc) {
  const auto found = texture_headers.find(header);
  if (found == texture_headers.end()) return false;
  *desc = found->second;
  return true;
}
void ConvertTexels(const gpu::SurfaceDesc& desc, uint32_t level, uint32_t face,
                   const uint8_t* palette, std::vector<uint8_t>* out, uint32_t* pitch) {
  desc.ConvertTexels(memory::Base(), level, face, memory::Base() + desc.address, palette, *out,
                     *pitch);
}

// What the benchmarks share. `server` comes first so that it is destroyed last; the window is a
// plain pointer that main destroys itself, after the backend and before the server ends.
struct Stage {
  platform::testing::XvfbServer server;
  platform::Window* window = nullptr;
  std::unique_ptr<gpu::VkBackend> backend;
  gpu::DeviceState state;
  gpu::DeviceState textured_state;
  std::vector<gpu::testing::PairVertex> vertices;
  gpu::AssembledVertices record;
};
Stage* stage = nullptr;

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

// Prepares the shared stage in a fixed order: environment, X server, window, guest memory,
// backend, then states and shaders. On failure it returns false with the reason in `error`, and
// main runs no benchmark.
bool SetUpStage(std::string& error) {
  // Lavapipe allocates every command it records and frees them all at the next submit.
  platform::testing::KeepHeapGrown();
  // Never closed: the loader unloads the driver with the backend's instance, and the leak
  // checker cannot match what the driver keeps to its suppressions once its library is gone.
  platform::LoadDynamicLibrary("libvulkan_lvp.so");
  // The Vulkan loader reads this variable to choose its driver, so it has to be set before the
  // backend creates its instance. It keeps the run on lavapipe even on a machine with a hardware
  // driver.
  setenv("VK_ICD_FILENAMES", QV_LAVAPIPE_ICD, 1);
  unsetenv("XBE_VK_VALIDATE");
  stage = new Stage();
  if (!stage->server.Start(error)) return false;
  // The display name is known only once the server has started, and the window created below needs
  // it.
  setenv("DISPLAY", stage->server.display().c_str(), 1);
  // The process id in the name gives runs at the same time separate data folders.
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
  if (!memory::Reserve() || !memory::Commit(kTexels, 4 * kTextureBytes)) {
    error = "no guest memory";
    return false;
  }
  gpu::VkShellServices services;
  services.guest.bytes = &GuestBytes;
  // The colour target's memory is not committed here: it hashes as empty.
  services.guest.hash = +[](uint32_t address, uint32_t size) -> uint64_t {
    return gpu::GuestRangeCommitted(address, size) ? gpu::HashGuestMemory(address, size) : 0;
  };
  services.guest.decode_texture = &DecodeTexture;
  services.guest.convert_texels = &ConvertTexels;
  gpu::InstallVulkanBackend(services);
  stage->backend = std::make_unique<gpu::VkBackend>();
  if (!stage->backend->Start(640, 480)) {
    error = stage->backend->error;
    return false;
  }
  gpu::DeviceState& state = stage->state;
  state.color_target = {0x1000, 0x2000, 0, 0};
  state.regs[0x358 / 4] = 0x01010101;
  // Small, so that the GPU's share outside the timing stays small too.
  stage->vertices = {{64, 48, 0.5f, 1, 0xFF20C040, 0, 0},
                     {72, 48, 0.5f, 1, 0xFF20C040, 1, 0},
                     {64, 56, 0.5f, 1, 0xFF20C040, 0, 1}};
  // The record has to be planted first: PlantPairShaders takes it as input along with the state.
  gpu::testing::PlantPairRecord(stage->vertices, stage->record);
  if (!gpu::testing::PlantPairShaders(*stage->backend, state, stage->record)) {
    error = "the shader pair did not compile";
    return false;
  }

  // The same draw sampling four textures, filtered and wrapped.
  gpu::DeviceState& textured = stage->textured_state;
  // Copied after the target, the register and the shader pair are in place, so the two draws
  // differ only in what is set below.
  textured = state;
  std::array<gpu::StageTextureInfo, gpu::kTextureStageCount> stages{};
  for (uint32_t s = 0; s < gpu::kTextureStageCount; ++s) {
    // The subscript creates the entry. Stage 2, for example, gets header 0x500080 and texels at
    // 0x01008000.
    gpu::SurfaceDesc& desc = texture_headers[kTextureHeader + s * 0x40];
    desc.address = kTexels + s * kTextureBytes;
    desc.format = 0x06;
    desc.width = desc.height = 64;
    desc.depth = 1;
    desc.levels = 1;
    // Fills the four textures with 0x40, 0x70, 0xA0 and 0xD0, so that their contents differ as
    // well as their addresses. Nothing writes to them afterwards, which the upload check in
    // BM_VkTexturedDraw relies on.
    std::memset(memory::Base() + desc.address, static_cast<int>(0x40 + s * 0x30), kTextureBytes);
    textured.textures[s] = kTextureHeader + s * 0x40;
    uint32_t* states = &textured.texture_stages[s * gpu::kTextureStageStateCount];
    states[0] = states[1] = states[2] = 1;
    states[3] = states[4] = 2;
    stages[s] = {1, 0, 0, 0};
  }
  // The keys come from the same state and record that the textured draws pass, so the modules are
  // compiled here under the keys of that draw and not inside the timing. A change to the textured
  // state has to come before this point.
  const gpu::VertexShaderKey key =
      gpu::MakeVertexShaderKey(textured, stage->record, gpu::testing::kPairTriangleList);
  const uint64_t vertex = gpu::VertexLiveKey(
      gpu::VertexShaderCacheKey(textured, stage->record, key), stage->record.topology);
  gpu::PixelShaderKey pixel_key;
  gpu::MakePixelShaderKey(pixel_key, textured, stages);
  // Part of the pixel key but decided by the vertex key, so it must be copied over before
  // PixelLiveKey reads the pixel key.
  pixel_key.edge_unstretch = key.edge_unstretch;
  if (stage->backend->ShaderModule(vertex, gpu::testing::kDrawPairVertexHlsl, 0, "main") ==
          VK_NULL_HANDLE ||
      stage->backend->ShaderModule(gpu::PixelLiveKey(pixel_key), kFourStagesPixelHlsl, 1, "main") ==
          VK_NULL_HANDLE) {
    error = "the four-stage shader did not compile";
    return false;
  }
  return true;
}

// Draws the planted triangle without claiming an unchanged state, which is what sets it apart from
// the repeat draw. Null stands for the untextured state.
void FullDraw(const gpu::DeviceState* state = nullptr) {
  stage->backend->Draw(state != nullptr ? state : &stage->state,
                       {.primitive = gpu::testing::kPairTriangleList,
                        .count = 3,
                        .prepared = &stage->record,
                        .prepared_ok = true});
}

// Outside the timing: the recorded work goes to the GPU, and a full draw opens the next.
void SubmitAndDrawAgain(benchmark::State& state) {
  // The full draw after the submit gives the next repeat draw a predecessor in the new command
  // buffer. It draws the untextured state, so BM_VkTexturedDraw writes out its own version.
  state.PauseTiming();
  stage->backend->Submit(true);
  FullDraw();
  state.ResumeTiming();
}

void BM_VkRepeatDraw(benchmark::State& state) {
  // A repeat draw needs a draw to repeat; this one also fills the caches before the first measured
  // iteration.
  FullDraw();
  gpu::VkBackend& b = *stage->backend;
  const uint64_t repeats = b.draw_path.stats().repeats;
  int since_submit = 0;
  for (auto _ : state) {
    // The planted record as the full draws take it: guest memory holds no vertices.
    b.Draw(&stage->state, {.primitive = gpu::testing::kPairTriangleList,
                           .count = 3,
                           .same_state = true,
                           .prepared = &stage->record,
                           .prepared_ok = true});
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      SubmitAndDrawAgain(state);
    }
  }
  // Each iteration must have taken the repeat path, and the full draws after a submit must not
  // count. With 10,000 iterations there are two submits, and `repeats` must still rise by exactly
  // 10,000.
  if (b.draw_path.stats().repeats - repeats != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a draw was not repeated");
  b.Submit(true);
}

void BM_VkFullDraw(benchmark::State& state) {
  FullDraw();
  gpu::VkBackend& b = *stage->backend;
  // Read after the first full draw, so a pipeline made by that draw is not held against the loop.
  const uint64_t made = b.pipelines.made_drawing();
  int since_submit = 0;
  for (auto _ : state) {
    FullDraw();
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      SubmitAndDrawAgain(state);
    }
  }
  if (b.pipelines.made_drawing() != made) state.SkipWithError("a pipeline was made in the loop");
  b.Submit(true);
}

void BM_VkTexturedDraw(benchmark::State& state) {
  gpu::VkBackend& b = *stage->backend;
  const gpu::DeviceState* textured = &stage->textured_state;
  // Uploads the four textures and makes their samplers ahead of the counts below, which then have
  // to stay the same through the loop.
  FullDraw(textured);
  const uint64_t made = b.pipelines.made_drawing();
  const size_t samplers = b.texture_cache.SamplersForTest().size();
  uint32_t uploads = 0;
  for (const auto& [key, texture] : b.texture_cache.TexturesForTest())
    uploads += texture.upload_count;
  int since_submit = 0;
  for (auto _ : state) {
    FullDraw(textured);
    if (++since_submit == kDrawsPerSubmit) {
      since_submit = 0;
      state.PauseTiming();
      b.Submit(true);
      FullDraw(textured);
      state.ResumeTiming();
    }
  }
  uint32_t uploads_after = 0;
  for (const auto& [key, texture] : b.texture_cache.TexturesForTest())
    uploads_after += texture.upload_count;
  // The cache must hold exactly the four textures and none may have been uploaded again; otherwise
  // the time would include texel conversion and copying.
  if (b.texture_cache.TexturesForTest().size() != gpu::kTextureStageCount ||
      uploads_after != uploads)
    state.SkipWithError("the textures were not kept");
  else if (b.pipelines.made_drawing() != made ||
           b.texture_cache.SamplersForTest().size() != samplers)
    state.SkipWithError("a pipeline or sampler was made in the loop");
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
    // The draw comes first because it fills what is read next. The descriptor set and offsets
    // belong to the current slot's work, so they are fetched again after each submit.
    FullDraw();
    pipeline = b.pipelines.DrawnForTest().begin()->second;
    set = b.slots[b.current_slot].set_cache.begin()->second;
    offsets[0] = static_cast<uint32_t>(b.draw_path.VertexConstantsOffset());
    offsets[1] = static_cast<uint32_t>(b.draw_path.DrawConstantsOffset());
  };
  handles();
  // The negative height turns the y axis upwards: clip y = 1 lands on row 0 and y = -1 on row 480.
  const VkViewport viewport{0, 480, 640, -480, 0, 1};
  const VkRect2D scissor{{0, 0}, {640, 480}};
  const float blend[4] = {0, 0, 0, 0};
  const VkDeviceSize vertex_bytes = stage->record.buffers[0].size;
  int since_submit = 0;
  for (auto _ : state) {
    VkCommandBuffer commands = b.FrameCommands();
    VkDeviceSize offset = 0;
    uint8_t* pointer = nullptr;
    // The vertex bytes are allocated and copied for each draw, so the baseline pays for the upload
    // as well as for the commands.
    b.UploadAlloc(vertex_bytes, 16, false, &offset, &pointer);
    std::memcpy(pointer, stage->record.buffers[0].data, vertex_bytes);
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // The two dynamic offsets are consumed in binding order: vertex constants, then draw
    // constants.
    vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, b.pipeline_layout, 0, 1,
                               &set, 2, offsets);
    vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    vk.vkCmdSetScissor(commands, 0, 1, &scissor);
    vk.vkCmdSetBlendConstants(commands, blend);
    vk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    // Taken from the current slot, whose upload buffer `offset` refers to.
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

// All four run on the one stage. Each opens with a full draw of its own and ends with a submit, so
// none depends on which ran before it.
BENCHMARK(BM_VkRepeatDraw);
BENCHMARK(BM_VkFullDraw);
BENCHMARK(BM_VkTexturedDraw);
BENCHMARK(BM_BareDrawRecording);

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  std::string error;
  if (!qv::SetUpStage(error)) {
    std::fprintf(stderr, "vulkan_draw_bench: no Vulkan stage (%s)\n", error.c_str());
    return 1;
  }
  const int status = qv::bench::RunWithBaselines(argc, argv,
                                                 {{"BM_VkRepeatDraw", "BM_BareDrawRecording"},
                                                  {"BM_VkFullDraw", "BM_BareDrawRecording"},
                                                  {"BM_VkTexturedDraw", "BM_BareDrawRecording"}});
  // The order matters: the backend goes while its window still exists, and the window while the X
  // server still runs.
  qv::stage->backend.reset();
  qv::app::SetMainWindow(nullptr);
  qv::platform::Windows().DestroyWindow(qv::stage->window);
  // Ends the X server.
  delete qv::stage;
  return status;
}
