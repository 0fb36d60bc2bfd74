// Runs with XBE_LOG_ALL set: the level floor is Detailed.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"

namespace qv::log::log_env_test {
namespace {

TEST(LogAll, RaisesTheStartLevelAndTheFloorToDetailed) {
  ASSERT_NE(std::getenv("XBE_LOG_ALL"), nullptr);
  EXPECT_EQ(GetLevel(), Level::kDetailed);

  ::testing::internal::CaptureStderr();
  // Both requests are raised to the floor of 1, which is already the level, so no announcement
  // reaches the captured stream.
  SetLevel(0);
  SetLevel(-3);
  EXPECT_EQ(GetLevel(), Level::kDetailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  Write(Severity::kInfo, "info passes");
  SetLevel(2);
  // Falls back to 1, not 0, and is announced as Detailed.
  SetLevel(0);
  std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetLevel(), Level::kDetailed);
  EXPECT_NE(text.find("] info passes\n"), std::string::npos) << text;
  // Only full diagnostic lines carry a severity and thread tag, so this match comes from the
  // announcement of level 2, itself written at the new level.
  EXPECT_NE(text.find("] [info] [t"), std::string::npos) << text;
  EXPECT_NE(text.find("log: Full diagnostic logging\n"), std::string::npos) << text;
  EXPECT_NE(text.find("log: Detailed logging\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::log::log_env_test
