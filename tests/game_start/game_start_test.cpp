// The game's own start-up in the whole program: QuillbyVantageGameStart boots the synthetic
// game's executable from its disc image on an X server of the test's own, on lavapipe with
// the validation layer on and sound into SDL's disk driver, and the test reads in its log
// how far the game's code got.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/xbe.h"
#include "game/testing/game_ledger.h"
#include "platform/testing/xvfb.h"
#include "tests/game_start/synthetic_game.h"
#include "tests/testing/program_run.h"

namespace qv::game_start {
namespace {

namespace fs = std::filesystem;

// The splash screen's four pictures take 16 s of the game's clock; the main menu waits on its
// title for a press far longer than the run lasts.
constexpr uint32_t kWaitMs = 45'000;
// In seconds of the run: a picture of the main menu.
constexpr char kPadScript[] = "30 SHOT\n";

using program_testing::ReadText;

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!server_.Start(error)) GTEST_SKIP() << error;
    WriteGameDisc(temp_ / "disc" / "game.iso");
    boot::fixtures::WriteTextFile(temp_ / "pad.txt", kPadScript);
  }

  program_testing::ProgramRun Play() {
    const fs::path root = temp_ / "run";
    program_testing::ProgramRun run = program_testing::RunProgram(
        QV_GAME_START_PROGRAM, root, temp_ / "disc" / "game.iso", server_.display(),
        {"XBE_PAD_SCRIPT=" + (temp_ / "pad.txt").string()}, kWaitMs);
    if (std::getenv("QV_GAME_START_LOG") != nullptr) {
      std::fputs(run.log.c_str(), stdout);
      for (const auto& file : fs::recursive_directory_iterator(root))
        if (file.path().string().find("rash") != std::string::npos && file.is_regular_file())
          std::fputs(ReadText(file.path()).c_str(), stdout);
    }
    return run;
  }

  platform::testing::XvfbServer server_;
  boot::fixtures::TempFolder temp_;
};

// The lines a run logs, in order from `at`; each missing one fails, naming the line.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "\"" << line << "\" not after offset " << at << "\n"
                                        << log;
    if (found != std::string::npos) at = found;
  }
}

// The executable carries every value of both ledgers at its address, in a section's file
// bytes, so that the loaded image holds what the fixtures plant: each entry inside the image
// or its placeholder block, and none overlapping another (a later one would overwrite it).
TEST(GameXbe, CarriesEveryLedgerValueAtItsAddress) {
  boot::Xbe xbe;
  std::string error;
  ASSERT_TRUE(boot::ParseXbe(xbe, GameXbe(), error)) << error;
  for (const testing::LedgerEntry& e : testing::FullLedger()) {
    SCOPED_TRACE(std::string(e.roles));
    const int64_t first = xbe.FileOffset(e.address);
    ASSERT_GE(first, 0) << std::hex << e.address;
    ASSERT_EQ(xbe.FileOffset(e.address + static_cast<uint32_t>(e.value.size()) - 1),
              first + static_cast<int64_t>(e.value.size()) - 1);
    EXPECT_EQ(0, std::memcmp(xbe.file.data() + first, e.value.data(), e.value.size()));
  }
}

// The front end's files, read from the disc in the order the run needs them: the splash
// screen's first picture at the front end's start, the fonts the splash screen loads, the
// main menu's two sheets (picture group 0, brought in during the first picture), then the
// splash screen's other two pictures. Each picture is found by the texture reader's last
// extension, after the DDS and PNG readers' names are missing.
void ExpectFrontEndRead(const std::string& log) {
  std::vector<std::string> lines;
  const auto picture = [&](const std::string& name) {
    lines.push_back("missing D:\\common\\textures\\" + name + ".dds");
    lines.push_back("open D:\\common\\textures\\" + name + ".bmp");
  };
  picture("splash_one");
  for (const char* font :
       {"font_0.fnt", "font.bmp", "mfont.bmp", "font_2.fnt", "font_4.fnt", "font_6.fnt"})
    lines.push_back(std::string("open D:\\common\\fonts\\") + font);
  for (const char* name : {"menu_sheet", "menu_frames", "splash_two", "splash_three"})
    picture(name);
  ExpectInOrder(log, lines);
}

// The front end's camera, placed at its default orbit, gives the device finite matrices: the
// view, the projection and the 2-D layer's world, each logged at its first setting.
void ExpectFiniteTransforms(const std::string& log) {
  const std::string key = "d3d: first SetTransform ";
  size_t seen = 0;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    ++seen;
  }
  EXPECT_NE(seen, 0u) << log;
}

// The game's own code runs from the entry through the static initialisers into game::Main:
// the initialise event, then the start's engine bring-up (the device created on the Vulkan
// backend, the engine's modules and pipelines opened), the debug font, the shell's
// initialisation (the front end's set-up ending in the splash screen's opening, the game
// audio's set-up on the host's sound output, the pads opened) and the debug menu; then the
// frames: the tick count read and the pads polled (the pad opened at the start is not
// reported again as an insertion, so it is opened once), the splash screen's pictures in
// turn, each opened again on its own request and activated, and at their end the splash
// screen freed and the main menu built, opened and made current, whose pre-step runs every
// frame from then on. No text sends the quit event from a pad (no described routine polls
// the game's own pad layer), so the run ends at the test's time limit.
TEST_F(GameStart, TheStartUpRunsThroughTheSplashScreensToTheMainMenu) {
  const program_testing::ProgramRun run = Play();
  ExpectInOrder(run.log, {"boot: title 51560001, entry 0012C405",
                          "thread 10 starts at 0012C405",
                          "game start: static objects constructed",
                          "game start: marked stand-in game::SdkSetPushBufferSize",
                          "game start: marked stand-in game::SdkXGetAVPack",
                          "game start: marked stand-in game::SdkGetAdapterCount",
                          "d3d: CreateDevice 640x480",
                          "vulkan: ready",
                          "game start: marked stand-in game::SdkDeviceCreateTexture",
                          "game start: marked stand-in game::CrtFopen",
                          "game start: marked stand-in game::SdkXGetAudioFlags",
                          "xapi: XInputOpen type 002A98F4 port 0",
                          "game start: marked stand-in game::SdkGetTickCount",
                          "game start: marked stand-in game::SdkXGetDeviceChanges",
                          "game start: marked stand-in slot 2 of screen 9's class",
                          "game start: marked stand-in slot 8 of screen 9's class",
                          "game start: marked stand-in game::CrtOperatorDelete",
                          "game start: marked stand-in slot 8 of screen 1's class",
                          "game start: marked stand-in slot 2 of screen 1's class",
                          "screenshot: "});
  ExpectFrontEndRead(run.log);
  ExpectFiniteTransforms(run.log);
  EXPECT_EQ(run.exit_code, -1) << run.log;
  const std::string opened = "xapi: XInputOpen";
  EXPECT_EQ(run.log.find(opened), run.log.rfind(opened)) << run.log;
  for (const char* never : {"no recompiled function", "unknown export", "vulkan validation:",
                            "which has no function", "game start: debug print", "guest trap",
                            "game start: the heap is full", "which is no live block"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
}

}  // namespace
}  // namespace qv::game_start
