/*
 * Drives the output thread and the channel probe against a fake device that records what it is
 * given. A test sets the speaker setting and the fake's result codes first, then starts the thread
 * and waits on the fake until enough blocks have arrived. Draining the fake's queue stands for an
 * underrun and makes the thread submit again, which is how the later steps of a test are
 * triggered. The thread is detached and loops on, so tests lock the device to read several of its
 * fields, and the callback and hooks use only globals.
 */
#include "audio/host_output.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/output_channels.h"
#include "audio/testing/fake_host_audio.h"
#include "base/hooks/menu_sound.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/testing/eventually.h"

namespace qv::audio::host_output_test {
namespace {

using testing::Device;
using testing::FakeDevice;

constexpr int32_t kAuto = 0;
constexpr int32_t kStereo = 1;
constexpr int32_t k51 = 2;

// Atomic because the output thread uses these while the test body reads or changes them.
std::atomic<uint32_t> pulls{0};
std::atomic<bool> waiting{false};
std::atomic<bool> muted{false};

// Fills the block with ones; only process-wide state, since the thread outlives the test.
void PullOnes(float* block, uint32_t frames) {
  ++pulls;
  for (uint32_t i = 0; i < frames * OutputChannels(); ++i) block[i] = 1.0f;
}

// Fixture for both the probe and the thread. The fake is installed before a test can start the
// thread, and since a detached thread can't be joined, the teardown parks the device instead.
class HostOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    testing::InstallFakeHostAudio();
    // The hooks read the flags at each call, so a test switches state by setting a flag, without
    // storing a new hook.
    hooks::GameWaiting.store([] { return waiting.load(); });
    hooks::SoundMuted.store([] { return muted.load(); });
  }
  void TearDown() override { Device().Park(); }

  // Waits for a running total of accepted blocks, not for new ones: a test that has seen 3 and
  // expects 4 more asks for 7.
  static bool Submitted(size_t n) {
    return Device().WaitFor([n](FakeDevice& d) { return d.blocks.size() >= n; });
  }

  const app::testing::LogCapture log_{0};
};

// One probe: the setting, the fake device's mask and result codes, then the expected channels, log
// line and number of engines opened. 0 engines means that the setting decided alone.
struct ProbeCase {
  int32_t speakers;
  uint32_t mask;
  uint32_t engine_code;
  uint32_t master_code;
  uint32_t channels;
  const char* line;
  uint32_t engines;
};

TEST_F(HostOutputTest, TheProbeFollowsTheSettingOrTheDeviceMask) {
  const ProbeCase cases[] = {
      {k51, 0x3, 0, 0, 6, "audio: 5.1 surround (the Speakers setting)", 0},
      {kStereo, 0x3F, 0, 0, 2, "audio: stereo (the Speakers setting)", 0},
      // Front pair, centre and the side pair, no low-frequency speaker.
      {kAuto, 0x607, 0, 0, 6,
       "audio: Windows' sound device is set up as channel mask 00000607: 5.1 surround "
       "(Speakers: auto)",
       1},
      {kAuto, 0x3F, 0, 0, 6, "channel mask 0000003F: 5.1 surround (Speakers: auto)", 1},
      // Four speakers, no centre.
      {kAuto, 0x33, 0, 0, 2, "channel mask 00000033: stereo (Speakers: auto)", 1},
      // A centre with one back speaker only.
      {kAuto, 0x17, 0, 0, 2, "channel mask 00000017: stereo (Speakers: auto)", 1},
      {kAuto, 0x3F, 0x80004005, 0, 2, "channel mask 00000000: stereo (Speakers: auto)", 1},
      {kAuto, 0x3F, 0, 0x88960001, 2, "channel mask 00000000: stereo (Speakers: auto)", 1},
  };
  for (const ProbeCase& c : cases) {
    // A capture for each case, so a line logged by an earlier row can't satisfy this one.
    const app::testing::LogCapture log(0);
    FakeDevice& d = Device();
    d.engines = d.masters_destroyed = d.engines_released = 0;
    d.mask = c.mask;
    d.engine_code = c.engine_code;
    d.master_code = c.master_code;
    settings::Get().audio_speakers = c.speakers;
    EXPECT_EQ(ProbeChannels(), c.channels) << c.line;
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_EQ(d.engines, c.engines) << c.line;
    // Whatever was opened is closed again.
    EXPECT_EQ(d.engines_released, c.engine_code == 0 ? c.engines : 0) << c.line;
    // The condition counts as 1 or 0. In the last row the engine opens but the mastering voice
    // fails: one engine is released and no voice is destroyed.
    EXPECT_EQ(d.masters_destroyed, c.engines != 0 && c.engine_code == 0 && c.master_code == 0)
        << c.line;
  }
}

TEST_F(HostOutputTest, ConcurrentFirstCallersShareOneProbe) {
  Device().mask = 0x3F;
  std::vector<std::thread> callers;
  std::atomic<uint32_t> sixes{0};
  for (int i = 0; i < 4; ++i) {
    // The comparison adds 1 for each caller that got 6 channels, so a caller that saw an
    // unfinished probe would leave the sum below 4.
    callers.emplace_back([&] { sixes += OutputChannels() == 6; });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(sixes.load(), 4u);
  EXPECT_EQ(Device().engines, 1u);
  EXPECT_EQ(log_.Count("channel mask"), 1u);
}

TEST_F(HostOutputTest, TheSurroundSettingOpensTheExtensibleFormatWithoutProbing) {
  settings::Get().audio_speakers = k51;
  Device().mask = 0x3;  // a stereo device
  StartOutput(&PullOnes);
  ASSERT_TRUE(Submitted(3));
  const std::vector<uint8_t> expected = {
      0xFE, 0xFF, 6,    0,                             // extensible, 6 channels
      0x80, 0xBB, 0,    0,                             // 48000
      0x00, 0x94, 0x11, 0,                             // 1,152,000 bytes a second
      24,   0,    32,   0,                             // 24-byte frames, 32 bits
      22,   0,    32,   0,                             // extension, valid bits
      0x3F, 0,    0,    0,                             // FL FR FC LFE BL BR
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,  // the float sub-format
      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const std::lock_guard lock(Device().mutex);
  EXPECT_EQ(Device().format, expected);
  EXPECT_EQ(Device().max_frequency_ratio, 2.0f);
  EXPECT_EQ(Device().engines, 1u);  // the output's own
  EXPECT_EQ(Device().blocks[0].size(), 6u * kBlockFrames);
  EXPECT_TRUE(log_.Has("audio: 5.1 surround (the Speakers setting)"));
  EXPECT_TRUE(log_.Has("audio: output 6 channels"));
}

TEST_F(HostOutputTest, StereoIsPlainFloat) {
  // The byte rate 0x0005DC00 is 384,000: 2 channels * 48000 * 4 bytes.
  EXPECT_EQ(OutputFormat(2), (std::vector<uint8_t>{3, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05,
                                                   0, 8, 0, 32, 0, 0, 0}));
  settings::Get().audio_speakers = kStereo;
  StartOutput(&PullOnes);
  ASSERT_TRUE(Submitted(3));
  const std::lock_guard lock(Device().mutex);
  EXPECT_EQ(Device().format, OutputFormat(2));
  EXPECT_EQ(Device().blocks[0].size(), 2u * kBlockFrames);
  EXPECT_EQ(Device().blocks[0][0], 1.0f);
}

// The expected total starts at 3 and grows by the new target after each drain: 7, 12, 18 and so
// on. Past the limit each drain still brings 10 blocks, so the two extra rounds show that the
// target stays put. The final total is 72.
TEST_F(HostOutputTest, EachUnderrunQueuesTenMillisecondsMoreUpToATenth) {
  settings::Get().audio_speakers = kStereo;
  StartOutput(&PullOnes);
  size_t expected = kFirstQueueTarget;
  ASSERT_TRUE(Submitted(expected));
  // None before the first submission, none while the queue holds.
  ASSERT_TRUE(Device().PolledTwice());
  EXPECT_FALSE(log_.Has("ran dry"));
  EXPECT_EQ(Device().blocks.size(), expected);
  for (uint32_t target = kFirstQueueTarget + 1; target <= kMaxQueueTarget + 2; ++target) {
    Device().Drain();
    expected += std::min(target, kMaxQueueTarget);
    ASSERT_TRUE(Submitted(expected)) << target;
  }
  for (uint32_t ms = 40; ms <= 100; ms += 10) {
    EXPECT_EQ(log_.Count("audio: output ran dry, queueing " + std::to_string(ms) + " ms from now"),
              1u)
        << ms;
  }
  // Seven underruns reached the tenth block; the later ones are not logged.
  EXPECT_EQ(log_.Count("ran dry"), 7u);
  ASSERT_TRUE(Device().PolledTwice());
  EXPECT_EQ(Device().blocks.size(), expected);
}

// The first submission is refused, which tells accepted blocks from attempts: a start after three
// attempts would find only two queued.
TEST_F(HostOutputTest, TheVoiceStartsWithItsQueueFull) {
  settings::Get().audio_speakers = kStereo;
  Device().refusals = 1;
  Device().submit_code = 0x88960001;
  StartOutput(&PullOnes);
  ASSERT_TRUE(Device().WaitFor([](FakeDevice& d) { return d.started; }));
  const std::lock_guard lock(Device().mutex);
  EXPECT_EQ(Device().queued_at_start, kFirstQueueTarget);
}

TEST_F(HostOutputTest, ARefusedBufferIsRetriedInItsSlotAndLoggedOnce) {
  settings::Get().audio_speakers = kStereo;
  Device().refusals = 3;
  Device().submit_code = 0x88960001;
  StartOutput(&PullOnes);
  ASSERT_TRUE(Submitted(3));
  const std::lock_guard lock(Device().mutex);
  ASSERT_GE(Device().addresses.size(), 6u);
  // Attempts 0 to 3 are three refusals and the first success, all from slot 0. Attempt 4 is the
  // first to use the next slot.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Device().addresses[i], Device().addresses[0]);
  EXPECT_NE(Device().addresses[4], Device().addresses[0]);
  EXPECT_EQ(log_.Count("audio: XAudio2 refused a buffer (88960001)"), 1u);
  EXPECT_FALSE(log_.Has("ran dry"));  // nothing was submitted while the device refused
}

TEST_F(HostOutputTest, WaitingFeedsZerosWithoutAPullAndMutedPullsAndFeedsZeros) {
  settings::Get().audio_speakers = kStereo;
  // Both flags are set, which shows that waiting wins: muting alone would still pull.
  waiting = true;
  muted = true;
  StartOutput(&PullOnes);
  ASSERT_TRUE(Submitted(3));
  EXPECT_EQ(pulls.load(), 0u);
  // The flag changes while the queue is full and no block is being filled. The drain then raises
  // the target to 4, so blocks 3 to 6 are pulled but muted; the next drain brings five more, 7 to
  // 11.
  waiting = false;
  Device().Drain();
  ASSERT_TRUE(Submitted(7));
  EXPECT_GE(pulls.load(), 1u);
  muted = false;
  Device().Drain();
  ASSERT_TRUE(Submitted(12));
  const std::lock_guard lock(Device().mutex);
  const auto all = [](const std::vector<float>& b, float v) {
    return std::all_of(b.begin(), b.end(), [v](float x) { return x == v; });
  };
  for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(all(Device().blocks[i], 0.0f)) << i;
  EXPECT_TRUE(all(Device().blocks[11], 1.0f));
}

// Each row makes one opening step fail, in the order the thread takes them. The pointer to member
// picks which of the fake's codes to set.
TEST_F(HostOutputTest, AFailingStepEndsTheThreadWithItsCodeAndNeverPulls) {
  settings::Get().audio_speakers = kStereo;
  struct Step {
    uint32_t FakeDevice::*code;
    uint32_t value;
  };
  for (const Step& step :
       {Step{&FakeDevice::engine_code, 0x80004005}, Step{&FakeDevice::master_code, 0x88960004},
        Step{&FakeDevice::source_code, 0x88890008}}) {
    const app::testing::LogCapture log(0);
    FakeDevice& d = Device();
    d.engine_code = d.master_code = d.source_code = 0;
    d.*step.code = step.value;
    // Runs on the test's own thread, which works only because a step fails; if all three
    // succeeded, the call would loop and not return.
    OutputThread(&PullOnes);  // returns
    char line[64];
    std::snprintf(line, sizeof line, "audio: XAudio2 unavailable (%08X), no sound", step.value);
    EXPECT_TRUE(log.Has(line)) << log.Text();
    // That line is written after all three steps have succeeded.
    EXPECT_FALSE(log.Has("audio: output"));
  }
  EXPECT_EQ(pulls.load(), 0u);
  EXPECT_TRUE(Device().blocks.empty());
}

TEST_F(HostOutputTest, AVoiceThatWontStartIsLoggedAndStillFed) {
  settings::Get().audio_speakers = kStereo;
  Device().start_code = 0x88960001;
  StartOutput(&PullOnes);
  ASSERT_TRUE(Submitted(3));
  // The voice starts once those are queued.
  EXPECT_TRUE(qv::testing::Eventually([&] {
    return log_.Has("audio: XAudio2 voice wouldn't start (88960001)");
  })) << log_.Text();
  EXPECT_TRUE(log_.Has("audio: output 2 channels"));
}

}  // namespace
}  // namespace qv::audio::host_output_test
