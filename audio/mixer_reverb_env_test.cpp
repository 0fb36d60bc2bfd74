/*
 * Sets a room through a guest call and then mixes a voice routed to the reverb's bin, to show that
 * the switch wins over both and leaves the dry sound exact.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"

namespace qv::dsound::mixer_reverb_env_test {
namespace {

class ReverbOffTest : public testing::DsoundFixture {};

// Run with DSOUND_REVERB=0: the room is logged as off, no voice sends, the reverb never runs.
TEST_F(ReverbOffTest, NoVoiceSendsAndTheReverbNeverRuns) {
  app::testing::LogCapture log(1);
  const uint32_t record = Allocate(48);
  Store<float>(mem, record + 12, 1.49f);
  Store<float>(mem, record + 40, 100.0f);
  Call(0x22699F, {0, record, 0});
  EXPECT_EQ(log.Count(" (reverb off: DSOUND_REVERB=0)"), 1u);
  EXPECT_TRUE(RoomSet());
  EXPECT_FALSE(ReverbAllowed());

  const uint32_t data = Allocate(2048);
  // 8192 / 32768 is exactly 0.25, so any trace of reverb would break the equality below.
  for (uint32_t i = 0; i < 1024; ++i) Store<int16_t>(mem, data + 2 * i, 8192);
  Voice& v = AddVoice(0x100);
  v.data = data;
  v.play_length = 2048;
  v.playing = 1;
  // Bins 0 and 1 are the front pair; bin 10 is the reverb send that must be ignored.
  v.bin_count = 3;
  v.bins = {0, 1, 10};
  std::vector<float> stereo(2 * 1000);
  Mix(stereo.data(), nullptr, 1000);
  for (float x : stereo) EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(Reverb().silent_input_count(), 0u);  // never processed
}

}  // namespace
}  // namespace qv::dsound::mixer_reverb_env_test
