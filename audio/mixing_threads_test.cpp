#include "audio/mixing_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "audio/packets.h"
#include "audio/testing/dsound_fixture.h"
#include "audio/testing/fake_host_audio.h"
#include "base/settings/settings.h"
#include "platform/testing/eventually.h"
#include "platform/testing/thread_state.h"
#include "runtime/kernel/threads.h"

namespace qv::dsound::mixing_threads_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses
using audio::testing::Device;

constexpr int32_t kStereo = 1;
constexpr int32_t k51 = 2;

struct Delivery {
  std::thread::id thread;
};
std::mutex deliveries_mutex;
std::vector<Delivery> deliveries;

void Callback(uint32_t, uint32_t, uint32_t) {
  const std::lock_guard lock(deliveries_mutex);
  deliveries.push_back({std::this_thread::get_id()});
}

// The watchdog's clock in these tests: time moves only when the test moves it, and the
// watchdog's wait says when it sits in it, so a test acts only once the watchdog waits.
class ManualClock final : public WatchdogClock {
 public:
  s64 NowMilliseconds() override { return now_.load(); }
  void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
            s64 milliseconds) override {
    const s64 deadline = now_.load() + milliseconds;
    moved_ = false;
    ++waits_;
    for (;;) {
      waiting_ = true;
      wake.wait(lock);
      waiting_ = false;
      if (!moved_) return;  // a completion's wake
      moved_ = false;
      if (now_.load() >= deadline) return;
    }
  }

  // True while the watchdog sits in its wait with every move of time seen.
  bool Idle() {
    const std::lock_guard lock(StateMutex());
    return waiting_ && !moved_;
  }
  // Runs the step, then returns once the watchdog has been woken, looked and waits again.
  bool WokenBy(const std::function<void()>& step) {
    u64 before = 0;
    {
      const std::lock_guard lock(StateMutex());
      before = waits_;
    }
    step();
    return qv::testing::Eventually([&] {
      const std::lock_guard lock(StateMutex());
      return waits_ > before && waiting_ && !moved_;
    });
  }
  // Moves time on and returns once the watchdog has seen it and waits again.
  bool Advance(s64 milliseconds) {
    {
      const std::lock_guard lock(StateMutex());
      now_ += milliseconds;
      moved_ = true;
      FinishedQueue().wake.notify_all();
    }
    return qv::testing::Eventually([this] { return Idle(); });
  }

 private:
  // Far past the last DoWork of a fresh process (0).
  std::atomic<s64> now_{1'000'000};
  bool waiting_ = false;  // under StateMutex, as moved_ and waits_
  bool moved_ = false;
  u64 waits_ = 0;
};

// Installed before the threads start; it lives as long as they do.
ManualClock& InstallManualClock() {
  static auto* clock = new ManualClock();
  SetWatchdogClockForTest(clock);
  return *clock;
}

class MixingThreadsTest : public DsoundFixture {
 protected:
  void SetUp() override {
    DsoundFixture::SetUp();
    settings::Get().audio_speakers = kStereo;
    audio::testing::InstallFakeHostAudio();
  }

  // A looping mono buffer of constant samples, so every block mixes alike.
  Voice& Steady(const std::vector<std::pair<uint8_t, int32_t>>& bins) {
    const uint32_t data = Allocate(64);
    for (uint32_t i = 0; i < 32; ++i) Store<int16_t>(mem, data + 2 * i, 16384);
    const std::lock_guard lock(StateMutex());
    Voice& v = AddVoice(0x500);
    v.data = v.buffer_bytes = data;
    v.buffer_bytes = v.play_length = v.loop_length = 64;
    v.playing = v.looping = 1;
    v.bin_count = static_cast<uint8_t>(bins.size());
    for (size_t i = 0; i < bins.size(); ++i) {
      v.bins[i] = bins[i].first;
      v.bin_volume[bins[i].first] = bins[i].second;
    }
    return v;
  }

  // A stream whose packets complete through the callback.
  uint32_t StreamWithPacket() {
    const uint32_t stream = MakeStream(4, InstallFake(Stdcall<Callback>));
    const std::lock_guard lock(StateMutex());
    V(stream).packets.push_back({Allocate(64), 64, 0, 0, 0x77, 0});
    return stream;
  }

  void Complete(uint32_t stream) {
    const std::lock_guard lock(StateMutex());
    Voice& v = V(stream);
    const dsound::Packet packet = v.packets.front();
    v.packets.pop_front();
    CompletePacket(mem, v, packet, kPacketDone);
  }
};

TEST_F(MixingThreadsTest, OnlyTheFirstCreationStartsTheOutputAndTheWatchdog) {
  SetMixingThreadsForTest(true);
  Device().engine_code = 0x80004005;  // the output ends at once
  const std::vector<uint32_t> before = qv::testing::HostThreads();
  EXPECT_FALSE(Started());
  MakeBuffer(64);
  MakeBuffer(64);
  EXPECT_TRUE(Started());
  const uint32_t object = PlantWords({0});
  Call(kDirectSoundCreate, {0, object, 0});
  MakeStream(2);
  ASSERT_TRUE(Device().WaitFor([](auto& d) { return d.engines >= 1; }));
  // Of the threads the creations started only the watchdog stays, asleep in its wait: any
  // second output has opened its engine and ended by then.
  ASSERT_TRUE(qv::testing::Eventually([&] {
    const std::vector<uint32_t> started = qv::testing::HostThreadsSince(before);
    return started.size() == 1 && qv::testing::HostTaskState(started[0]) == 'S';
  }));
  EXPECT_EQ(Device().engines, 1u);
}

TEST_F(MixingThreadsTest, StereoPullsMixStraightIntoTheHostBlock) {
  Steady({{0, 0}, {1, -600}});
  std::vector<float> direct(8), pulled(8);
  Mix(direct.data(), nullptr, 4);
  PullMixCallback(pulled.data(), 4);
  EXPECT_EQ(pulled, direct);
  EXPECT_NE(pulled[0], pulled[1]);
}

TEST_F(MixingThreadsTest, SurroundPullsInterleaveFrontCentreLfeAndSurround) {
  settings::Get().audio_speakers = k51;
  Steady({{0, 0}, {1, -200}, {2, -400}, {3, -600}, {4, -800}, {5, -1000}});
  std::vector<float> stereo(8), surround(16), pulled(24);
  Mix(stereo.data(), surround.data(), 4);
  PullMixCallback(pulled.data(), 4);
  for (uint32_t i = 0; i < 4; ++i) {
    const std::vector<float> frame(pulled.begin() + 6 * i, pulled.begin() + 6 * i + 6);
    EXPECT_EQ(frame,
              (std::vector<float>{stereo[2 * i], stereo[2 * i + 1], surround[4 * i],
                                  surround[4 * i + 1], surround[4 * i + 2], surround[4 * i + 3]}))
        << i;
    EXPECT_EQ(std::set<float>(frame.begin(), frame.end()).size(), 6u) << i;
  }
}

TEST_F(MixingThreadsTest, WithoutDoWorkACompletionWakesTheWatchdogToDeliverOnItsOwnThread) {
  ManualClock& clock = InstallManualClock();
  SetMixingThreadsForTest(true);
  Device().engine_code = 0x80004005;
  const uint32_t stream = StreamWithPacket();  // starts the threads
  ASSERT_TRUE(qv::testing::Eventually([&] { return clock.Idle(); }));
  // Time stands still: only the completion's wake ends the watchdog's wait.
  Complete(stream);
  ASSERT_TRUE(qv::testing::Eventually([] {
    const std::lock_guard lock(deliveries_mutex);
    return !deliveries.empty();
  }));
  const std::lock_guard lock(deliveries_mutex);
  EXPECT_NE(deliveries[0].thread, std::this_thread::get_id());
}

TEST_F(MixingThreadsTest, WithDoWorkEvery16MsTheWatchdogNeverDelivers) {
  ManualClock& clock = InstallManualClock();
  SetMixingThreadsForTest(true);
  Device().engine_code = 0x80004005;
  Call(kDoWork, {});
  std::vector<uint32_t> streams;
  for (int i = 0; i < 6; ++i) streams.push_back(StreamWithPacket());
  ASSERT_TRUE(qv::testing::Eventually([&] { return clock.Idle(); }));
  // Nearly half a second: the watchdog ends nine of its waits and is woken by each
  // completion before DoWork takes it, and finds DoWork recent every time.
  for (int frame = 0; frame < 30; ++frame) {
    if (frame % 5 == 0) {
      ASSERT_TRUE(clock.WokenBy([&] { Complete(streams[frame / 5]); })) << frame;
    }
    Call(kDoWork, {});
    ASSERT_TRUE(clock.Advance(16)) << frame;
  }
  Call(kDoWork, {});
  const std::lock_guard lock(deliveries_mutex);
  EXPECT_EQ(deliveries.size(), 6u);
  for (const Delivery& d : deliveries) EXPECT_EQ(d.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace qv::dsound::mixing_threads_test
