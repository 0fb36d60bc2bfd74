// The engine's scene (engine/testing/engine_scene.h: the engine booted with no module faked,
// its world, models, dictionary and font written and read back by its own writers and
// readers) on lavapipe, v-sync off: a frame of the engine's own work through the Direct3D
// replacements into the Vulkan backend, against the same frame recorded straight through
// the replacements from a capture of the engine's calls into them. The replay puts back
// each call's guest stack and the vertices and indices its user-pointer draws read, so the
// ratio is what the engine's work adds to a frame.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/vulkan_guest.h"
#include "base/settings/settings.h"
#include "bench/baseline_reporter.h"
#include "engine/testing/engine_scene.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "platform/testing/heap.h"
#include "runtime/dispatch_rows.h"

namespace qv {
namespace {

constexpr uint32_t kFrames = 3;  // the camera's and the morph's cycle

// One call of the engine into a replacement: where it went, the registers and the guest
// stack from its esp up to the idle thread's, and the bytes its user-pointer draw reads.
struct CapturedCall {
  uint32_t target = 0;
  X86Context registers{};
  std::vector<uint8_t> stack;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> data;
};

class SceneStage final : public testing::EngineScene {
 public:
  void TestBody() override {}

  bool Start() {
    settings::Get().display_vsync = false;
    gpu::testing::SetUpVkStage({}, server_, window_, data_);
    if (HasFailure()) return false;
    SetUp();
    if (HasFailure()) return false;
    BuildScene();
    return !HasFailure();
  }
  void Stop() {
    DestroyScene();
    TearDown();
    gpu::InstallVulkanBackend({});
    gpu::testing::TearDownVkStage(window_, data_);
  }

  // The fixture's calls leave their arguments on the guest stack, as a test may look at
  // them: taken back after each frame.
  void Frame(uint32_t f) {
    const uint32_t esp = ctx.esp;
    DrawSceneFrame(f);
    ctx.esp = esp;
  }

  // Frame f drawn by the engine with every call into a replacement (the Direct3D rows and
  // the console library's entries bound to them) recorded on the way through.
  void CaptureFrame(uint32_t f) {
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      if (std::string_view(row.name).starts_with("d3d::hle_"))
        originals_[row.address] = row.function;
    }
    // The library's entries as the fixture bound them, over any row at their addresses.
    for (const LibraryEntry& e : LibraryTable()) originals_[SymbolNamed(e.name)] = e.function;
    indexed_up_ = SymbolNamed("game::SdkDeviceDrawIndexedVerticesUP");
    vertices_up_ = SymbolNamed("game::SdkDeviceDrawVerticesUP");
    {
      FakeBatch batch(*this);
      for (const auto& [target, original] : originals_) InstallFakeOver(target, &Capture);
    }
    calls_.clear();
    // The engine's frames lie below the idle esp; what is above belongs to the thread.
    idle_esp_ = ctx.esp;
    capturing_ = true;
    Frame(f);
    capturing_ = false;
  }
  // The captured frame's calls again, each on its own stack and data. The data's bytes are
  // put back afterwards: the engine may have given their blocks back to its pools, whose
  // free lists they now hold.
  void Replay() {
    const X86Context saved = ctx;
    std::vector<uint8_t> held;
    for (const CapturedCall& c : calls_) {
      std::memcpy(mem + c.registers.esp, c.stack.data(), c.stack.size());
      held.clear();
      for (const auto& [at, bytes] : c.data) {
        held.insert(held.end(), mem + at, mem + at + bytes.size());
        std::memcpy(mem + at, bytes.data(), bytes.size());
      }
      ctx = c.registers;
      originals_[c.target](ctx, mem);
      size_t offset = 0;
      for (const auto& [at, bytes] : c.data) {
        std::memcpy(mem + at, held.data() + offset, bytes.size());
        offset += bytes.size();
      }
    }
    ctx = saved;
  }
  size_t CapturedCalls() const { return calls_.size(); }

 protected:
  void InstallBackend() override {
    gpu::VkShellServices services;
    services.guest = app::VulkanGuestServices();
    gpu::InstallVulkanBackend(services);
  }

 private:
  static uint32_t Argument(const X86Context& ctx, const uint8_t* mem, uint32_t i) {
    return Load<uint32_t>(mem, ctx.esp + 4 + 4 * i);
  }
  static void Keep(CapturedCall& c, const uint8_t* mem, uint32_t at, uint32_t size) {
    c.data.emplace_back(at, std::vector<uint8_t>(mem + at, mem + at + size));
  }
  static void Capture(X86Context& ctx, uint8_t* mem) {
    const uint32_t target = ctx.last_target;
    if (capturing_ && depth_ == 0) {
      CapturedCall c{target, ctx, {mem + ctx.esp, mem + idle_esp_}, {}};
      if (target == indexed_up_) {
        // (primitive, index count, indices, vertices, stride)
        const uint32_t count = Argument(ctx, mem, 1), indices = Argument(ctx, mem, 2);
        uint32_t last = 0;
        for (uint32_t i = 0; i < count; ++i) {
          last = std::max<uint32_t>(last, Load<uint16_t>(mem, indices + 2 * i));
        }
        Keep(c, mem, indices, 2 * count);
        Keep(c, mem, Argument(ctx, mem, 3), (last + 1) * Argument(ctx, mem, 4));
      } else if (target == vertices_up_) {
        // (primitive, vertex count, vertices, stride)
        Keep(c, mem, Argument(ctx, mem, 2), Argument(ctx, mem, 1) * Argument(ctx, mem, 3));
      }
      calls_.push_back(std::move(c));
    }
    ++depth_;
    originals_[target](ctx, mem);
    --depth_;
  }

  platform::testing::XvfbServer server_;
  platform::Window* window_ = nullptr;
  std::filesystem::path data_;
  static inline std::unordered_map<uint32_t, HostFunction> originals_;
  static inline std::vector<CapturedCall> calls_;
  static inline bool capturing_ = false;
  static inline int depth_ = 0;
  static inline uint32_t indexed_up_ = 0, vertices_up_ = 0, idle_esp_ = 0;
};

SceneStage* stage = nullptr;

void BM_EngineSceneFrame(benchmark::State& state) {
  uint32_t f = 0;
  for (auto _ : state) stage->Frame(f++ % kFrames);
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_EngineSceneReplayedCalls(benchmark::State& state) {
  for (auto _ : state) stage->Replay();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["calls"] = static_cast<double>(stage->CapturedCalls());
}

BENCHMARK(BM_EngineSceneFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineSceneReplayedCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  // Lavapipe allocates every command it records and frees them all at the next submit.
  qv::platform::testing::KeepHeapGrown();
  setenv("VK_ICD_FILENAMES", QV_LAVAPIPE_ICD, 1);
  unsetenv("XBE_VK_VALIDATE");
  setenv("XBE_RENDER_THREAD", "0", 1);
  qv::stage = new qv::SceneStage();
  if (!qv::stage->Start()) {
    std::fprintf(stderr, "engine_scene_bench: the scene did not start\n");
    delete qv::stage;  // ends the X server
    return 1;
  }
  // A frame as the engine draws it over and over: after the scene's instancing and a turn of
  // the device layer's ring of vertex buffers.
  for (uint32_t f = 0; f < 2 * qv::kFrames; ++f) qv::stage->Frame(f % qv::kFrames);
  qv::stage->CaptureFrame(0);
  if (qv::stage->CapturedCalls() == 0 || qv::SceneStage::HasFailure()) {
    std::fprintf(stderr, "engine_scene_bench: no calls captured\n");
    delete qv::stage;
    return 1;
  }
  qv::bench::RunWithBaselines(
      argc, argv, {{"BM_EngineSceneFrame/real_time", "BM_EngineSceneReplayedCalls/real_time"}});
  qv::stage->Stop();
  delete qv::stage;
  return 0;
}
