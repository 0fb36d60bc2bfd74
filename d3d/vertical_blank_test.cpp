/*
 * Checks the blank ticker, the waits for a blank and the frame pacing against a fake clock that
 * moves when the code sleeps on it or, if a step is set, reads it. The fixture plugs that clock
 * in, resets the pacing state and counts calls of the frame hook, while a fake guest callback logs
 * what it is given. A test sets guest words or the clock by hand, runs a tick or a pace on its own
 * thread and compares nanoseconds. Lockstep tests enter virtual time first. The process-wide
 * settings are put back in teardown.
 */
#include "d3d/vertical_blank.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/swap.h"
#include "d3d/device.h"
#include "d3d/frame_hooks.h"
#include "d3d/testing/device_fixture.h"
#include "d3d/testing/library_words.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/threads.h"

namespace qv::d3d::vertical_blank_test {
namespace {

using namespace testing::words;

// Host time starts at 1 s and lockstep time at 0, so a value taken from the wrong clock shows in
// the comparisons.
constexpr int64_t kStart = 1'000'000'000;

// Time moves only by what the code asks for, and by `step_ns` on every reading.
class FakeTime final : public platform::HostTime {
 public:
  class Timer final : public platform::WaitableTimer {
   public:
    explicit Timer(FakeTime& time) : time_(time) {}
    bool Set(int64_t due_100ns) override {
      // The due time comes in units of 100 ns and is used as a delay from now: 166'670 units
      // become 16'667'000 ns.
      due_ = due_100ns * 100;
      return true;
    }
    bool Wait(uint32_t /*timeout_ms*/) override {
      // The timeout plays no part: the wait ends at once in real time, with the fake clock moved
      // by the whole delay.
      time_.Advance(due_);
      return true;
    }

   private:
    FakeTime& time_;
    int64_t due_ = 0;
  };

  int64_t Now() override {
    // Moves before it reads, so a loop that polls the clock reaches its deadline even without
    // sleeping. With a step of 0 a reading changes nothing.
    Advance(step_ns);
    return now;
  }
  void SleepMilliseconds(uint32_t ms) override { Advance(int64_t{ms} * 1'000'000); }
  void Yield() override { Advance(1'000); }
  std::unique_ptr<platform::WaitableTimer> MakeTimer() override {
    return std::make_unique<Timer>(*this);
  }

  void Advance(int64_t ns) {
    now += ns;
    // The hook runs after the time has moved. It has to read `now` itself: calling Now() with a
    // non-zero step would advance again and re-enter the hook without end.
    if (ns != 0 && on_advance) on_advance();
  }

  int64_t now = kStart;
  int64_t step_ns = 0;
  std::function<void()> on_advance;
};

struct Seen {
  u32 vblank;
  u32 swap;
  u32 flags;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// A global, because the callback is a plain function reached through a guest address and has no
// object to write to.
std::vector<Seen> g_seen;

void FakeCallback(Env& g, Guest<VBlankData> data) {
  auto d = g[data];
  g_seen.push_back({d.vblank(), d.swap(), d.flags()});
}

int g_paced = 0;

// Once a process: the table a hook set replaces stays alive for readers on other threads.
void InstallPaceHook() {
  // Starts from the hooks in place and replaces one entry, so the other swap hooks keep working.
  static const bool installed = [] {
    hooks::SwapHooks swap = hooks::GetSwapHooks();
    swap.pace_frame = [] { ++g_paced; };
    hooks::SetSwapHooks(swap);
    return true;
  }();
  (void)installed;
}

uint64_t HostCount() {
  const std::lock_guard<std::mutex> lock(vblankMutex);
  return vblankCount;
}

class VerticalBlankTest : public testing::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    SetVBlankTimeForTest(&time_);
    ResetVBlankForTest();
    g_seen.clear();
    InstallPaceHook();
    g_paced = 0;
  }
  void TearDown() override {
    FrameDivider.store(0);
    clock::SetSpeed(1);
    clock::SetPaused(false);
    // Just the tests that entered lockstep have a registration to leave, and it is left while the
    // mode is still on.
    if (kernel::LockstepMode()) {
      kernel::LockstepLeave();
      kernel::SetLockstepModeForTest(false);
    }
    // The fake clock dies with the fixture, so the unit must be back on the host's clock before
    // that.
    SetVBlankTimeForTest(nullptr);
    DeviceFixture::TearDown();
  }

  void EnterLockstep() {
    kernel::SetLockstepModeForTest(true);
    // Virtual time goes back to 0 here; the lockstep tests compare absolute virtual times and rely
    // on it.
    kernel::ResetLockstepForTest();
    kernel::LockstepEnter(kernel::LockstepRegister("vertical blank test"));
  }
  void InstallCallback() {
    Store<u32>(mem, kVBlankCallbackWord, InstallFake(&Cdecl<&FakeCallback>.Call));
  }
  // The word 4 bytes into the event's header is its signal state, non-zero while signalled.
  s32 EventState() { return Load<s32>(mem, kVBlankEventHeader + 4); }
  u32 GuestCount() { return Load<u32>(mem, kGuestVBlankCount); }

  FakeTime time_;
};

TEST_F(VerticalBlankTest, ThePeriodFollowsTheClockSpeed) {
  struct Case {
    uint32_t speed;
    int64_t period;
  };
  // The periods are whole microseconds, cut off: 16'667 / 4 = 4'166.75 gives 4'166 us, and 16'667
  // / 16 = 1'041.69 gives 1'041 us.
  for (const Case c : {Case{1, 16'667'000}, Case{4, 4'166'000}, Case{16, 1'041'000}}) {
    SCOPED_TRACE(c.speed);
    clock::SetSpeed(c.speed);
    EXPECT_EQ(VBlankPeriod(c.speed), c.period);
    const uint64_t host = HostCount();
    const u32 guest = GuestCount();
    VBlankTicker ticker(ctx, mem, time_);
    const int64_t start = time_.now;
    ticker.Tick();
    EXPECT_EQ(ticker.host_tick(), start + c.period);
    ticker.Tick();
    // Exactly two periods from the start, so the time spent holding the event within the first
    // tick does not push the second one back.
    EXPECT_EQ(ticker.host_tick(), start + 2 * c.period);
    EXPECT_EQ(HostCount(), host + 2);
    EXPECT_EQ(GuestCount(), guest + 2);
  }
}

TEST_F(VerticalBlankTest, ALateTickIsNotMadeUp) {
  VBlankTicker ticker(ctx, mem, time_);
  ticker.Tick();
  // The first tick ended 1 ms after its blank, so the clock now stands 51 ms past it and the next
  // blank, due at 16.667 ms, is 34.333 ms late. It comes at once, and the one after is a full
  // period later instead of a burst of missed blanks.
  time_.now += 50'000'000;
  const int64_t late = time_.now;
  ticker.Tick();
  EXPECT_EQ(ticker.host_tick(), late);
  ticker.Tick();
  EXPECT_EQ(ticker.host_tick(), late + 16'667'000);
}

TEST_F(VerticalBlankTest, TheEventIsHeldOneMillisecondAndNothingHappensWhilePaused) {
  InstallCallback();
  VBlankTicker ticker(ctx, mem, time_);
  const int64_t start = time_.now;
  const uint64_t host = HostCount();
  bool quiet_while_paused = true;
  std::vector<int64_t> signalled_at;
  // HostCount() locks vblankMutex on this same thread, so a ticker that slept with the mutex held
  // during the pause would deadlock here.
  time_.on_advance = [&] {
    if (clock::IsPaused()) {
      quiet_while_paused &= HostCount() == host && EventState() == 0 && g_seen.empty();
      // Ends the pause from inside a sleep of the ticker, the one place where this thread gets
      // control during Tick().
      if (time_.now >= start + 3 * 16'667'000) clock::SetPaused(false);
    } else if (EventState() != 0) {
      signalled_at.push_back(time_.now);
    }
  };
  clock::SetPaused(true);
  ticker.Tick();
  EXPECT_TRUE(quiet_while_paused);
  // Paused time is still slept in whole periods: two pass without a blank and the third, at whose
  // end the pause is lifted, gives the single one.
  EXPECT_EQ(ticker.host_tick(), start + 3 * 16'667'000);
  EXPECT_EQ(HostCount(), host + 1);
  EXPECT_EQ(g_seen.size(), 1u);
  // Signalled through the hold, which ends 1 ms after the tick; reset afterwards.
  ASSERT_FALSE(signalled_at.empty());
  EXPECT_EQ(signalled_at.back(), ticker.host_tick() + 1'000'000);
  EXPECT_EQ(EventState(), 0);
}

TEST_F(VerticalBlankTest, TheCallbackSeesTheCountsAndWhetherASwapCameBetween) {
  InstallCallback();
  VBlankTicker ticker(ctx, mem, time_);
  const u32 ebx = ctx.ebx = 0x5151;
  ticker.Tick();
  Store<u32>(mem, kSwapCountWord, 1);
  ticker.Tick();
  ticker.Tick();
  Store<u32>(mem, kSwapCountWord, 3);
  ticker.Tick();
  // The flag tells whether the swap count changed since the last blank, not by how much: 0 to 1
  // and 1 to 3 both give 1, while the third blank finds it unchanged and gives 0.
  EXPECT_EQ(g_seen, (std::vector<Seen>{{1, 0, 0}, {2, 1, 1}, {3, 1, 0}, {4, 3, 1}}));
  // A cdecl callee preserves ebx, so the guest code run by a tick must leave the context's value
  // intact.
  EXPECT_EQ(ctx.ebx, ebx);
  // A callback word of 0 means no callback: nothing more is logged, yet the guest count still goes
  // on to 5.
  Store<u32>(mem, kVBlankCallbackWord, 0);
  ticker.Tick();
  EXPECT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(GuestCount(), 5u);
}

TEST_F(VerticalBlankTest, InLockstepATickComesEverySixtiethOfVirtualTime) {
  EnterLockstep();
  VBlankTicker ticker(ctx, mem, time_);
  ticker.Tick();
  EXPECT_EQ(ticker.virtual_tick(), 16'666'667);
  // The 1 ms hold of the event also passes in virtual time, and the next blank still falls at 2 x
  // 16'666'667.
  EXPECT_EQ(kernel::LockstepNow(), 16'666'667 + 1'000'000);
  ticker.Tick();
  EXPECT_EQ(ticker.virtual_tick(), 33'333'334);
  EXPECT_EQ(time_.now, kStart);
  // The host count is not cleared between tests, so just a lower bound holds here.
  EXPECT_GE(HostCount(), 2u);
}

TEST_F(VerticalBlankTest, WaitVBlankReturnsAtOnceForNoTimeAndOnTheNextBlank) {
  EXPECT_FALSE(WaitVBlank(0));
  EXPECT_FALSE(WaitVBlank(-5));
  // Blanks until the wait has returned: one that came before the wait began does not end it.
  std::atomic<bool> returned{false};
  std::thread blank([&returned] {
    while (!returned.load()) {
      {
        const std::lock_guard<std::mutex> lock(vblankMutex);
        ++vblankCount;
      }
      vblankCondition.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The fake clock never reaches the deadline: only a blank ends the wait.
  EXPECT_TRUE(WaitVBlank(1'000'000));
  returned.store(true);
  blank.join();
  // From here each reading of the clock adds 3 ms, so the 4 ms deadline passes after a few
  // readings with no blank coming.
  time_.step_ns = 3'000'000;
  EXPECT_FALSE(WaitVBlank(4));
}

TEST_F(VerticalBlankTest, BlockUntilVerticalBlankIsARowThatSleepsSixteenMilliseconds) {
  const auto rows = dispatch::RegisteredRows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [](const dispatch::Row& r) { return r.address == 0x1F1DB0; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(std::string(row->name), "d3d::hle_D3DDevice_BlockUntilVerticalBlank");
  EXPECT_EQ(row->kind, dispatch::RowKind::kReplacement);
  EXPECT_EQ(row->shape.PopBytes(), 4u);
  EXPECT_EQ(CallChecked(row->function, row->shape, {}).eax, 0u);
  // No ticker runs in this test, so the call has to return by sleeping a fixed 16 ms and not by
  // waiting for the count to change.
  EXPECT_EQ(time_.now, kStart + 16'000'000);

  EnterLockstep();
  CallChecked(row->function, row->shape, {});
  EXPECT_EQ(kernel::LockstepNow(), 16'000'000);
}

TEST_F(VerticalBlankTest, TheDividerWaitsForTwoBlanksButNotPastOneHundredMilliseconds) {
  FrameDivider.store(2);

  // Two blanks already passed: no wait.
  Store<u32>(mem, kGuestVBlankCount, 12);
  // 12 - 10 = 2 blanks have gone by, which is what a divider of 2 asks for.
  lastPacedBlank = 10;
  LockstepFramePace(mem);
  EXPECT_EQ(lastPacedBlank, 12u);
  EXPECT_EQ(g_paced, 1);

  // One more blank is due: the pace goes on once it came.
  time_.step_ns = 2'000'000;
  const int64_t start = time_.now;
  // 13 - 12 = 1, one blank short; the hook below supplies the 14th once 10 ms have passed.
  Store<u32>(mem, kGuestVBlankCount, 13);
  time_.on_advance = [&] {
    if (time_.now >= start + 10'000'000) Store<u32>(mem, kGuestVBlankCount, 14);
  };
  LockstepFramePace(mem);
  EXPECT_EQ(lastPacedBlank, 14u);
  EXPECT_LT(time_.now, start + 100'000'000);

  // No blank comes: given up after 100 ms at the count of then.
  time_.on_advance = nullptr;
  // The hook had to go first, as it would set the count back to 14. With 15 - 14 = 1 the wait
  // polls in steps of 25 ms until it gives up.
  time_.step_ns = 25'000'000;
  Store<u32>(mem, kGuestVBlankCount, 15);
  const int64_t before = time_.now;
  LockstepFramePace(mem);
  EXPECT_EQ(lastPacedBlank, 15u);
  EXPECT_GE(time_.now - before, 100'000'000);
  EXPECT_LT(time_.now - before, 200'000'000);
  EXPECT_EQ(g_paced, 3);
}

TEST_F(VerticalBlankTest, InLockstepFramesAreSixtiethsOfVirtualTimeAndHeldToRealTime) {
  auto backend = std::make_unique<gpu::testing::RecordingBackend>();
  const auto recording = backend->recording();
  CurrentBackend() = std::move(backend);
  FrameDivider.store(2);  // not used in lockstep
  EnterLockstep();

  LockstepFramePace(mem);
  EXPECT_EQ(lockstepFrameStart, 0);
  // The second argument is a point in virtual time, not a length: the predicate stays false, so
  // the wait ends at 5 ms, and the pace has to fill the remaining 11'666'666 ns of the frame.
  kernel::LockstepWait([] { return false; }, 5'000'000);
  LockstepFramePace(mem);
  EXPECT_EQ(kernel::LockstepNow(), 16'666'666);
  EXPECT_EQ(lockstepFrameStart, 16'666'666);
  // Virtual time ran 16.7 ms ahead of the host's: the host catches up by sleeping.
  EXPECT_GE(time_.now - kStart, 16'666'666);
  EXPECT_LT(time_.now - kStart, 16'700'000);

  // Runs to 40 ms, which is 23.3 ms after the last frame's start and so over a frame's length. The
  // next frame then starts at 40 ms itself, without waiting for a multiple of the period.
  kernel::LockstepWait([] { return false; }, 40'000'000);
  time_.now += 1'000'000'000;
  LockstepFramePace(mem);
  EXPECT_EQ(kernel::LockstepNow(), 40'000'000);
  EXPECT_EQ(lockstepFrameStart, 40'000'000);
  // Real time far ahead: both anchors taken anew.
  EXPECT_EQ(lockstepHostAnchor, time_.now);
  EXPECT_EQ(lockstepVirtualAnchor, 40'000'000);

  const auto slots = recording->Slots();
  // One frame start reaches the backend for each of the three paces, whether or not it had to
  // wait.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), gpu::testing::Slot::kFrameStart), 3);
}

TEST_F(VerticalBlankTest, StartVerticalBlankStartsOneThread) {
  static int started = 0;
  static void* argument = nullptr;  // kept: the thread's function is never run
  // The starter takes the place of real thread creation and reports success without running the
  // entry, which would not return. The lambda captures nothing, hence the static variables.
  kernel::SetHostThreadStarterForTest([](uint64_t, platform::ThreadEntry, void* arg) {
    ++started;
    argument = arg;
    return 0;
  });
  StartVerticalBlank();
  StartVerticalBlank();
  kernel::SetHostThreadStarterForTest(nullptr);
  EXPECT_EQ(started, 1);
  EXPECT_NE(argument, nullptr);
}

}  // namespace
}  // namespace qv::d3d::vertical_blank_test
