#include "app/launcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "platform/process.h"
#include "platform/testing/eventually.h"

namespace qv::app::launcher_test {
namespace {

namespace fs = std::filesystem;

TEST(Launcher, OnlyAPlainStartFromTheLaunchersEnvironmentHandsOver) {
  struct Case {
    const char* tidewright;
    bool launcher_flag;
    size_t arguments;
    bool hands_over;
  };
  const Case cases[] = {{"1", false, 1, true},     {"1", true, 1, false},
                        {"1", false, 2, false},    {"11", false, 1, false},
                        {"true", false, 1, false}, {"", false, 1, false},
                        {nullptr, false, 1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(WantsLauncherHandover(c.tidewright, c.launcher_flag, c.arguments), c.hands_over)
        << (c.tidewright ? c.tidewright : "(unset)") << " " << c.launcher_flag << " "
        << c.arguments;
  }
}

class LauncherStart : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("qv_launcher_" + std::to_string(platform::CurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "game");
    SetExeFolderForTest(root_ / "game");
  }
  void TearDown() override {
    SetExeFolderForTest({});
    fs::remove_all(root_);
  }

  // A launcher that writes its folder and arguments beside itself.
  void WriteLauncher() {
    const fs::path launcher = root_ / "Veskara.exe";
    std::ofstream(launcher) << "#!/bin/sh\necho \"$(pwd) $*\" > \"" << (root_ / "ran.tmp").string()
                            << "\"\nmv \"" << (root_ / "ran.tmp").string() << "\" \""
                            << (root_ / "ran.txt").string() << "\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
  }

  fs::path root_;
};

TEST_F(LauncherStart, StartsTheLauncherAboveTheGameWithTheKey) {
  WriteLauncher();
  const LauncherKey keys[] = {{0x4D530004, "other"}, {0, "quillby-key"}};
  ASSERT_TRUE(StartLauncher(0, keys));
  std::string ran;
  qv::testing::Eventually(
      [&] {
        std::ifstream in(root_ / "ran.txt");
        return std::getline(in, ran) && !ran.empty();
      },
      std::chrono::seconds(5), std::chrono::milliseconds(10));
  EXPECT_EQ(ran, root_.string() + " --play quillby-key");
}

TEST_F(LauncherStart, NoKeyOrNoLauncherGoesOn) {
  const LauncherKey keys[] = {{0x4D530004, "other"}};
  WriteLauncher();
  EXPECT_FALSE(StartLauncher(0, keys));
  EXPECT_FALSE(StartLauncher(0, LauncherKeys()));
  fs::remove(root_ / "Veskara.exe");
  const LauncherKey ours[] = {{0, "quillby-key"}};
  EXPECT_FALSE(StartLauncher(0, ours));
}

}  // namespace
}  // namespace qv::app::launcher_test
