// A whole session between two processes of this test program on 127.0.0.1: the test's
// process plays player 1 and starts player 2 as a second process of itself (the disabled
// test below, which only runs so), each with its own program folder, settings file and
// saves folder.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/lockstep_frame.h"
#include "base/paths.h"
#include "base/testing/log_capture.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"
#include "netplay/transfer_files.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/testing/eventually.h"
#include "runtime/memory.h"

namespace qv::netplay::two_instances_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFrames = 1200;
constexpr uint16_t kPlayer2Mark = 0x1000;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The scripted pad: each read presses the read's number, player 2's with its mark.
std::atomic<uint16_t> g_reads{0};
std::atomic<uint16_t> g_mark{0};
input::PadState* ScriptedPad(input::PadState* out) {
  *out = input::PadState();
  out->present = true;
  out->buttons = static_cast<uint16_t>(g_mark.load() | ++g_reads);
  return out;
}
void NoCaption(const std::string&, double) {}

fs::path Root() {
  return fs::path(std::getenv("QV_TWO_INSTANCES_ROOT"));
}

// One player's program folder, settings file, saves folder and guest memory.
void Prepare(const std::string& player) {
  const fs::path own = Root() / player;
  app::SetExeFolderForTest(own / "program");
  app::SetCommandLine(
      {"qv", "--config", (own / "settings.toml").string(), "--saves", (own / "saves").string()});
  InstallSessionHooks();
  hooks::SetLockstepFrame({&ScriptedPad, &NoCaption});
  SetCoopWindowCallbacks({});
  setenv("XBE_NETPLAY_NO_UPNP", "1", 1);
  setenv("XBE_NETPLAY_NO_STUN", "1", 1);
  testing::RegisterLockstepCapableImage();
  ASSERT_TRUE(memory::Reserve());
  for (uint32_t page : {17u, 300u, 5000u, 16200u}) {
    ASSERT_TRUE(memory::Commit(page * 4096, 4096));
    for (uint32_t i = 0; i < 4096; ++i) {
      memory::Base()[page * 4096 + i] = static_cast<uint8_t>(page + i);
    }
  }
}

// Plays the frames; every step's pad of port 1 must be player 2's read of D steps before.
// The partner's last hash is compared only in a later step: up to D more steps (their pads
// are already filed) until the line shows.
void Play(uint32_t delay, const app::testing::LogCapture& log, const std::string& line) {
  for (uint32_t step = 1; step <= kFrames + delay; ++step) {
    if (step > kFrames && log.Has(line)) return;
    OnFrame(nullptr);
    input::PadState pad;
    PadForPort(&pad, 1);
    const uint32_t read = step + 1 > delay ? step + 1 - delay : 0;
    const uint16_t expected = read == 0 ? 0 : static_cast<uint16_t>(kPlayer2Mark | read);
    // The partner leaves once its own steps are done; a slower player that hears the leave
    // first plays its last steps alone, with no partner pad.
    if (pad.buttons == 0 && expected != 0 && log.Has("netplay: the partner left the game")) return;
    ASSERT_EQ(pad.buttons, expected) << "step " << step;
  }
}

std::string ExpectedLine(bool change) {
  return change ? "netplay: OUT OF STEP at frame" : "netplay: in step at frame 1199\n";
}

class TwoInstances : public ::testing::Test {
 protected:
  app::testing::LogCapture log_{1};
};

// Player 2, started by the tests below.
TEST_F(TwoInstances, DISABLED_Player2) {
  Prepare("player2");
  g_mark = kPlayer2Mark;
  setenv("XBE_NETPLAY",
         ("join:127.0.0.1:" + std::string(std::getenv("QV_TWO_INSTANCES_PORT"))).c_str(), 1);
  RunSessionSetup();
  ASSERT_TRUE(IsPlaying());
  if (std::getenv("QV_TWO_INSTANCES_CHANGE") != nullptr) memory::Base()[300 * 4096 + 5] ^= 1;
  const std::string line = ExpectedLine(std::getenv("QV_TWO_INSTANCES_CHANGE") != nullptr);
  Play(EnsureSession().input_delay, log_, line);
  EXPECT_TRUE(log_.Has(line)) << log_.Text();
  std::fflush(nullptr);
  SendLeave();
}

// Player 1: hosts, sends its settings and three saves, plays, and sees player 2 leave.
void RunPlayer1(const app::testing::LogCapture& log, bool change) {
  const fs::path root = fs::temp_directory_path() /
                        ("qv_two_instances_" + std::to_string(platform::CurrentProcessId()));
  fs::remove_all(root);
  setenv("QV_TWO_INSTANCES_ROOT", root.c_str(), 1);
  const uint16_t port = testing::FreePort();
  setenv("QV_TWO_INSTANCES_PORT", std::to_string(port).c_str(), 1);
  if (change) setenv("QV_TWO_INSTANCES_CHANGE", "1", 1);
  const fs::path title = root / "player1" / "saves" / "E" / "UDATA" / "00000000";
  WriteText(title / "empty.dat", "");
  WriteText(title / "slot" / "nested" / "game.sav", std::string(1025, 's'));
  WriteText(title / "other.dat", "abc");
  WriteText(root / "player1" / "settings.toml", "[game]\nx = 1\n[audio]\nvolume = 9\n");
  WriteText(root / "player2" / "settings.toml", "[audio]\nvolume = 2\n");
  WriteText(root / "player2" / "saves" / "E" / "UDATA" / "00000000" / "mine.dat", "mine");
  fs::create_directories(root / "player1" / "program");
  fs::create_directories(root / "player2" / "program");
  Prepare("player1");
  setenv("XBE_NETPLAY", ("host:" + std::to_string(port)).c_str(), 1);
  ASSERT_TRUE(IsPlaying());

  platform::HeldProcess player2;
  int error = 0;
  ASSERT_TRUE(player2.Start(
      fs::read_symlink("/proc/self/exe"),
      {"--gtest_also_run_disabled_tests", "--gtest_filter=TwoInstances.DISABLED_Player2"}, error))
      << error;
  ASSERT_TRUE(player2.Release(error)) << error;
  RunSessionSetup();
  EXPECT_TRUE(log.Has("netplay: player 2 has the settings and saves\n"));
  Play(EnsureSession().input_delay, log, ExpectedLine(change));
  EXPECT_TRUE(log.Has(ExpectedLine(change))) << log.Text();
  EXPECT_TRUE(qv::testing::Eventually(
      [&] { return log.Has("netplay: the partner left the game; playing on alone\n"); },
      std::chrono::seconds(30)));
  int code = -1;
  ASSERT_TRUE(
      qv::testing::Eventually([&] { return player2.Ended(code); }, std::chrono::seconds(30)));
  EXPECT_EQ(code, 0);

  // Player 2's session folder holds exactly what came, its own files untouched.
  const fs::path session = root / "player2" / "program" / "online-session";
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(session)) {
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(session).string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"settings.toml", "saves/E/UDATA/00000000/empty.dat",
                                          "saves/E/UDATA/00000000/other.dat",
                                          "saves/E/UDATA/00000000/slot/nested/game.sav"}));
  EXPECT_EQ(ReadText(session / "saves/E/UDATA/00000000/slot/nested/game.sav"),
            std::string(1025, 's'));
  const std::string merged = ReadText(session / "settings.toml");
  EXPECT_NE(merged.find("[game]"), std::string::npos) << merged;
  EXPECT_NE(merged.find("[audio]\nvolume = 2\n"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("volume = 9"), std::string::npos) << merged;
  EXPECT_EQ(ReadText(root / "player2" / "settings.toml"), "[audio]\nvolume = 2\n");
  EXPECT_EQ(ReadText(root / "player2" / "saves" / "E" / "UDATA" / "00000000" / "mine.dat"), "mine");
  app::SetExeFolderForTest({});
  fs::remove_all(root);
}

TEST_F(TwoInstances, PlayAWholeSession) {
  RunPlayer1(log_, false);
}

TEST_F(TwoInstances, AChangedPageIsOutOfStepOnBoth) {
  RunPlayer1(log_, true);
}

}  // namespace
}  // namespace qv::netplay::two_instances_test
