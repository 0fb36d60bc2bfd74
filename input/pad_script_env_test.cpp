// XBE_PAD_SCRIPT names the script file; XBE_PAD_STEPS times it by the fixed clock's frames.

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "input/pad_script.h"
#include "runtime/kernel/wait.h"

namespace qv::xapi::pad_script_env_test {
namespace {

TEST(PadScriptFile, IsReadOnceAndTimedInGameSteps) {
  app::testing::LogCapture log;
  ASSERT_EQ(PadScript().size(), 3u);
  EXPECT_TRUE(log.Has("xapi: controller script "));
  EXPECT_TRUE(log.Has("pad_script.txt, 3 presses\n"));
  EXPECT_DOUBLE_EQ(PadScriptStep(), 1.0 / 60);
  EXPECT_TRUE(log.Has("test: pad script timed in game steps, 60 a second (XBE_PAD_STEPS)\n"));

  auto a_at_frame = [](uint64_t frame) {
    kernel::FixedClockFrameCount().store(frame);
    input::PadState pad;
    ApplyPadScript(0, &pad);
    return pad.analog[input::kA];
  };
  EXPECT_EQ(a_at_frame(89), 0);    // 1.483 s
  EXPECT_EQ(a_at_frame(91), 255);  // 1.517 s
  EXPECT_EQ(a_at_frame(98), 255);  // 1.633 s
  EXPECT_EQ(a_at_frame(100), 0);   // 1.667 s
  EXPECT_EQ(log.Count("xapi: controller script "), 1u);
}

}  // namespace
}  // namespace qv::xapi::pad_script_env_test
