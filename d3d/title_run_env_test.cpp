// A synthetic title booted end to end through the library's addresses: it creates the
// device, hooks the vertical blank, sets a viewport and a render state and clears, swaps
// three frames, resets to another mode and shuts the console down. The recording backend's calls
// are reported in the log, which the parent process reads; the same text is expected with the
// render thread on and off.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "boot/testing/mini_boot.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/library_data.h"
#include "gpu/core/frame_stats.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/guest.h"

namespace qv::d3d::title_run_env_test {
namespace {

using gpu::testing::Call;
using gpu::testing::Recording;
using gpu::testing::RecordingBackend;
using gpu::testing::Slot;

// The image covers the library's code and device data, as the game's does.
constexpr uint32_t kImageBase = 0x10000;
constexpr uint32_t kImageSize = 0x350000;
constexpr uint32_t kTitleEntry = 0x300000;     // cdecl void()
constexpr uint32_t kTitleCallback = 0x300010;  // cdecl void(VBlankData*)
constexpr uint32_t kThunkTable = 0x340000;     // HalInitiateShutdown, then 0
constexpr uint32_t kParameters = 0x341000;
constexpr uint32_t kCallbackRuns = 0x341100;
constexpr uint32_t kHalInitiateShutdown = 360;
const uint32_t kNoResumePoints[] = {0};

const dispatch::Image kTitle{
    {0x11000, 0x35E000, kImageBase, kImageSize, kTitleEntry, kThunkTable, {0x55555555, 0x66666666}},
    kNoResumePoints,
    false};

using CreateDevice =
    GuestFn<u32(u32, u32, u32, u32, Guest<PresentParameters>, u32), Convention::kStdcall>;
using Swap = GuestFn<u32(u32), Convention::kStdcall>;
using Reset = GuestFn<u32(Guest<PresentParameters>), Convention::kStdcall>;
using BlockUntilVerticalBlank = GuestFn<u32(), Convention::kStdcall>;
using SetViewport = GuestFn<u32(u32), Convention::kStdcall>;
using SetRenderState = GuestFn<u32(u32, u32), Convention::kStdcall>;
using Clear = GuestFn<u32(u32, u32, u32, u32, f32, u32), Convention::kStdcall>;
using FlushCommands = GuestFn<u32(), Convention::kStdcall>;
constexpr uint32_t kViewport = kParameters + 0x100;

std::shared_ptr<Recording> recording;
// What the record held at the clear, as the backend saw it.
std::string clear_text;

std::unique_ptr<gpu::Backend> MakeRecorder() {
  auto backend = std::make_unique<RecordingBackend>();
  recording = backend->recording();
  recording->SetHook(Slot::kClear, [](const Call&) {
    const gpu::DeviceState& state = *GetDeviceState();
    clear_text = "Clear " + std::to_string(state.viewport.width) + "x" +
                 std::to_string(state.viewport.height) +
                 " state 100 = " + std::to_string(state.render_states[100]);
  });
  return backend;
}

void TitleCallback(Env& g, u32 /*data*/) {
  g.Store<u32>(kCallbackRuns, g.Load<u32>(kCallbackRuns) + 1);
}

// The calls as two lines: what reached the GPU in order ("Clear ...", then "Present back"
// per frame when the picture was that frame's back buffer, "Flush"), and the frame calls
// made on the title's thread ("Start 640x480", then "CountFrame 1, FrameStart" per frame).
// With the render thread the two kinds interleave freely; each kind keeps its order.
std::string Describe(const std::vector<Call>& calls, const std::vector<u32>& back_buffers) {
  std::string drawn;
  std::string frames;
  size_t presents = 0;
  const auto add = [](std::string& text, const std::string& item) {
    if (!text.empty()) text += ", ";
    text += item;
  };
  for (const Call& c : calls) {
    switch (c.slot) {
      case Slot::kStart:
        add(frames, "Start " + std::to_string(c.args[0]) + "x" + std::to_string(c.args[1]));
        break;
      case Slot::kCountFrame:
        add(frames, "CountFrame " + std::to_string(c.args[0]));
        break;
      case Slot::kFrameStart:
        add(frames, "FrameStart");
        break;
      case Slot::kClear:
        add(drawn, clear_text);
        break;
      case Slot::kPresent:
        // By the pixels: the render thread presents a copy of the header.
        add(drawn, presents < back_buffers.size() && c.source.data == back_buffers[presents]
                       ? "Present back"
                       : "Present other");
        ++presents;
        break;
      case Slot::kFlush:
        add(drawn, "Flush");
        break;
      default:
        add(drawn, "slot " + std::to_string(static_cast<int>(c.slot)));
    }
  }
  return "drawn: " + drawn + "\ntitle: frames: " + frames;
}

void TitleMain(Env& g) {
  auto p = g[Guest<PresentParameters>{kParameters}];
  p.format() = 0x06;
  g.Call(CreateDevice{0x1F16C0}, 0, 1, 0, 0x40, Guest<PresentParameters>{kParameters}, 0);
  g[kLibrary].vblank_callback() = kTitleCallback;
  auto viewport = g[Guest<GuestViewport>{kViewport}];
  viewport.width() = 320;
  viewport.height() = 240;
  viewport.max_z() = 1.0f;
  g.Call(SetViewport{0x1F2E50}, kViewport);
  g.Call(SetRenderState{0x1F8600}, 100, 7);
  g.Call(Clear{0x1F5480}, 0, 0, 3, 0xFF000000, 1.0f, 0);

  std::vector<u32> back_buffers;
  for (int frame = 0; frame < 3; ++frame) {
    back_buffers.push_back(g[Guest<SurfaceHeader>{colorBuffers[1]}].data());
    g.Call(Swap{0x1F4EE0}, 0);
  }
  for (int i = 0; i < 100 && g.Load<u32>(kCallbackRuns) == 0; ++i) {
    g.Call(BlockUntilVerticalBlank{0x1F1DB0});
  }

  p.width() = 800;
  p.height() = 600;
  g.Call(Reset{0x1F2680}, Guest<PresentParameters>{kParameters});

  // Everything recorded so far reaches the backend before the calls are read.
  g.Call(FlushCommands{0x1FCC70});
  log::Write(log::Severity::kAlways, "title: %s",
             Describe(recording->Calls(), back_buffers).c_str());
  if (g.Load<u32>(kCallbackRuns) != 0)
    log::Write(log::Severity::kAlways, "title: the vertical-blank callback ran");
  const SurfaceHeader back = g[Guest<SurfaceHeader>{colorBuffers[1]}];
  log::Write(log::Severity::kAlways, "title: back buffer %ux%u after the reset",
             (back.size() & 0xFFF) + 1, ((back.size() >> 12) & 0xFFF) + 1);
  log::Write(log::Severity::kAlways, "title: %zu frame times", gpu::FrameTimes().size());
  g.Call(GuestFn<void(), Convention::kStdcall>{g.Load<u32>(kThunkTable)});
}

const dispatch::RegisterRows kRows{
    QV_ROW(kTitleEntry, Cdecl, TitleMain),
    QV_ROW(kTitleCallback, Cdecl, TitleCallback),
};

void WriteTitle(uint8_t* mem) {
  Store<uint32_t>(mem, kThunkTable, 0x80000000u | kHalInitiateShutdown);
  Store<uint32_t>(mem, kThunkTable + 4, 0);
}

[[noreturn]] void BootTitle() {
  log::SetLevel(1);
  setenv("XBE_VULKAN_PROBE", "1", 1);
  gpu::InstallD3D12Factory(&MakeRecorder);
  gpu::InstallVkProbe([] { log::Write(log::Severity::kAlways, "title: Vulkan probe ran"); });
  if (!qv::testing::MiniBoot(kTitle, WriteTitle, 0x10000, 0)) std::_Exit(3);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(TitleRun, CreatesSwapsThreeFramesResetsAndExits) {
  EXPECT_EXIT(BootTitle(), ::testing::ExitedWithCode(0),
              "title: Vulkan probe ran\n"
              ".*d3d: Reset 800x600 format 6 interval 0: another mode, device rebuilt\n"
              ".*title: drawn: Clear 320x240 state 100 = 7, "
              "Present back, Present back, Present back, Flush\n"
              "title: frames: Start 640x480, CountFrame 1, FrameStart, "
              "CountFrame 1, FrameStart, CountFrame 1, FrameStart\n"
              ".*title: the vertical-blank callback ran\n"
              ".*title: back buffer 800x600 after the reset\n"
              ".*title: 2 frame times\n"
              ".*Exit \\(0\\)\n");
}

}  // namespace
}  // namespace qv::d3d::title_run_env_test
