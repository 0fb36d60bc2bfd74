#pragma once
// A frame of an engine fixture's scene on lavapipe, v-sync off, against the same frame recorded
// straight through the Direct3D replacements from a capture of the scene's calls into them. The
// replay puts back each call's guest stack and the vertices and indices its user-pointer draws
// read, so the ratio of the two is what the scene's own work adds to a frame. The benchmarks of
// the engine's scene and of the game's level share it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/vulkan_guest.h"
#include "base/settings/settings.h"
#include "bench/baseline_reporter.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "platform/testing/heap.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest_view.h"

namespace qv::bench {

// What a benchmark's main drives: the stage started, its frames, one captured and replayed.
class FrameStage {
 public:
  virtual ~FrameStage() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual void Frame(uint32_t f) = 0;
  virtual void CaptureFrame(uint32_t f) = 0;
  virtual void Replay() = 0;
  virtual size_t CapturedCalls() const = 0;
  virtual bool Failed() const = 0;
};

// One call of the scene into a replacement: where it went, the registers and the guest stack
// from its esp up to the idle thread's, and the bytes its user-pointer draw reads.
struct CapturedCall {
  uint32_t target = 0;
  X86Context registers{};
  std::vector<uint8_t> stack;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> data;
};

// Scene is an engine fixture (engine/testing/engine_scene.h or one above it); BuildStage makes
// what the frames draw, DrawFrame draws frame f, DestroyStage gives it back (nothing unless a
// stage says so).
template <class Scene>
class ReplayedStage : public Scene, public FrameStage {
 public:
  void TestBody() override {}

  bool Start() override {
    settings::Get().display_vsync = false;
    gpu::testing::SetUpVkStage({}, server_, window_, data_);
    if (Scene::HasFailure()) return false;
    this->SetUp();
    if (Scene::HasFailure()) return false;
    BuildStage();
    return !Scene::HasFailure();
  }
  void Stop() override {
    DestroyStage();
    this->TearDown();
    gpu::InstallVulkanBackend({});
    gpu::testing::TearDownVkStage(window_, data_);
  }
  bool Failed() const override { return Scene::HasFailure(); }

  // The fixture's calls leave their arguments on the guest stack, as a test may look at them:
  // taken back after each frame.
  void Frame(uint32_t f) override {
    const uint32_t esp = this->ctx.esp;
    DrawFrame(f);
    this->ctx.esp = esp;
  }

  // Frame f drawn with every call into a replacement (the Direct3D rows and the console
  // library's entries bound to them) recorded on the way through.
  void CaptureFrame(uint32_t f) override {
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      if (std::string_view(row.name).starts_with("d3d::hle_"))
        originals_[row.address] = row.function;
    }
    // The library's entries as the fixture bound them, over any row at their addresses.
    for (const auto& e : Scene::LibraryTable()) originals_[Scene::SymbolNamed(e.name)] = e.function;
    indexed_up_ = Scene::SymbolNamed("game::SdkDeviceDrawIndexedVerticesUP");
    vertices_up_ = Scene::SymbolNamed("game::SdkDeviceDrawVerticesUP");
    {
      typename Scene::FakeBatch batch(*this);
      // Capture goes on into what it covers, so it has that function's shape, whatever it is.
      for (const auto& [target, original] : originals_)
        this->InstallUncheckedFakeOver(target, &Capture);
    }
    calls_.clear();
    // The scene's frames lie below the idle esp; what is above belongs to the thread.
    idle_esp_ = this->ctx.esp;
    capturing_ = true;
    Frame(f);
    capturing_ = false;
  }
  // The captured frame's calls again, each on its own stack and data. The data's bytes are put
  // back afterwards: the scene may have given their blocks back to its pools, whose free lists
  // they now hold.
  void Replay() override {
    X86Context& context = this->ctx;
    uint8_t* const guest = this->mem;
    const X86Context saved = context;
    std::vector<uint8_t> held;
    for (const CapturedCall& c : calls_) {
      std::memcpy(guest + c.registers.esp, c.stack.data(), c.stack.size());
      held.clear();
      for (const auto& [at, bytes] : c.data) {
        held.insert(held.end(), guest + at, guest + at + bytes.size());
        std::memcpy(guest + at, bytes.data(), bytes.size());
      }
      context = c.registers;
      originals_[c.target](context, guest);
      size_t offset = 0;
      for (const auto& [at, bytes] : c.data) {
        std::memcpy(guest + at, held.data() + offset, bytes.size());
        offset += bytes.size();
      }
    }
    context = saved;
  }
  size_t CapturedCalls() const override { return calls_.size(); }

 protected:
  virtual void BuildStage() = 0;
  virtual void DrawFrame(uint32_t f) = 0;
  virtual void DestroyStage() {}

  void InstallBackend() override {
    gpu::VkShellServices services;
    services.guest = app::VulkanGuestServices();
    gpu::InstallVulkanBackend(services);
  }

 private:
  static uint32_t Argument(const X86Context& ctx, const uint8_t* mem, uint32_t i) {
    return qv::Load<uint32_t>(mem, ctx.esp + 4 + 4 * i);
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
          last = std::max<uint32_t>(last, qv::Load<uint16_t>(mem, indices + 2 * i));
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

// The main of such a benchmark: `name`'s stage started, `warm_up` frames of a cycle of `cycle`
// drawn (a frame as the scene draws it over and over), frame 0 captured, then
// BM_<name>Frame, the cycle's frames, against BM_<name>ReplayedCalls, the capture replayed;
// both give their frames a second. `program` names the benchmark in its messages.
inline int RunReplayedFrame(int argc, char** argv, const char* program, const std::string& name,
                            FrameStage* stage, uint32_t cycle, uint32_t warm_up) {
  // Lavapipe allocates every command it records and frees them all at the next submit.
  platform::testing::KeepHeapGrown();
  setenv("VK_ICD_FILENAMES", QV_LAVAPIPE_ICD, 1);
  unsetenv("XBE_VK_VALIDATE");
  setenv("XBE_RENDER_THREAD", "0", 1);
  if (!stage->Start()) {
    std::fprintf(stderr, "%s: the scene did not start\n", program);
    delete stage;  // ends the X server
    return 1;
  }
  for (uint32_t f = 0; f < warm_up; ++f) stage->Frame(f % cycle);
  stage->CaptureFrame(0);
  if (stage->CapturedCalls() == 0 || stage->Failed()) {
    std::fprintf(stderr, "%s: no calls captured\n", program);
    delete stage;
    return 1;
  }
  const std::string frame = "BM_" + name + "Frame", replayed = "BM_" + name + "ReplayedCalls";
  benchmark::RegisterBenchmark(frame.c_str(),
                               [stage, cycle](benchmark::State& state) {
                                 uint32_t f = 0;
                                 for (auto _ : state) stage->Frame(f++ % cycle);
                                 state.counters["frames_per_second"] =
                                     benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
                               })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(
      replayed.c_str(),
      [stage](benchmark::State& state) {
        for (auto _ : state) stage->Replay();
        state.counters["frames_per_second"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["calls"] = static_cast<double>(stage->CapturedCalls());
      })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  const int status =
      RunWithBaselines(argc, argv, {{frame + "/real_time", replayed + "/real_time"}});
  stage->Stop();
  delete stage;
  return status;
}

}  // namespace qv::bench
