// Run with XBE_LOCKSTEP set: the mixer follows guest time.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixing_threads.h"
#include "audio/packets.h"
#include "audio/testing/dsound_fixture.h"
#include "audio/testing/fake_host_audio.h"
#include "base/settings/settings.h"
#include "runtime/kernel/lockstep.h"

namespace qv::dsound::lockstep_mixing_env_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses
using audio::testing::Device;

// Guest time is counted in nanoseconds; this is one millisecond.
constexpr int64_t kMs = 1'000'000;

// Global because the callback is a plain function given as a template argument and can capture
// nothing.
std::vector<int64_t> delivered_at;

void Callback(uint32_t, uint32_t, uint32_t) {
  delivered_at.push_back(kernel::LockstepNow());
}

// A condition that is never met, so a LockstepWait on it ends only at its deadline and simply lets
// guest time pass. The deadlines are points in guest time, not durations: waiting to 35 ms and
// then to 101 ms gives ten blocks in all, not thirteen.
bool Never() {
  return false;
}

size_t QueuedSamples() {
  const std::lock_guard lock(LockstepQueueMutex());
  return LockstepQueue().size();
}

class LockstepMixingTest : public DsoundFixture {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running.
    ASSERT_TRUE(kernel::LockstepMode());
    DsoundFixture::SetUp();
    settings::Get().audio_speakers = 1;
    audio::testing::InstallFakeHostAudio();
    Device().engine_code = 0x80004005;  // no pull drains the queue
    kernel::LockstepEnter(kernel::LockstepRegister("main"));
  }

  void StartMixing() {
    // Set before the DirectSound object is created, since a creation is what starts the threads.
    SetMixingThreadsForTest(true);
    const uint32_t object = PlantWords({0});
    Call(kDirectSoundCreate, {0, object, 0});
  }
};

TEST_F(LockstepMixingTest, TheMixerAddsABlockPerTenMillisecondsOfGuestTimeUpToHalfASecond) {
  StartMixing();
  kernel::LockstepWait(&Never, 35 * kMs);
  // A block is 480 stereo frames, 10 ms at 48 kHz, hence 960 samples.
  EXPECT_EQ(QueuedSamples(), 3u * 960);  // deadlines at 10, 20 and 30 ms
  kernel::LockstepWait(&Never, 101 * kMs);
  EXPECT_EQ(QueuedSamples(), 10u * 960);
  kernel::LockstepWait(&Never, 2000 * kMs);
  EXPECT_EQ(QueuedSamples(), kLockstepQueueSamples);
}

TEST_F(LockstepMixingTest, TheQueueDropsItsOldestSamples) {
  std::vector<float> samples(kLockstepQueueSamples);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  AppendToLockstepQueue(samples.data(), samples.size());
  AppendToLockstepQueue(samples.data(), 960);
  const std::lock_guard lock(LockstepQueueMutex());
  ASSERT_EQ(LockstepQueue().size(), kLockstepQueueSamples);
  // The queue was full with each sample equal to its index, so 960 more push out 0 to 959: the
  // front is now 960 and the back is the last one added, 959.
  EXPECT_EQ(LockstepQueue().front(), 960.0f);
  EXPECT_EQ(LockstepQueue().back(), 959.0f);
}

TEST_F(LockstepMixingTest, ThePullTakesStereoFramesAndGivesSilenceBeyond) {
  settings::Get().audio_speakers = 2;  // 5.1
  const float samples[] = {0.1f, 0.2f, 0.3f, 0.4f};
  AppendToLockstepQueue(samples, 4);
  // Three frames of six channels. The prefill of 9 shows that the pull writes every slot,
  // including the unused channels and the third frame, for which the queue has no samples.
  std::vector<float> block(18, 9.0f);
  LockstepPullCallback(block.data(), 3);
  EXPECT_EQ(block,
            (std::vector<float>{0.1f, 0.2f, 0, 0, 0, 0, 0.3f, 0.4f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LockstepMixingTest, TheWatchdogLooksEveryFiftyMillisecondsAndWaitsOutDoWork) {
  SetMixingThreadsForTest(true);  // the stream's creation starts the threads
  const uint32_t stream = MakeStream(4, InstallFake(Stdcall<Callback>));
  {
    // The lock ends with this block; Mix takes the same mutex, so holding it through the wait
    // below would stop the mixer.
    const std::lock_guard lock(StateMutex());
    V(stream).packets.push_back({Allocate(64), 64, 0, 0, 0x77, 0});
  }
  // The mixer plays the packet out in its first block, at 10 ms.
  kernel::LockstepWait(&Never, 400 * kMs);
  ASSERT_EQ(delivered_at.size(), 1u);
  // Its waits end on a 50 ms grid; the first at or after 250 ms since DoWork (never) delivers.
  EXPECT_GE(delivered_at[0], 250 * kMs);
  // Tight enough to rule out the next look, at 300 ms.
  EXPECT_LT(delivered_at[0], 251 * kMs);
}

}  // namespace
}  // namespace qv::dsound::lockstep_mixing_env_test
