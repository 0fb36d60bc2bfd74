/*
 * Calls the swap and the small buffer entries through their replacement rows and checks guest
 * memory, the calls a recording backend noted and the order in which the hooks ran. Buffers sets
 * up the colour buffers and the render target without creating a device, InstallBackend adds the
 * recorder, and CallRow runs an entry. The hook lambdas capture nothing, so what they see and how
 * they behave goes through globals of this file, which SetUp resets before a test.
 */
#include "d3d/swap.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/hooks/swap.h"
#include "base/hooks/title_exit.h"
#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/library_data.h"
#include "d3d/surface_trace.h"
#include "d3d/testing/device_fixture.h"
#include "d3d/testing/library_words.h"
#include "d3d/vertical_blank.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/allocators.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::d3d::swap_test {
namespace {

using namespace testing::words;

using gpu::testing::Call;
using gpu::testing::Recording;
using gpu::testing::RecordingBackend;
using gpu::testing::Slot;

// The addresses under which swap.cpp registers its rows; CallRow and RowAt look an entry up by
// them, so both lists must change together.
constexpr uint32_t kSwap = 0x1F4EE0;
constexpr uint32_t kGetBackBuffer = 0x1F2730;
constexpr uint32_t kGetRenderTarget = 0x1F2E10;
constexpr uint32_t kGetDepthStencilSurface = 0x1F2E30;
constexpr uint32_t kSetGammaRamp = 0x1F1800;
constexpr uint32_t kPersistDisplay = 0x1F3EC0;

// What the hooks saw, in order.
std::vector<std::string> events;
bool handover_pending = false;
bool game_should_pause = false;
bool menu_throws = false;
// The values the blocking wait hands to waitHook: 0 as the wait begins and 1 as it ends.
std::vector<int> wait_hook_calls;
struct SavedDisplay {
  uint32_t common, format, size, byte_count;
  std::vector<uint8_t> pixels;
};
std::vector<SavedDisplay> saved;

// The two redraw hooks call back at once, while the swap still holds the device lock, so their
// presents land in the recording between the swap's own present and the pacing.
const hooks::SwapHooks kTestHooks = {
    .close_splash = [] { events.push_back("splash"); },
    .handover_pending = [] { return handover_pending; },
    .relaunch_handover = [] { events.push_back("handover"); },
    .pace_frame = [] { events.push_back("pace"); },
    .game_should_pause = [] { return game_should_pause; },
    .menu_frame =
        [](hooks::Redraw redraw) {
          events.push_back("menu");
          redraw();
          if (menu_throws) throw std::runtime_error("resume elsewhere");
        },
    .online_frame =
        [](hooks::Redraw redraw) {
          events.push_back("online");
          redraw();
        },
    .save_display =
        [](uint32_t common, uint32_t format, uint32_t size, const uint8_t* pixels,
           uint32_t byte_count) {
          saved.push_back({common, format, size, byte_count, {pixels, pixels + byte_count}});
        },
};

class SwapTest : public testing::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    memory::InitRegions();
    ResetDeviceCreationForTest();
    ResetSwapForTest();
    ResetVBlankForTest();
    events.clear();
    handover_pending = false;
    game_should_pause = false;
    menu_throws = false;
    wait_hook_calls.clear();
    saved.clear();
    hooks::SetSwapHooks(kTestHooks);
    kernel::waitHook.store([](int running) { wait_hook_calls.push_back(running); });
  }
  void TearDown() override {
    kernel::waitHook.store(nullptr);
    hooks::SetSwapHooks(hooks::SwapHooks{
        [] {}, [] { return false; }, [] {}, [] {}, [] { return false; }, [](hooks::Redraw) {},
        [](hooks::Redraw) {}, [](uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t) {}});
    kernel::SetLockstepModeForTest(false);
    ResetDeviceCreationForTest();
    DeviceFixture::TearDown();
  }

  // The recording is shared with the backend and has to be fetched before the move; the test can
  // read it though CurrentBackend owns the backend from then on.
  std::shared_ptr<Recording> InstallBackend() {
    auto backend = std::make_unique<RecordingBackend>();
    std::shared_ptr<Recording> recording = backend->recording();
    CurrentBackend() = std::move(backend);
    return recording;
  }

  // A surface header of 64 x 4 pixels (pitch 256) whose data word is `data`.
  uint32_t Surface(uint32_t data) {
    const uint32_t header = Allocate(24);
    auto h = env()[Guest<SurfaceHeader>{header}];
    h.common() = 0xD0001;
    h.data() = data;
    h.format() = 0x1E10021;
    // Each field holds its value less one: width 64 in the low 12 bits, 4 rows in the next 12, and
    // the pitch in units of 64 bytes on top, (3 + 1) * 64 = 256. PersistDisplay gets 4 * 256 =
    // 1024 bytes from it.
    h.size() = 63 | 3 << 12 | 3 << 24;
    return header;
  }
  // Writes the state the swap works on directly, with unused places at 0. The render target starts
  // as buffer 1, the one the frame draws into, which is the condition for it to follow a turn of
  // title-owned buffers.
  void Buffers(std::initializer_list<uint32_t> headers, bool title_owned) {
    colorBuffers = {};
    colorBufferCount = 0;
    for (uint32_t h : headers) colorBuffers[colorBufferCount++] = h;
    titleOwnsBuffers = title_owned;
    Store<uint32_t>(mem, kRenderTargetWord, colorBuffers[1]);
  }

  uint32_t Swap() { return CallRow(kSwap, {0}).eax; }  // esp checked: 8
  uint32_t Word(uint32_t address) { return Load<uint32_t>(mem, address); }
  uint32_t Data(uint32_t header) { return env()[Guest<SurfaceHeader>{header}].data(); }
  uint32_t Common(uint32_t header) { return env()[Guest<SurfaceHeader>{header}].common(); }
};

// The order of the headers changes, {a, b} to {b, a}, while their data words stay. The render
// target was b, the old buffer 1, and therefore moves to a.
TEST_F(SwapTest, TitleOwnedBuffersRotateAndTheRenderTargetFollows) {
  const uint32_t a = Surface(0x100000), b = Surface(0x200000);
  Buffers({a, b}, true);

  EXPECT_EQ(Swap(), 1u);
  EXPECT_EQ(colorBuffers[0], b);
  EXPECT_EQ(colorBuffers[1], a);
  EXPECT_EQ(Word(kRenderTargetWord), a);
  EXPECT_EQ(Word(kLastFrontBufferWord), b);
  EXPECT_EQ(Word(kNextBackBufferWord), a);
  EXPECT_EQ(GetDeviceState()->color_target.surface, a);
  EXPECT_EQ(GetDeviceState()->color_target.data, 0x100000u);
  EXPECT_EQ(Word(kSwapCountWord), 1u);

  // A render target the game set elsewhere stays where it is.
  const uint32_t other = Surface(0x300000);
  Store<uint32_t>(mem, kRenderTargetWord, other);
  EXPECT_EQ(Swap(), 2u);
  EXPECT_EQ(colorBuffers[0], a);
  EXPECT_EQ(Word(kRenderTargetWord), other);
  EXPECT_EQ(GetDeviceState()->color_target.surface, other);
}

// The headers stay in place; their data and lock words move one place on, and the last one's go to
// the front, so 1, 2, 3 becomes 3, 1, 2. The lock word 7 set on c must arrive at a together with
// its data.
TEST_F(SwapTest, RuntimeOwnedBuffersKeepTheirPlacesAndThePixelsMove) {
  const uint32_t a = Surface(0x100000), b = Surface(0x200000), c = Surface(0x300000);
  env()[Guest<SurfaceHeader>{c}].lock() = 7;
  Buffers({a, b, c}, false);

  Swap();
  EXPECT_EQ(colorBuffers[0], a);
  EXPECT_EQ(colorBuffers[1], b);
  EXPECT_EQ(colorBuffers[2], c);
  EXPECT_EQ(Data(a), 0x300000u);
  EXPECT_EQ(Data(b), 0x100000u);
  EXPECT_EQ(Data(c), 0x200000u);
  EXPECT_EQ(uint32_t{env()[Guest<SurfaceHeader>{a}].lock()}, 7u);
  EXPECT_EQ(GetDeviceState()->color_target.data, 0x100000u);
}

// One zero among the counted buffers is enough to stop the turn. The swap itself still goes
// through, also with no buffers at all, and the count it returns keeps rising.
TEST_F(SwapTest, NothingTurnsWhileABufferIsMissing) {
  const uint32_t a = Surface(0x100000);
  Buffers({a, 0}, true);
  EXPECT_EQ(Swap(), 1u);
  EXPECT_EQ(colorBuffers[0], a);
  EXPECT_EQ(colorBuffers[1], 0u);

  Buffers({}, false);
  EXPECT_EQ(Swap(), 2u);
}

TEST_F(SwapTest, PresentsTheBackBufferThenRedrawsItForOnlineAndMenu) {
  auto recording = InstallBackend();
  const uint32_t a = Surface(0x100000), b = Surface(0x200000);
  Buffers({a, b}, true);

  Swap();
  std::vector<Call> calls = recording->Calls();
  // Count and present for the game's frame, the same pair for the online redraw, and the frame
  // start from the pacing. The argument of the count is 1 for a game frame and 0 for a redraw.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].slot, Slot::kCountFrame);
  EXPECT_EQ(calls[0].args, std::vector<uint32_t>{1});
  EXPECT_EQ(calls[1].slot, Slot::kPresent);
  EXPECT_EQ(calls[1].source.surface, b);
  EXPECT_EQ(calls[1].source.data, 0x200000u);
  EXPECT_EQ(calls[2].slot, Slot::kCountFrame);  // the online step's redraw
  EXPECT_EQ(calls[2].args, std::vector<uint32_t>{0});
  EXPECT_EQ(calls[3].source.surface, b);
  EXPECT_EQ(calls[4].slot, Slot::kFrameStart);  // the pacing, after the lock
  EXPECT_EQ(events, (std::vector<std::string>{"splash", "online", "pace"}));

  // Paused: the menu runs too and redraws what was just presented.
  recording->Clear();
  events.clear();
  game_should_pause = true;
  // The first swap turned the buffers, so a is now shown. The menu adds a second redraw pair,
  // hence seven calls, and it still draws a because the turn comes after the hooks.
  Swap();
  EXPECT_EQ(events, (std::vector<std::string>{"splash", "online", "menu", "pace"}));
  calls = recording->Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[1].source.surface, a);
  EXPECT_EQ(calls[4].slot, Slot::kCountFrame);
  EXPECT_EQ(calls[4].args, std::vector<uint32_t>{0});
  EXPECT_EQ(calls[5].source.surface, a);
  EXPECT_EQ(calls[6].slot, Slot::kFrameStart);
}

TEST_F(SwapTest, WithoutABackendTheSwapStillCountsTurnsAndPaces) {
  const uint32_t a = Surface(0x100000), b = Surface(0x200000);
  Buffers({a, b}, true);
  game_should_pause = true;
  EXPECT_EQ(Swap(), 1u);
  EXPECT_EQ(colorBuffers[1], a);
  EXPECT_EQ(Swap(), 2u);
  EXPECT_EQ(colorBuffers[1], b);
  EXPECT_EQ(events, (std::vector<std::string>{"splash", "online", "pace", "splash", "online",
                                              "pace"}));  // no menu without a backend
  EXPECT_EQ(presentCount.load(), 2u);
}

TEST_F(SwapTest, EachGameFrameAdvancesTheFixedClockOnceAndARedrawDoesNot) {
  auto recording = InstallBackend();
  const uint32_t a = Surface(0x100000), b = Surface(0x200000);
  Buffers({a, b}, true);
  game_should_pause = true;  // the menu redraws the picture after each swap
  // The frame count belongs to the whole process and is not reset here, so the test compares the
  // difference.
  const uint64_t before = kernel::FixedClockFrameCount().load();
  Swap();
  Swap();
  EXPECT_EQ(events, (std::vector<std::string>{"splash", "online", "menu", "pace", "splash",
                                              "online", "menu", "pace"}));
  EXPECT_EQ(kernel::FixedClockFrameCount().load(), before + 2);
}

TEST_F(SwapTest, WithTheSurfaceTraceOnTheSwapNamesTheBackBufferAsTheScreen) {
  const app::testing::LogCapture log;
  // The trace is not part of this fixture's SetUp, so lines and surfaces from earlier tests are
  // dropped here.
  ResetSurfaceTraceForTest();
  const uint32_t a = Surface(0x100000), b = Surface(0x200000);
  Buffers({a, b}, true);
  app::SurfaceTraceUntil.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count() +
                               20000);
  gpu::DeviceState drawn;
  drawn.color_target = {b, 0x200000, 0, 0};  // the screen: left out of the clears
  TraceClear(drawn);
  drawn.color_target = {0x5000, 0x300000, 0, 0};
  TraceClear(drawn);
  // The trace line is written before the buffers turn, so the screen is b's data, 0x00200000, seen
  // as 80200000. The clears must come before the swap that reports them.
  Swap();
  Swap();  // nothing gathered: no line
  app::SurfaceTraceUntil.store(0);
  EXPECT_TRUE(
      log.Has("trace: frame 1: screen 80200000 0 draws | into targets: - | clears: "
              "80300000 x1 | copies: - | locks: -\n"))
      << log.Text();
  EXPECT_EQ(log.Count("trace: frame"), 1u);
}

// The check reads presentCount before the swap raises it: the three swaps see 0, 1 and 2, and the
// third hands over.
TEST_F(SwapTest, TheHandOverWaitsForTwoShownFramesAndFollowsAFlush) {
  auto recording = InstallBackend();
  Buffers({Surface(0x100000), Surface(0x200000)}, true);
  handover_pending = true;
  Swap();
  Swap();
  EXPECT_EQ(std::count(events.begin(), events.end(), "handover"), 0);
  recording->Clear();
  Swap();
  EXPECT_EQ(events[events.size() - 3], "handover");
  EXPECT_EQ(recording->Slots().front(), Slot::kFlush);
}

TEST_F(SwapTest, APendingRampIsTakenOnlyOnASwapOfItsParity) {
  auto recording = InstallBackend();
  Buffers({Surface(0x100000), Surface(0x200000)}, true);
  std::vector<uint8_t> odd(768);
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<uint8_t>(i * 7);
  // The ramp for odd swaps lies 0x300 = 768 bytes after the even one, and its pending word 4 bytes
  // after the other.
  std::memcpy(mem + kGammaRamps + 0x300, odd.data(), odd.size());
  Store<uint32_t>(mem, kGammaPending + 4, 1);

  Swap();  // swap count 0 before: even
  EXPECT_EQ(Word(kGammaPending + 4), 1u);
  recording->Clear();
  // The swap count is 1 as this swap begins, so parity 1 is looked at. The pending word is
  // cleared, so the ramp is taken once, and the backend gets it before the frame is counted and
  // presented.
  Swap();  // odd
  EXPECT_EQ(Word(kGammaPending + 4), 0u);
  const std::vector<Call> calls = recording->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].slot, Slot::kSetGammaRamp);
  EXPECT_EQ(calls[0].gamma_ramp, odd);
}

TEST_F(SwapTest, ClearsTheSavedDisplayAndMakesTheCallerTheFrameThread) {
  Buffers({Surface(0x100000), Surface(0x200000)}, true);
  hooks::SetSavedDisplayAddress(0x123000);
  Swap();
  EXPECT_EQ(hooks::SavedDisplayAddress(), 0u);

  perf::WaitStats frame, others;
  std::string slowest;
  double slowest_ms = 0;
  // Empties the figures gathered so far, so the next reading holds just the 1234 ns. They count as
  // the frame's because the swap ran on this thread and marked it.
  perf::TakeStats(frame, others, slowest, slowest_ms);
  perf::NoteWait(1234);
  perf::TakeStats(frame, others, slowest, slowest_ms);
  EXPECT_EQ(frame.wait_ns, 1234u);
  EXPECT_EQ(others.wait_ns, 0u);
}

TEST_F(SwapTest, AnExceptionFromTheMenuStillUndoesLockDepthPacingAndTheWait) {
  InstallBackend();
  Buffers({Surface(0x100000), Surface(0x200000)}, true);
  game_should_pause = true;
  menu_throws = true;
  EXPECT_THROW(Swap(), std::runtime_error);
  EXPECT_EQ(kernel::Locals().d3d_depth, 0);
  EXPECT_EQ(events.back(), "pace");
  EXPECT_EQ(wait_hook_calls, (std::vector<int>{0, 1}));
  bool free = false;
  // Asked from another thread, because a thread still holding the lock could take a recursive
  // mutex again, and trying a plain one twice is undefined.
  std::thread([&] {
    free = GetDeviceMutex().try_lock();
    if (free) GetDeviceMutex().unlock();
  }).join();
  EXPECT_TRUE(free);
}

TEST_F(SwapTest, GettersAddAReferenceAndClampTheIndex) {
  const uint32_t front = Surface(0x100000), back = Surface(0x200000);
  Buffers({front, back}, false);
  struct Case {
    int32_t index;
    uint32_t surface;
  };
  // A negative index gives the front buffer. Otherwise 1 is added and the result held to the last
  // buffer: 0 gives 1, and 5 gives 6 and then 1. INT32_MAX + 1 fits in 64 bits but would overflow
  // in 32.
  for (const Case& c : {Case{-1, front}, Case{0, back}, Case{5, back}, Case{INT32_MAX, back}}) {
    SCOPED_TRACE(c.index);
    const uint32_t before = Common(c.surface);
    EXPECT_EQ(CallRow(kGetBackBuffer, {static_cast<uint32_t>(c.index)}).eax, c.surface);
    EXPECT_EQ(Common(c.surface), before + 1);
  }

  const uint32_t depth = Surface(0x400000);
  Store<uint32_t>(mem, kDepthWord, depth);
  EXPECT_EQ(CallRow(kGetRenderTarget, {}).eax, back);
  EXPECT_EQ(CallRow(kGetDepthStencilSurface, {}).eax, depth);
  EXPECT_EQ(Common(depth), 0xD0002u);

  // Before any device, and with no surface, the answer is 0 and nothing is written.
  Buffers({}, false);
  Store<uint32_t>(mem, kDepthWord, 0);
  // A buffer count of 0 must answer before the clamp, whose upper limit is the count less one.
  EXPECT_EQ(CallRow(kGetBackBuffer, {0}).eax, 0u);
  EXPECT_EQ(CallRow(kGetBackBuffer, {static_cast<uint32_t>(-1)}).eax, 0u);
  EXPECT_EQ(CallRow(kGetRenderTarget, {}).eax, 0u);
  EXPECT_EQ(CallRow(kGetDepthStencilSurface, {}).eax, 0u);
}

// The entry acts at once: it reads 768 bytes from guest memory and makes a single backend call,
// with no swap and no pending word.
TEST_F(SwapTest, SetGammaRampHandsTheBackendACopy) {
  auto recording = InstallBackend();
  std::vector<uint8_t> ramp(768);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(255 - i);
  EXPECT_EQ(CallRow(kSetGammaRamp, {0, PlantBytes(ramp.data(), 768)}).eax, 0u);
  const std::vector<Call> calls = recording->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].gamma_ramp, ramp);
}

TEST_F(SwapTest, PersistDisplayReadsBackOutsideLockstepAndSavesTheFrontBuffer) {
  app::testing::LogCapture log(1);
  auto recording = InstallBackend();
  const uint32_t pixels = memory::AllocateContiguous(mem, 1024, 0, 0xFFFFFFFFu, 4096);
  ASSERT_NE(pixels, 0u);
  for (uint32_t i = 0; i < 1024; ++i) mem[pixels + i] = static_cast<uint8_t>(i);
  const uint32_t front = Surface(memory::VirtualToPhysical(pixels));
  Buffers({front, Surface(0x200000)}, false);

  EXPECT_EQ(CallRow(kPersistDisplay, {}).eax, 0u);
  std::vector<Call> calls = recording->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].slot, Slot::kReadBack);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{pixels, 1024}));  // 4 rows x pitch 256
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].common, 0xD0001u);
  EXPECT_EQ(saved[0].format, 0x1E10021u);
  EXPECT_EQ(saved[0].size, uint32_t{63 | 3 << 12 | 3 << 24});
  EXPECT_EQ(saved[0].byte_count, 1024u);
  EXPECT_EQ(saved[0].pixels[1023], 0xFF);
  EXPECT_NE(log.Text().find("d3d: PersistDisplay, 1024 bytes"), std::string::npos);

  // In lockstep the file is still written, without a read-back.
  kernel::SetLockstepModeForTest(true);
  recording->Clear();
  CallRow(kPersistDisplay, {});
  EXPECT_TRUE(recording->Calls().empty());
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_NE(log.Text().find("d3d: PersistDisplay's read-back skipped in lockstep"),
            std::string::npos);

  // No front buffer: nothing to keep.
  kernel::SetLockstepModeForTest(false);
  Buffers({}, false);
  CallRow(kPersistDisplay, {});
  EXPECT_EQ(saved.size(), 2u);
}

// The pop is the 4 bytes of the return address plus 4 for each argument: one argument for Swap
// gives 8, two for SetGammaRamp give 12, and none gives 4.
TEST_F(SwapTest, EachEntryIsAReplacementRowWithItsPops) {
  struct Case {
    uint32_t address;
    const char* name;
    uint32_t pop;
  };
  for (const Case& c :
       {Case{kSwap, "d3d::hle_D3DDevice_Swap", 8},
        Case{kGetBackBuffer, "d3d::hle_D3DDevice_GetBackBuffer", 8},
        Case{kGetRenderTarget, "d3d::hle_D3DDevice_GetRenderTarget", 4},
        Case{kGetDepthStencilSurface, "d3d::hle_D3DDevice_GetDepthStencilSurface", 4},
        Case{kSetGammaRamp, "d3d::hle_D3DDevice_SetGammaRamp", 12},
        Case{kPersistDisplay, "d3d::hle_D3DDevice_PersistDisplay", 4}}) {
    SCOPED_TRACE(c.name);
    const dispatch::Row& row = RowAt(c.address);
    EXPECT_EQ(std::string(row.name), c.name);
    EXPECT_EQ(row.kind, dispatch::RowKind::kReplacement);
    EXPECT_EQ(row.shape.entry, Entry::kRuntime);
    EXPECT_EQ(row.shape.PopBytes(), c.pop);
  }
}

}  // namespace
}  // namespace qv::d3d::swap_test
