// The game's own start-up in the whole program: QuillbyVantageGameStart boots the synthetic
// game's executable from its disc image on an X server of the test's own, on lavapipe with
// the validation layer on and sound into SDL's disk driver, and the test reads in its log
// how far the game's code got.

#include <cmath>
#include <cstdint>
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
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/testing/game_ledger.h"
#include "gpu/up/picture_files.h"
#include "platform/testing/xvfb.h"
#include "tests/game_start/audio_checks.h"
#include "tests/game_start/synthetic_game.h"
#include "tests/testing/program_run.h"

namespace qv::game_start {
namespace {

namespace fs = std::filesystem;

// The splash screen's four pictures take 16 s of the game's clock; the run quits by itself
// at about 74 s, and the limit only ends a run that does not.
constexpr uint32_t kWaitMs = 150'000;
// In seconds of the run: a picture of the main menu's title once it has settled; START on the
// title and A on its first item (a new game), which opens the storage check and, with the hard
// disk usable, the name entry; START to its OK key, A to ask, DOWN to "Yes" and A; then on the
// main menu's list UP to its last item (Exit), A, DOWN to "Yes" and A. The screens between the
// presses take frames, and a loaded machine draws as few as 8 a second: each press waits out
// the longest way there seen on one, with room to spare, and lasts for a few of its frames.
constexpr char kPadScript[] =
    "30 SHOT\n31 START 0.4\n35 A 0.4\n47 START 0.4\n50 A 0.4\n53 DOWN 0.4\n56 A 0.4\n"
    "64 UP 0.4\n67 A 0.4\n70 DOWN 0.4\n73 A 0.4\n";
// The golden's tolerance for a picture that went through a scaling pass, and a widget's
// colour's through the texture filter.
constexpr int kTolerance = 1;
constexpr int kItemTolerance = 6;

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

// R, G, B, A bytes, top row first; empty when the file is no PNG.
std::vector<uint8_t> Pixels(const fs::path& path, uint32_t& width, uint32_t& height) {
  gpu::PackPicture picture;
  if (!gpu::LoadPngFile(path, picture) || picture.levels.empty()) return {};
  width = picture.width;
  height = picture.height;
  return picture.levels[0];
}

float LedgerFloat(uint32_t address, size_t index = 0) {
  float value = 0;
  std::memcpy(&value, testing::FullLedgerAt(address).value.data() + 4 * index, 4);
  return value;
}

// A widget of the main menu as the ledger and the menu's set-up place it: its corner at the
// bottom left in screen fractions upward, its picture's rectangle in sheet units.
struct MenuWidget {
  std::string name;
  float x, y;
  uint32_t slot;
  int32_t u, v, w, h;
};

// A size in sheet units as the layout snaps it, in screen fractions.
float Snapped(int32_t units, uint32_t divisor) {
  const float steps = LedgerFloat(game::kPvsPercentScale.address);
  const float fraction = static_cast<float>(units) * FrontEndSheetUnit() / LedgerFloat(divisor);
  return std::floor(fraction * steps) / steps;
}

// The widgets the menu shows at its title: the four decorations, the logo backdrop and its
// seven letters (rectangles of the menu's set-up), and the backdrop panel at the bottom.
std::vector<MenuWidget> TitleWidgets() {
  std::vector<MenuWidget> widgets;
  const std::vector<uint8_t>& rects = testing::FullLedgerAt(game::kMenuDecorationRects).value;
  for (uint32_t j = 0; j < 4; ++j) {
    const auto r = [&](uint32_t k) {
      return static_cast<int32_t>(static_cast<int8_t>(rects[4 * j + k]));
    };
    widgets.push_back(
        {"decoration " + std::to_string(j), LedgerFloat(game::kMenuDecorationPositions, 2 * j),
         LedgerFloat(game::kMenuDecorationPositions, 2 * j + 1), 1, r(0), r(1), r(2), r(3)});
  }
  const int32_t letters[8][4] = {{0, 0, 6, 6},  {6, 0, 7, 6}, {13, 0, 6, 6}, {19, 0, 7, 6},
                                 {26, 0, 6, 6}, {0, 6, 7, 7}, {7, 6, 7, 6},  {0, 0, 27, 24}};
  for (uint32_t b = 0; b < 8; ++b) {
    widgets.push_back({b < 7 ? "letter " + std::to_string(b) : std::string("logo backdrop"),
                       LedgerFloat(game::kMenuLogoPositions, 2 * b),
                       LedgerFloat(game::kMenuLogoPositions, 2 * b + 1), b < 7 ? 1u : 2u,
                       letters[b][0], letters[b][1], letters[b][2], letters[b][3]});
  }
  widgets.push_back(
      {"panel", 0.08f, 0.05f + LedgerFloat(game::kMenuPanelLift.address), 2, 0, 24, 29, 7});
  return widgets;
}

// The letters bob on their waves by at most a 66th of the screen's height about their place,
// from their base up to their height (at most 7 units): the rows they sweep, as fractions from
// the top, are left out of the golden and searched for each letter.
double WaveTop() {
  return 1.0 - LedgerFloat(game::kMenuLogoPositions, 1) -
         Snapped(7, game::kScreenHeightDivisor.address) - 1.0 / 66;
}
double WaveBottom() {
  return 1.0 - LedgerFloat(game::kMenuLogoPositions, 1) + 1.0 / 66;
}

// The main menu at its title, 30 s into the run: the picture against the golden main_menu
// (QV_GOLDEN_UPDATE=1 writes it) outside the letters' rows, and each widget of the title found
// in it: the centre of one of its picture's units shows that unit's colour, the letters'
// anywhere in the rows they sweep.
void ExpectMainMenuPicture(const std::string& log) {
  const std::string key = "screenshot: ";
  const size_t at = log.find(key);
  ASSERT_NE(at, std::string::npos) << log;
  const size_t start = at + key.size();
  const fs::path shot = log.substr(start, log.find(" (", start) - start);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = Pixels(shot, width, height);
  ASSERT_FALSE(pixels.empty()) << shot;
  const fs::path golden = fs::path(QV_GAME_START_GOLDEN) / "main_menu.png";
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr)
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  uint32_t golden_width = 0, golden_height = 0;
  const std::vector<uint8_t> expected = Pixels(golden, golden_width, golden_height);
  ASSERT_EQ(golden_width, width) << golden;
  ASSERT_EQ(golden_height, height) << golden;
  const uint32_t wave_top = static_cast<uint32_t>(WaveTop() * height);
  const uint32_t wave_bottom = static_cast<uint32_t>(WaveBottom() * height) + 1;
  size_t differing = 0;
  for (uint32_t y = 0; y < height; ++y) {
    if (y >= wave_top && y <= wave_bottom) continue;
    for (size_t i = 4 * size_t{y} * width; i < 4 * size_t{y + 1} * width; ++i)
      if (std::abs(int{expected[i]} - int{pixels[i]}) > kTolerance) ++differing;
  }
  EXPECT_EQ(differing, 0u) << shot << " differs from " << golden;

  const auto matches = [&](uint32_t x, uint32_t y, uint32_t rgb) {
    const size_t p = 4 * (size_t{y} * width + x);
    for (uint32_t c = 0; c < 3; ++c) {
      const int want = static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF);
      if (std::abs(want - int{pixels[p + c]}) > kItemTolerance) return false;
    }
    return true;
  };
  for (const MenuWidget& wd : TitleWidgets()) {
    SCOPED_TRACE(wd.name);
    // The unit a third of the way in from the picture's left and two thirds down from its
    // top, at its centre (below the letters on the logo's backdrop); the picture stands
    // upright, its top row at the widget's top.
    const int32_t du = wd.w / 3, dv = 2 * wd.h / 3;
    const uint32_t rgb = FrontEndSheetColour(wd.slot, wd.u + du, wd.v + dv);
    const float sx = Snapped(wd.w, game::kScreenWidthDivisor.address);
    const float sy = Snapped(wd.h, game::kScreenHeightDivisor.address);
    const double fx = wd.x + sx * (du + 0.5) / wd.w;
    const double fy = 1.0 - (wd.y + sy - sy * (dv + 0.5) / wd.h);
    const uint32_t x = static_cast<uint32_t>(fx * width);
    bool found = false;
    if (wd.name.rfind("letter", 0) == 0) {
      for (uint32_t y = wave_top; y <= wave_bottom && !found; ++y) found = matches(x, y, rgb);
    } else {
      found = matches(x, static_cast<uint32_t>(fy * height), rgb);
    }
    EXPECT_TRUE(found) << std::hex << rgb << " at " << fx << ", " << fy;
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
                          "screenshot: ",
                          "game start: marked stand-in game::SdkGetDiskFreeSpaceExA",
                          "game start: marked stand-in slot 2 of screen 17's class",
                          "game start: marked stand-in slot 2 of screen 3's class",
                          "game start: marked stand-in slot 6 of screen 3's class",
                          "quillby: main menu > Exit > Yes: quitting",
                          "Exit (0)"});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  ExpectFrontEndRead(run.log);
  ExpectFiniteTransforms(run.log);
  ExpectMainMenuPicture(run.log);
  // The audio start-up, global load and level 1's load read their files from the disc. What
  // plays is the front end's cues on the presses, sounds of the whole game's bank (the
  // selection's and the cursor's): level 1's stream waits for a level's audio start, and no
  // music is asked for.
  ExpectAudioFilesRead(run.log);
  const Capture capture = ReadCapture(temp_ / "run" / "audio.raw");
  EXPECT_GE(capture.frames, 20u * 48000);
  ExpectBankZeroSounds(capture);
  const std::string opened = "xapi: XInputOpen";
  EXPECT_EQ(run.log.find(opened), run.log.rfind(opened)) << run.log;
  for (const char* never : {"no recompiled function", "unknown export", "vulkan validation:",
                            "which has no function", "game start: debug print", "guest trap",
                            "game start: the heap is full", "which is no live block"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
}

}  // namespace
}  // namespace qv::game_start
