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
#include "tests/game_start/audio_checks.h"
#include "tests/game_start/synthetic_game.h"
#include "tests/testing/program_run.h"

namespace qv::game_start {
namespace {

namespace fs = std::filesystem;

// The splash screen's four pictures take 16 s of the game's clock; the run quits by itself
// at about 39 s, and the limit only ends a run that does not.
constexpr uint32_t kWaitMs = 60'000;
// In seconds of the run: a picture of the main menu's title; START on the title and A on its
// first item (a new game), which opens the storage check and, with the hard disk usable, the
// name entry; START to its OK key, A to ask, DOWN to "Yes" and A; then on the main menu's list
// UP to its last item (Exit), A, DOWN to "Yes" and A. The presses are a second apart, long
// enough for a frame of a loaded machine to see each one and its release.
constexpr char kPadScript[] =
    "21 SHOT\n22 START 0.3\n24 A 0.3\n28 START 0.3\n29 A 0.3\n30 DOWN 0.3\n31 A 0.3\n35 UP 0.3\n"
    "36 A 0.3\n37 DOWN 0.3\n38 A 0.3\n";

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

// The game's own code runs from the entry through the static initialisers into game::Main:
// the initialise event, then the start's engine bring-up (the device created on the Vulkan
// backend, the engine's modules and pipelines opened), the debug font, the shell's
// initialisation (the front end's set-up ending in the splash screen's opening, the game
// audio's set-up on the host's sound output, the pads opened) and the debug menu; then the
// frames: the tick count read and the pads polled (the pad opened at the start is not
// reported again as an insertion, so it is opened once), the splash screen's pictures in
// turn, each opened again on its own request and activated, and at their end the splash
// screen freed and the main menu built, opened and made current; then the pad's presses: the
// title, the storage check, the name entry and its prompt, the main menu's list and its exit
// prompt, whose "Yes" quits through the PC's quit and the program ends with 0. No text sends
// the game's own quit event from a pad (no described routine polls the game's own pad layer),
// so the game's shutdown events do not run.
TEST_F(GameStart, TheStartUpRunsToTheMainMenuAndQuitsFromIt) {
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
                          "game start: marked stand-in game::SdkXGetAudioFlags",
                          "xapi: XInputOpen type 002A98F4 port 0",
                          "game start: marked stand-in game::CrtFopen",
                          "game start: marked stand-in game::SdkGetTickCount",
                          "game start: marked stand-in game::SdkXGetDeviceChanges",
                          "game start: marked stand-in slot 2 of screen 9's class",
                          "game start: marked stand-in slot 8 of screen 9's class",
                          "game start: marked stand-in game::CrtOperatorDelete",
                          "game start: marked stand-in slot 8 of screen 1's class",
                          "game start: marked stand-in slot 2 of screen 1's class",
                          "screenshot: ",
                          "game start: marked stand-in game::SdkGetDiskFreeSpaceExA",
                          "game start: marked stand-in slot 2 of screen 17's class",
                          "game start: marked stand-in slot 2 of screen 3's class",
                          "game start: marked stand-in slot 6 of screen 3's class",
                          "quillby: main menu > Exit > Yes: quitting",
                          "Exit (0)"});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  // The audio start-up, global load and level 1's load read their files from the disc. What
  // plays is the front end's cues on the presses, sounds of the whole game's bank (the
  // selection's and the cursor's): level 1's stream waits for a level's audio start, and no
  // music is asked for.
  ExpectAudioFilesRead(run.log);
  const Capture capture = ReadCapture(temp_ / "run" / "audio.raw");
  EXPECT_GE(capture.frames, 20u * 48000);
  ExpectBankZeroSoundsOnly(capture);
  const std::string opened = "xapi: XInputOpen";
  EXPECT_EQ(run.log.find(opened), run.log.rfind(opened)) << run.log;
  for (const char* never : {"no recompiled function", "unknown export", "vulkan validation:",
                            "which has no function", "game start: debug print", "guest trap",
                            "game start: the heap is full", "which is no live block"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
}

}  // namespace
}  // namespace qv::game_start
