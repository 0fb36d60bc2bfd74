// DSOUND_DUMP naming a folder that does not exist, read once at the first mixed block.

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/mixer_report.h"
#include "audio/testing/report_fixture.h"

namespace qv::dsound::mixer_dump_missing_env_test {
namespace {

namespace fs = std::filesystem;

using DumpTest = testing::ReportFixture;

TEST_F(DumpTest, AMissingFolderCreatesNothingAndMixesAsBefore) {
  const char* folder = std::getenv("DSOUND_DUMP");
  ASSERT_NE(folder, nullptr);
  const fs::path missing = folder;
  ASSERT_FALSE(fs::exists(missing));
  Buffer(0x100, Samples(std::vector<float>(480, 0.25f)), 960);
  std::vector<float> out(2 * 480);
  Mix(out.data(), nullptr, 480);
  EXPECT_NEAR(out[0], 0.25f, 1e-4);
  EXPECT_EQ(DumpWav(0).file, nullptr);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace qv::dsound::mixer_dump_missing_env_test
