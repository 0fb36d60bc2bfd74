// Runs with TIDEWRIGHT_DATA naming a folder under the build tree.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/paths.h"

namespace qv::app::paths_env_test {
namespace {

namespace fs = std::filesystem;

TEST(TidewrightData, FillsTheDataFolderUnlessTheCommandLineNamesOne) {
  const char* env = std::getenv("TIDEWRIGHT_DATA");
  ASSERT_NE(env, nullptr);
  fs::path data = fs::absolute(env);
  fs::remove_all(data);

  Paths from_env = ParseCommandLine({"QuillbyVantage"});
  EXPECT_EQ(from_env.data, data);
  EXPECT_EQ(from_env.log, data / "logs" / "quillby.log");
  EXPECT_TRUE(fs::is_directory(data));

  // A trailing --data gives no value, so the environment still counts.
  EXPECT_EQ(ParseCommandLine({"QuillbyVantage", "--data"}).data, data);

  fs::path given = data / "given";
  Paths from_command_line = ParseCommandLine({"QuillbyVantage", "--data", given.string()});
  EXPECT_EQ(from_command_line.data, given);
  EXPECT_EQ(from_command_line.saves, given / "hdd");
  fs::remove_all(data);
}

}  // namespace
}  // namespace qv::app::paths_env_test
