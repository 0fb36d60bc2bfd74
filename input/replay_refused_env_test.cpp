// Both replay variables set in an image that is not lockstep-capable.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "input/replay.h"

namespace qv::replay::replay_refused_env_test {
namespace {

TEST(ReplayRefused, OneLineAndNoFile) {
  app::testing::LogCapture log;
  const char* record = std::getenv("XBE_PAD_RECORD");
  ASSERT_NE(record, nullptr);
  // A file left by an earlier run would fail the last check, so it goes first. A missing file is
  // no error to remove.
  std::filesystem::remove(record);
  input::PadState pad;
  Step(&pad);
  // The second step shows that the refusal is logged once and not at each step.
  Step(&pad);
  EXPECT_FALSE(Active());
  EXPECT_FALSE(pad.present);
  EXPECT_EQ(log.Count("replay: this game isn't built for lockstep (only Thornvale's is, for "
                      "online co-op), so it can't record or replay the same way twice; ignored\n"),
            1u);
  // The shorter prefix also counts one, so no other replay line came out.
  EXPECT_EQ(log.Count("replay: "), 1u);
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace qv::replay::replay_refused_env_test
