// The program as a player starts it: without game files it ends before its window
// with the game-location texts; with an executable it finds (in a folder, a disc image
// given with --game, or a disc image in the assets folder beside the program) it opens
// its window on an X server of the test's own and boots, which a build without a
// translated image refuses as another version.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "platform/process.h"
#include "platform/testing/xvfb.h"

namespace qv::app::program_env_test {
namespace {

namespace fs = std::filesystem;

constexpr char kOtherVersion[] =
    "Exit (3): This copy of the game is a different version from the US release this port was "
    "made from, so it can't start. Only the US version is supported for now (Veskara's language "
    "packs work on top of it).\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An executable of another build: this program holds no translated image to match it.
std::vector<uint8_t> OtherBuildXbe() {
  return boot::fixtures::BuildXbe(boot::fixtures::TypicalXbe());
}

std::string WrongEntryLine() {
  boot::fixtures::XbeLayout layout;
  boot::fixtures::BuildXbe(boot::fixtures::TypicalXbe(), &layout);
  char line[128];
  std::snprintf(line, sizeof line,
                "boot: default.xbe entry %08X does not match the recompiled entry 00000000, "
                "wrong executable\n",
                layout.entry_point);
  return line;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the program, so that a link to it lies on the same file system.
    root_ = fs::path(QV_PROGRAM_PATH).parent_path() /
            ("program_test_" + std::to_string(platform::CurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The program in a folder of its own, whose assets folder the test fills.
  std::string ProgramCopy() {
    const fs::path copy = root_ / "bin" / "QuillbyVantage";
    std::error_code ec;
    fs::create_hard_link(QV_PROGRAM_PATH, copy, ec);
    if (ec) fs::copy_file(QV_PROGRAM_PATH, copy);
    return copy.string();
  }

  // Runs the program to its end; the exit code, or -1 when it had to be stopped.
  int Run(const std::string& program, std::vector<std::string> args, const std::string& display,
          std::vector<std::string> environment = {}) {
    std::vector<std::string> all = {"--data", (root_ / "data").string(), "--no-dialogs"};
    all.insert(all.end(), args.begin(), args.end());
    environment.insert(environment.end(), {"DISPLAY=" + display, "TIDEWRIGHT=", "XBE_LOG_ALL=1"});
    const int pid = platform::testing::StartChild(program, all, environment);
    int exit_code = -1;
    if (pid <= 0 || !platform::testing::WaitForChild(pid, 60'000, exit_code)) return -1;
    return exit_code;
  }
  std::string Log() const { return ReadFile(root_ / "data" / "logs" / "quillby.log"); }

  fs::path root_;
};

TEST_F(Program, WithoutGameFilesItEndsWithTheAssetHint) {
  EXPECT_EQ(Run(ProgramCopy(), {}, ""), 2);
  EXPECT_NE(Log().find("Exit (2): Put the game in the assets folder: its disc image (.iso), or "
                       "default.xbe with its folders beside it.\n"),
            std::string::npos)
      << Log();
}

// This build cannot play online: the session start refuses before it opens any port, and
// the program ends before the game boots.
TEST_F(Program, OnlineCoopIsRefusedInThisBuild) {
  EXPECT_EQ(Run(QV_PROGRAM_PATH, {}, "", {"XBE_NETPLAY=host:47100"}), 0);
  EXPECT_NE(Log().find("error: netplay: This build of the game can't play online co-op.\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("netplay: the session couldn't start\n"), std::string::npos) << Log();
}

TEST_F(Program, AnEmptyGameFolderEndsWithItsName) {
  fs::create_directories(root_ / "game");
  EXPECT_EQ(Run(QV_PROGRAM_PATH, {"--game", (root_ / "game").string()}, ""), 2);
  EXPECT_NE(Log().find("Exit (2): The game files couldn't be found: " + (root_ / "game").string() +
                       " has no default.xbe and no disc image with one.\n"),
            std::string::npos)
      << Log();
}

class ProgramOnDisplay : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    std::string error;
    if (!server_.Start(error)) GTEST_SKIP() << error;
  }

  // Another build, started anyway: the boot refuses it as another version.
  void ExpectRefusedAtTheBoot(const std::string& program, std::vector<std::string> args,
                              const fs::path& found_in) {
    args.push_back("--any-release");
    EXPECT_EQ(Run(program, args, server_.display()), 3);
    const std::string log = Log();
    EXPECT_NE(log.find("Game: default.xbe in " + found_in.string() + ", title 51560001"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Quillby Vantage (default.xbe), "), std::string::npos) << log;
    EXPECT_NE(log.find("game: another release, started anyway (--any-release)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(WrongEntryLine()), std::string::npos) << log;
    EXPECT_NE(log.find(kOtherVersion), std::string::npos) << log;
    // Controllers start before the boot.
    EXPECT_LT(log.find("input: SDL 2."), log.find(WrongEntryLine())) << log;
  }

  platform::testing::XvfbServer server_;
};

TEST_F(ProgramOnDisplay, AnExecutableOfAnotherBuildInTheGameFolder) {
  boot::fixtures::WriteFile(root_ / "game" / "default.xbe", OtherBuildXbe());
  ExpectRefusedAtTheBoot(QV_PROGRAM_PATH, {"--game", (root_ / "game").string()}, root_ / "game");
}

TEST_F(ProgramOnDisplay, ADiscImageGivenWithGame) {
  const fs::path image = root_ / "discs" / "Quillby.iso";
  fs::create_directories(image.parent_path());
  xiso::fixtures::IsoBuilder().File("default.xbe", OtherBuildXbe()).Write(image);
  ExpectRefusedAtTheBoot(QV_PROGRAM_PATH, {"--game", image.string()}, image);
}

TEST_F(ProgramOnDisplay, ADiscImageInTheAssetsFolderBesideTheProgram) {
  const std::string program = ProgramCopy();
  fs::create_directories(root_ / "bin" / "assets");
  xiso::fixtures::IsoBuilder()
      .File("default.xbe", OtherBuildXbe())
      .Text("media\\readme.txt", "hello")
      .Write(root_ / "bin" / "assets" / "Quillby.iso");
  ExpectRefusedAtTheBoot(program, {}, root_ / "bin" / "assets" / "Quillby.iso");
}

}  // namespace
}  // namespace qv::app::program_env_test
