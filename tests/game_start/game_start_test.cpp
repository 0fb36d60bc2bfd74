// The game's own start-up in the whole program: QuillbyVantageGameStart boots the synthetic
// game's executable from its disc image on an X server of the test's own, on lavapipe with
// the validation layer on and sound into SDL's disk driver, and the test reads in its log
// how far the game's code got.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/xbe.h"
#include "engine/core/image_data.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/options/image_data.h"
#include "game/testing/game_ledger.h"
#include "game/testing/game_ledger_audio.h"
#include "platform/testing/xvfb.h"
#include "runtime/testing/float_watch_log.h"
#include "tests/game_start/audio_checks.h"
#include "tests/game_start/game_disc_player.h"
#include "tests/game_start/image_reads_list.h"
#include "tests/game_start/synthetic_game.h"
#include "tests/testing/program_run.h"

namespace qv::game_start::game_start_test {
namespace {

namespace fs = std::filesystem;

// The splash screen's four pictures take 16 s of the game's clock and the main menu's first
// title waits 5 s more; the run quits by itself at about 83 s, and the limit only ends a run
// that does not.
constexpr uint32_t kWaitMs = 150'000;
// In seconds of the run: six pictures of the main menu's title once it has settled, 0.7 s
// apart (a picture takes some 0.4 s to be taken, and a request made meanwhile is lost), so
// that their phases in the press-START line's blink, lit for the later half of every second,
// leave no gap wider than 0.3 s and show it lit and dark unless their lateness differs by 0.2 s;
// START on the title and A on its first item (a new game), which opens the storage check and, with
// the hard disk usable, the name entry; START to its OK key, A to ask, DOWN to "Yes" and A; a
// picture of the main menu's list once it has slid in, two seconds before UP moves its cursor;
// then UP to its last item (Exit), A, DOWN to "Yes" and A. The screens between the presses
// take frames, and a loaded machine draws as few as 8 a second: each press waits out the
// longest way there seen on one, with room to spare, and lasts for a few of its frames.
constexpr char kPadScript[] =
    "35 SHOT\n35.7 SHOT\n36.4 SHOT\n37.1 SHOT\n37.8 SHOT\n38.5 SHOT\n39.5 START 0.4\n"
    "43.5 A 0.4\n55.5 START 0.4\n58.5 A 0.4\n61.5 DOWN 0.4\n64.5 A 0.4\n70.5 SHOT\n72.5 UP 0.4\n"
    "75.5 A 0.4\n78.5 DOWN 0.4\n81.5 A 0.4\n";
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
  }

  // A run with the pad script `script` and, when `settings` is not empty, that settings file,
  // stopped once its log satisfies `until` when one is given, with `environment` added.
  // The run's folders are below temp_ / `folder`.
  program_testing::ProgramRun Play(const std::string& script, uint32_t wait_ms,
                                   const std::string& settings = {},
                                   const program_testing::LogCheck& until = nullptr,
                                   std::vector<std::string> environment = {},
                                   const std::string& folder = "run") {
    boot::fixtures::WriteTextFile(temp_ / "pad.txt", script);
    const fs::path root = temp_ / folder;
    if (!settings.empty()) {
      fs::create_directories(root / "data");
      boot::fixtures::WriteTextFile(root / "data" / "settings.toml", settings);
    }
    environment.push_back("XBE_PAD_SCRIPT=" + (temp_ / "pad.txt").string());
    program_testing::ProgramRun run =
        program_testing::RunProgram(QV_GAME_START_PROGRAM, root, temp_ / "disc" / "game.iso",
                                    server_.display(), std::move(environment), wait_ms, until);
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

float LedgerFloat(uint32_t address, size_t index = 0) {
  float value = 0;
  std::memcpy(&value, testing::FullLedgerAt(address).value.data() + 4 * index, 4);
  return value;
}

// How a widget of the main menu moves on screen: still; bobbing on the letters' waves; or
// zoomed about its centre and pulsing there, as the list's highlighted item is drawn; or
// blinking in place, as the title's press-START line.
enum class Motion { kStill, kBobbing, kZoomPulse, kBlinking };

// A widget of the main menu as the ledger and the menu's set-up place it: its corner at the
// bottom left in screen fractions upward, its picture's rectangle in sheet units. A dimmable
// one shows at its own alpha over what lies behind it. A turned one's picture lies a quarter
// turned: w and h are its size on the screen, its sheet's v running along the screen's x from
// v and its u up the screen from u. It is looked at `down` of the way down from its top.
struct MenuWidget {
  std::string name;
  float x, y;
  uint32_t slot;
  int32_t u, v, w, h;
  Motion motion = Motion::kStill;
  bool dimmable = false;
  bool turned = false;
  float down = 2.0f / 3;
};

// A size in sheet units as the layout snaps it, in screen fractions.
float Snapped(int32_t units, uint32_t divisor) {
  const float steps = LedgerFloat(game::kPvsPercentScale.address);
  const float fraction = static_cast<float>(units) * FrontEndSheetUnit() / LedgerFloat(divisor);
  return std::floor(fraction * steps) / steps;
}

int32_t RectByte(uint32_t table, uint32_t entry, uint32_t k) {
  return static_cast<int8_t>(testing::FullLedgerAt(table).value[4 * entry + k]);
}

// The four decorations and the logo's backdrop and seven letters (rectangles of the menu's
// set-up), which the menu shows at its title and with its list.
std::vector<MenuWidget> LogoAndDecorations() {
  std::vector<MenuWidget> widgets;
  for (uint32_t j = 0; j < 4; ++j) {
    const auto r = [&](uint32_t k) { return RectByte(game::kMenuDecorationRects, j, k); };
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
                       letters[b][0], letters[b][1], letters[b][2], letters[b][3],
                       b < 7 ? Motion::kBobbing : Motion::kStill});
  }
  return widgets;
}

// The press-START line: 13 sheet units wide and 2 high, at the first item's height, its left
// edge where the menu's set-up centres it (its picture is not looked at, only whether it is
// drawn).
MenuWidget PressStartLine() {
  const float width =
      LedgerFloat(game::kAtlasScale.address) * 13 / LedgerFloat(game::kScreenWidthDivisor.address);
  const float x =
      (LedgerFloat(game::kFloatOne.address) - width) / LedgerFloat(game::kGridPitchMargin.address);
  return {"press-START line", x, LedgerFloat(game::kMenuItemPositions, 1), 1, 0, 0, 13, 2,
          Motion::kBlinking};
}

// The first title's widgets: the logo, the decorations, the backdrop panel at the bottom, the
// bar over its lower part (shown by the first title's wait, 32 units by 3 from column 29 of
// sheet 2, turned) and the press-START line. The panel is looked at in its upper third, which
// the bar leaves.
std::vector<MenuWidget> TitleWidgets() {
  std::vector<MenuWidget> widgets = LogoAndDecorations();
  const float panel_y = 0.05f + LedgerFloat(game::kMenuPanelLift.address);
  widgets.push_back(
      {"panel", 0.08f, panel_y, 2, 0, 24, 29, 7, Motion::kStill, false, false, 1.0f / 3});
  widgets.push_back({"bar", 0.1f, 0.05f, 2, 29, 0, 32, 3, Motion::kStill, false, true});
  widgets.push_back(PressStartLine());
  return widgets;
}

// The list's widgets: the logo, the decorations and the list's four items, the menu's pieces 2
// to 5 at their positions and with their rectangles of sheet 1. The cursor enters the list on
// its first item (a new game), which is highlighted; the second (the story) is dimmed while
// the story is locked, as it is for a new game.
std::vector<MenuWidget> ListWidgets() {
  std::vector<MenuWidget> widgets = LogoAndDecorations();
  for (uint32_t i = 2; i < 6; ++i) {
    const auto r = [&](uint32_t k) { return RectByte(game::kMenuItemRects, i, k); };
    widgets.push_back({"item " + std::to_string(i), LedgerFloat(game::kMenuItemPositions, 2 * i),
                       LedgerFloat(game::kMenuItemPositions, 2 * i + 1), 1, r(0), r(1), r(2), r(3),
                       i == 2 ? Motion::kZoomPulse : Motion::kStill, i == 3});
  }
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

// The highlighted item's zoom pulse (its mode, 16, a step above the pulses' middle mode 15):
// the picture zoomed about its centre by C + S, then widened by G·e and flattened by as much
// about the same centre, where e = 0.0001 × f × the widget's rate (0.5 from its
// construction) and the triangle wave f swings between ±800·P1.
double ZoomScale() {
  return LedgerFloat(game::kZoomUnit.address) + LedgerFloat(game::kZoomStep.address);
}
double PulseReach() {
  const double e = 0.0001 * 800 * LedgerFloat(game::kPulseOffsetRise.address) * 0.5;
  return LedgerFloat(game::kEffectDivisor.address) * e / 2;
}

// A rectangle of pixels, both corners included.
struct PixelBox {
  uint32_t left, top, right, bottom;
  bool Holds(uint32_t x, uint32_t y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};

// The pixels a widget's picture may cover however it moves, with a pixel of the filter's
// around them: the rows the letters sweep, the box of the pulse's widest and tallest reach
// (which holds a blinking widget's picture too).
PixelBox Sweep(const MenuWidget& wd, uint32_t width, uint32_t height) {
  const auto clamp = [](double v, uint32_t size) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, size - 1.0));
  };
  if (wd.motion == Motion::kBobbing) {
    return {0, clamp(WaveTop() * height, height), width - 1,
            clamp(WaveBottom() * height + 1, height)};
  }
  const double sx = Snapped(wd.w, game::kScreenWidthDivisor.address);
  const double sy = Snapped(wd.h, game::kScreenHeightDivisor.address);
  const double cx = wd.x + sx / 2, cy = 1.0 - (wd.y + sy / 2);
  const double half_w = sx * ZoomScale() / 2 + PulseReach();
  const double half_h = sy * ZoomScale() / 2 + PulseReach();
  return {clamp((cx - half_w) * width - 1, width), clamp((cy - half_h) * height - 1, height),
          clamp((cx + half_w) * width + 1, width), clamp((cy + half_h) * height + 1, height)};
}

// A screenshot and its golden `name` (QV_GOLDEN_UPDATE=1 writes the golden from it), both of
// one size.
struct Pictures {
  std::vector<uint8_t> shot, golden;
  uint32_t width = 0, height = 0;
  fs::path golden_path;
};
void ReadWithGolden(const fs::path& shot, const std::string& name, Pictures& out) {
  out.shot = program_testing::PngPixels(shot, out.width, out.height);
  ASSERT_FALSE(out.shot.empty()) << shot;
  out.golden_path = fs::path(QV_GAME_START_GOLDEN) / (name + ".png");
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr)
    fs::copy_file(shot, out.golden_path, fs::copy_options::overwrite_existing);
  uint32_t golden_width = 0, golden_height = 0;
  out.golden = program_testing::PngPixels(out.golden_path, golden_width, golden_height);
  ASSERT_EQ(golden_width, out.width) << out.golden_path;
  ASSERT_EQ(golden_height, out.height) << out.golden_path;
}

// A picture of the main menu against its golden `name` (QV_GOLDEN_UPDATE=1 writes it) outside
// the pixels its moving widgets sweep, and each widget found in it: the centre of one of its
// picture's units shows that unit's colour, a moving widget's anywhere in its sweep, and a
// dimmable one's over the backdrop just left of it, at any alpha.
void ExpectMenuPicture(const fs::path& shot, const std::string& name,
                       const std::vector<MenuWidget>& widgets) {
  SCOPED_TRACE(name);
  Pictures pictures;
  ReadWithGolden(shot, name, pictures);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<uint8_t>& pixels = pictures.shot;
  const std::vector<uint8_t>& expected = pictures.golden;
  const uint32_t width = pictures.width, height = pictures.height;
  const fs::path golden = pictures.golden_path;
  std::vector<PixelBox> moving;
  for (const MenuWidget& wd : widgets)
    if (wd.motion != Motion::kStill) moving.push_back(Sweep(wd, width, height));
  size_t differing = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (std::any_of(moving.begin(), moving.end(),
                      [&](const PixelBox& b) { return b.Holds(x, y); }))
        continue;
      const size_t p = 4 * (size_t{y} * width + x);
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int{expected[p + c]} - int{pixels[p + c]}) > kTolerance) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u) << shot << " differs from " << golden;

  const auto channel = [](uint32_t rgb, uint32_t c) {
    return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF);
  };
  const auto at = [&](uint32_t x, uint32_t y, uint32_t c) {
    return int{pixels[4 * (size_t{y} * width + x) + c]};
  };
  const auto matches = [&](uint32_t x, uint32_t y, uint32_t rgb) {
    for (uint32_t c = 0; c < 3; ++c)
      if (std::abs(channel(rgb, c) - at(x, y, c)) > kItemTolerance) return false;
    return true;
  };
  // The colour over the backdrop at (bx, y) at the alpha its most changed channel shows.
  const auto blends = [&](uint32_t x, uint32_t y, uint32_t bx, uint32_t rgb) {
    uint32_t widest = 0;
    for (uint32_t c = 1; c < 3; ++c)
      if (std::abs(channel(rgb, c) - at(bx, y, c)) >
          std::abs(channel(rgb, widest) - at(bx, y, widest)))
        widest = c;
    const double alpha = static_cast<double>(at(x, y, widest) - at(bx, y, widest)) /
                         (channel(rgb, widest) - at(bx, y, widest));
    if (!(alpha > 0.1 && alpha < 1.05)) return false;
    for (uint32_t c = 0; c < 3; ++c) {
      const double want = at(bx, y, c) + alpha * (channel(rgb, c) - at(bx, y, c));
      if (std::abs(want - at(x, y, c)) > kItemTolerance) return false;
    }
    return true;
  };
  for (const MenuWidget& wd : widgets) {
    SCOPED_TRACE(wd.name);
    // The unit a third of the way in from the picture's left and `down` (two thirds unless
    // said) down from its top, at its centre (below the letters on the logo's backdrop); the
    // picture stands upright, its top row at the widget's top, unless it is turned.
    const int32_t du = wd.w / 3, dv = static_cast<int32_t>(wd.down * static_cast<float>(wd.h));
    const uint32_t rgb = wd.turned ? FrontEndSheetColour(wd.slot, wd.u + wd.h - 1 - dv, wd.v + du)
                                   : FrontEndSheetColour(wd.slot, wd.u + du, wd.v + dv);
    const float sx = Snapped(wd.w, game::kScreenWidthDivisor.address);
    const float sy = Snapped(wd.h, game::kScreenHeightDivisor.address);
    const double fx = wd.x + sx * (du + 0.5) / wd.w;
    const double fy = 1.0 - (wd.y + sy - sy * (dv + 0.5) / wd.h);
    const uint32_t x = static_cast<uint32_t>(fx * width);
    const uint32_t y = static_cast<uint32_t>(fy * height);
    bool found = false;
    if (wd.motion == Motion::kBobbing) {
      const PixelBox rows = Sweep(wd, width, height);
      for (uint32_t r = rows.top; r <= rows.bottom && !found; ++r) found = matches(x, r, rgb);
    } else if (wd.motion == Motion::kZoomPulse) {
      const PixelBox box = Sweep(wd, width, height);
      for (uint32_t r = box.top; r <= box.bottom && !found; ++r)
        for (uint32_t c = box.left; c <= box.right && !found; ++c) found = matches(c, r, rgb);
    } else if (wd.motion == Motion::kBlinking) {
      continue;  // lit or dark by its phase: ExpectBlinks looks at it over several pictures
    } else if (wd.dimmable) {
      const uint32_t left = static_cast<uint32_t>(wd.x * width);
      ASSERT_GE(left, 3u);
      found = blends(x, y, left - 3, rgb);
    } else {
      found = matches(x, y, rgb);
    }
    EXPECT_TRUE(found) << std::hex << rgb << " at " << fx << ", " << fy;
  }
}

// A blinking widget is lit in some of the pictures and dark in others: its centre differs
// from the backdrop just left of it, or shows the backdrop's colour there.
void ExpectBlinks(const std::vector<fs::path>& shots, const MenuWidget& wd) {
  SCOPED_TRACE(wd.name);
  size_t lit = 0, dark = 0;
  for (const fs::path& shot : shots) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = program_testing::PngPixels(shot, width, height);
    ASSERT_FALSE(pixels.empty()) << shot;
    const float sx = Snapped(wd.w, game::kScreenWidthDivisor.address);
    const float sy = Snapped(wd.h, game::kScreenHeightDivisor.address);
    const uint32_t x = static_cast<uint32_t>((wd.x + sx / 2) * width);
    const uint32_t y = static_cast<uint32_t>((1.0 - (wd.y + sy / 2)) * height);
    const uint32_t left = static_cast<uint32_t>(wd.x * width);
    ASSERT_GE(left, 3u);
    int difference = 0;
    for (uint32_t c = 0; c < 3; ++c)
      difference =
          std::max(difference, std::abs(int{pixels[4 * (size_t{y} * width + x) + c]} -
                                        int{pixels[4 * (size_t{y} * width + left - 3) + c]}));
    if (difference > kItemTolerance)
      ++lit;
    else
      ++dark;
  }
  EXPECT_NE(lit, 0u) << "never drawn";
  EXPECT_NE(dark, 0u) << "never dark";
}

// The run's pictures: the main menu's title six times (each against the golden
// main_menu_title, the press-START line blinking in them) and the main menu with its list
// (golden main_menu).
void ExpectMainMenuPictures(const std::string& log) {
  const std::vector<fs::path> shots = program_testing::Screenshots(log);
  ASSERT_EQ(shots.size(), 7u) << log;
  const std::vector<fs::path> title(shots.begin(), shots.begin() + 6);
  for (const fs::path& shot : title) ExpectMenuPicture(shot, "main_menu_title", TitleWidgets());
  ExpectBlinks(title, PressStartLine());
  ExpectMenuPicture(shots[6], "main_menu", ListWidgets());
}

// The game's own code runs from the entry through the static initialisers into game::Main:
// the initialise event, then the start's engine bring-up (the device created on the Vulkan
// backend, the engine's modules and pipelines opened), the debug font, the shell's
// initialisation (the front end's set-up ending in the splash screen's opening, the game
// audio's set-up on the host's sound output, the pads opened) and the debug menu (its text
// page read from the disc); then the frames: the tick count read and the pads polled (the
// pad opened at the start is not reported again as an insertion, so it is opened once), the
// splash screen's pictures in turn, each opened again on its own request and activated, and
// at their end the splash screen freed and the main menu built, opened and made current; then
// the pad's presses: the title, the storage check, the name entry and its prompt, the main
// menu's list and its exit prompt, whose "Yes" quits through the PC's quit and the program
// ends with 0. No text sends the game's own quit event from a pad (no described routine polls
// the game's own pad layer), so the game's shutdown events do not run. Every file the game
// opens has a name the disc maps. The run traces the image addresses it reads, each of which
// the kept list of the runs' reads holds.
TEST_F(GameStart, TheStartUpRunsToTheMainMenuAndQuitsFromIt) {
  const fs::path reads = temp_ / "start_up_reads.txt";
  const program_testing::ProgramRun run =
      Play(kPadScript, kWaitMs, {}, nullptr, ImageReadsEnvironment(reads));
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
                          "open D:\\debug.txt",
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
  ExpectMainMenuPictures(run.log);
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
  for (const char* never :
       {"no recompiled function", "unknown export", "vulkan validation:", "which has no function",
        "game start: debug print", "guest trap", "game start: the heap is full",
        "which is no live block", "NtCreateFile: no mapping for"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
  // The image's values it read are those the kept list gives the planted values' check; its
  // frames fall as the machine's load has them, so a listed read it did not make is no fault.
  ExpectReadsListed(reads, "start-up", false);
}

// The level's run is played under lockstep (XBE_LOCKSTEP), where every frame is a sixtieth of
// a second of the game's clock and the run's frames fall the same way each time, and its pad
// script is timed by the frames (XBE_PAD_STEPS=60: its seconds are sixty frames), so that its
// presses land at the same frames of play on a loaded machine and an idle one. In the script's
// seconds: the way to the main menu's list as the exit's run takes it (the splash screen's
// pictures take 16 of them and the first title's wait 5 more), then A on the item the cursor
// enters the list on, Story Mode.
// Frames are the run's cost: the presses come as early as trial runs found their screens take
// them, with half a second or more to spare (under lockstep a press lost once is lost on every
// run, and the run then never reaches play).
constexpr char kStoryMenuScript[] =
    "22.5 START 0.4\n25 A 0.4\n29 START 0.4\n30.5 A 0.4\n32 DOWN 0.4\n33.5 A 0.4\n37 A 0.4\n";
const std::vector<std::string> kLockstepEnvironment = {"XBE_LOCKSTEP=1", "XBE_PAD_STEPS=60",
                                                       "XBE_FLOAT_TRAP=all"};
constexpr double kStepsPerSecond = 60;
// The frame of the run that is the first of play under that script; the presses in play are
// timed from it.
constexpr uint32_t kPlayBegins = 2314;
constexpr char kPlayBeginsLine[] = "game start: play begins at frame %u of the run";
// Frames of play: the pictures of the level (while the ring effect runs around the actor, while
// the actor moves and once it has moved), LEFT, which moves the actor along the camera's
// heading, across the start's +x edge, to the neighbouring point; the 300th frame, by which
// the mover's trigger has been taken and after which START pauses; DOWN to Quit and A, which
// opens its prompt on its second item; DOWN to the third item the quit hook adds ("Quit to
// desktop") and A.
constexpr const auto& kLevelShots = kLevelShotFrames;
constexpr size_t kShots = std::size(kLevelShots);
constexpr uint32_t kMoveFrame = 150;
constexpr uint32_t kPlayFrames = 300;
struct PlayPress {
  uint32_t frame;
  const char* name;
};
constexpr PlayPress kPlayPresses[] = {{kMoveFrame, "LEFT"}, {310, "START"}, {360, "DOWN"},
                                      {390, "A"},           {420, "DOWN"},  {450, "A"}};
// A press lasts this many frames.
constexpr uint32_t kPressFrames = 6;

// The script: the menu's presses, then those of play, each from half a frame before its
// frame, so that the frame's count is past it whatever the rounding. The pictures are asked
// for by the presented frame (XBE_SHOT_FRAMES), one a frame of the run under lockstep, so that
// both runs take them at the same frame while the ring and the sparks move from frame to frame.
std::vector<std::string> StoryEnvironment() {
  std::vector<std::string> environment = kLockstepEnvironment;
  std::string frames;
  for (const uint32_t shot : kLevelShots)
    frames += (frames.empty() ? "" : ",") + std::to_string(kPlayBegins + shot);
  environment.push_back("XBE_SHOT_FRAMES=" + frames);
  return environment;
}
std::string StoryPadScript() {
  std::string script = kStoryMenuScript;
  char line[64];
  const auto at = [](uint32_t frame) { return (kPlayBegins + frame - 0.5) / kStepsPerSecond; };
  for (const PlayPress& p : kPlayPresses) {
    std::snprintf(line, sizeof line, "%.5f %s %.5f\n", at(p.frame), p.name,
                  kPressFrames / kStepsPerSecond);
    script += line;
  }
  return script;
}

// The story's reads are traced from its first frame: the way to Story Mode is the start-up
// run's as far as the main menu's list, so that the kept list's reads of that way are checked
// both ways on every run under lockstep, where the start-up run's own frames fall as the
// machine's load has them.

constexpr char kSkipIntroSettings[] = "[game]\nskip_intro = true\n";
// The level's first frame comes some 2000 frames into the run, which a loaded machine draws at
// 8 a second; the limit only ends a run that does not get there.
constexpr uint32_t kStoryWaitMs = 800'000;
constexpr char kPlayersFrame[] =
    "game start: marked stand-in game::PlayerFrame answers for the image";
constexpr char kActorAt[] = "game start: frame %u of play, the actor at %f %f %f";
constexpr char kMoverAt[] =
    "game start: frame %u of play, the mover at %f %f %f, its trigger's actions taken %u";
constexpr char kHashLine[] = "game start: frame %u of play, guest memory hash ";

std::string PlayFrameLine(uint32_t frame) {
  return "game start: frame " + std::to_string(frame) + " of play,";
}

std::string HashLinePrefix() {
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, kHashLine, kHashFrame);
  return prefix;
}
// The run's line of the memory's hash; empty when it has none.
std::string HashLine(const std::string& log) {
  const size_t at = log.find(HashLinePrefix());
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// The log as far as the end of the first line holding `text`; all of it when none does.
std::string LogThrough(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  return at == std::string::npos ? log : log.substr(0, log.find('\n', at) + 1);
}

// A picture of the level against its golden `name` (QV_GOLDEN_UPDATE=1 writes it): under
// lockstep the level is drawn the same at the same frame of play.
void ExpectLevelGolden(const fs::path& shot, const std::string& name) {
  SCOPED_TRACE(name);
  Pictures pictures;
  ReadWithGolden(shot, name, pictures);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<uint8_t>& pixels = pictures.shot;
  const std::vector<uint8_t>& expected = pictures.golden;
  const fs::path golden = pictures.golden_path;
  size_t differing = 0;
  for (size_t p = 0; p < pixels.size(); p += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int{expected[p + c]} - int{pixels[p + c]}) > kTolerance) ++differing;
  EXPECT_EQ(differing, 0u) << shot << " differs from " << golden;
}

// The camera's view at a frame of play, as the player's frame logged it: a point of the world
// goes to (x / z, y / z) of its product with the rows, fractions of the view's window.
struct View {
  float rows[4][3];
  bool Project(const float p[3], double& fx, double& fy) const {
    double q[3];
    for (uint32_t k = 0; k < 3; ++k)
      q[k] = p[0] * rows[0][k] + p[1] * rows[1][k] + p[2] * rows[2][k] + rows[3][k];
    if (!(q[2] > 0)) return false;
    fx = q[0] / q[2];
    fy = q[1] / q[2];
    return true;
  }
};
bool ViewAt(const std::string& log, uint32_t frame, View& view) {
  const std::string key = PlayFrameLine(frame) + " the camera's view ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return false;
  float* r = &view.rows[0][0];
  return std::sscanf(log.c_str() + at + key.size(), "%f %f %f / %f %f %f / %f %f %f / %f %f %f", r,
                     r + 1, r + 2, r + 3, r + 4, r + 5, r + 6, r + 7, r + 8, r + 9, r + 10,
                     r + 11) == 12;
}

// Where the actor's model and the actor stood on a frame of a picture, as the player's frame
// logged them.
bool ModelAt(const std::string& log, uint32_t frame, float model[3], float actor[3]) {
  const std::string key = PlayFrameLine(frame) + " the actor's model at ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return false;
  return std::sscanf(log.c_str() + at + key.size(), "%f %f %f, the actor at %f %f %f", model,
                     model + 1, model + 2, actor, actor + 1, actor + 2) == 6;
}

// The level ring effect's state, radius and height on a frame of a picture, as the player's
// frame logged them.
struct RingState {
  int state = 0;
  float radius = 0, height = 0;
};
bool RingAt(const std::string& log, uint32_t frame, RingState& ring) {
  const std::string key = PlayFrameLine(frame) + " the ring effect in state ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return false;
  return std::sscanf(log.c_str() + at + key.size(), "%d at radius %f and height %f", &ring.state,
                     &ring.radius, &ring.height) == 3;
}

// A colour word of the engine's (red in its low byte) or of the file's, by channel.
int EngineChannel(uint32_t word, uint32_t c) {
  return static_cast<int>((word >> (8 * c)) & 0xFF);
}
// A texel's colour (0xAARRGGBB), by channel from red.
int TexelChannel(uint32_t argb, uint32_t c) {
  return static_cast<int>((argb >> (16 - 8 * c)) & 0xFF);
}

// Level 1's lights, the light list's default ones (its load drops the file's): an ambient light
// of this grey and two directional lights, of these greys, turned by these angles about x, then
// y, then z (degrees).
constexpr double kDefaultAmbient = 0.5;
struct DefaultLamp {
  double grey;
  double turn[3];
};
constexpr DefaultLamp kDefaultLamps[] = {{1.0, {60, -60, 90}}, {0.8, {120, 30, 90}}};

// The share of the white light that reaches a surface facing `normal`: the ambient light's and
// each directional light's as the surface faces it. A light shines along its frame's z axis,
// which the turn about z leaves and the turns about y and then x carry along.
double LightShare(const float normal[3]) {
  double share = kDefaultAmbient;
  for (const DefaultLamp& lamp : kDefaultLamps) {
    const double x = lamp.turn[0] * std::numbers::pi / 180,
                 y = lamp.turn[1] * std::numbers::pi / 180;
    const double along[3] = {std::sin(y), -std::cos(y) * std::sin(x), std::cos(y) * std::cos(x)};
    const double facing = -(normal[0] * along[0] + normal[1] * along[1] + normal[2] * along[2]);
    share += lamp.grey * std::max(facing, 0.0);
  }
  return share;
}

// The ring effect's column (its second state, as the first picture's frame finds it): six rings
// of 30 quads of radius r at the heights k x h / kPatchFactorSix for k = 5 down to 0 about the
// effect's position, the actor's start, vertex i in the pale colour when i / 30 is even, else
// the green, at alpha 70, each modulating the spark's texel; and the six vertices past the
// rings, 180 to 185, which the step never writes, lying at the effect's own position (their
// block comes zeroed), in the pale colour of an even seventh ring. The part blends the source by
// its alpha and the destination by the destination's alpha: over the clear's black, whose alpha
// is 0, a quad gives colour x texel x alpha, and quads of one colour over each other add the one
// below times the alpha it left (alpha x alpha, 0.075), no more than 1 / (1 - 0.082) of it
// however many.
constexpr uint8_t kRingPale[3] = {212, 217, 244};
constexpr uint8_t kRingGreen[3] = {121, 200, 12};
constexpr double kColumnAlpha = 70.0 / 255;
constexpr double kMostOverlap = 1.09;
void ExpectRingColours(const fs::path& shot, const View& view, const RingState& ring) {
  ASSERT_EQ(ring.state, 2) << "the first picture's frame finds the column";
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = program_testing::PngPixels(shot, width, height);
  ASSERT_FALSE(pixels.empty()) << shot;
  float divisor = 0;
  std::memcpy(&divisor, testing::FullLedgerAt(game::kPatchFactorSix.address).value.data(), 4);
  const float step = ring.height / divisor;
  struct Point {
    const char* name;
    float at[3];
    const uint8_t* colour;
  };
  // Where each is seen over the black: the top ring on screen (k = 2, the fourth, green) at its
  // far and near sides, the next (k = 1, pale) at its far side above the far wall, the floor's
  // (k = 0, green) at its near side below the floor's edge; and the unwritten six at the centre,
  // where the floor under them counts nothing.
  const float x = kStartPoint[0], z = kStartPoint[2], r = ring.radius;
  const Point points[] = {
      {"the fourth ring's far side", {x, 2 * step, z + r}, kRingGreen},
      {"the fourth ring's near side", {x, 2 * step, z - r}, kRingGreen},
      {"the fifth ring's far side", {x, step, z + r}, kRingPale},
      {"the sixth ring's near side", {x, 0, z - r}, kRingGreen},
  };
  const auto expect = [&](const char* name, const uint8_t* rgba, const uint8_t* colour) {
    SCOPED_TRACE(name);
    for (uint32_t c = 0; c < 3; ++c) {
      const double one = colour[c] * (TexelChannel(kSparkTexel, c) / 255.0) * kColumnAlpha;
      EXPECT_GE(rgba[c], one - 2) << c << ": " << int{rgba[0]} << " " << int{rgba[1]} << " "
                                  << int{rgba[2]};
      EXPECT_LE(rgba[c], one * kMostOverlap + 2) << c;
    }
  };
  for (const Point& p : points) {
    double fx = 0, fy = 0;
    ASSERT_TRUE(view.Project(p.at, fx, fy)) << p.name;
    const auto px = static_cast<uint32_t>((1 - fx) * width),
               py = static_cast<uint32_t>((1 - fy) * height);
    // Two rows up, off the edge of the quads' span.
    ASSERT_TRUE(px < width && py >= 2 && py < height) << p.name;
    expect(p.name, &pixels[4 * (size_t{py - 2} * width + px)], p.colour);
  }
  // The six at the centre: a quad's span about its point, looked for a few pixels around it.
  double fx = 0, fy = 0;
  const float centre[3] = {x, kStartPoint[1], z};
  ASSERT_TRUE(view.Project(centre, fx, fy));
  const int cx = static_cast<int>((1 - fx) * width), cy = static_cast<int>((1 - fy) * height);
  bool seen = false;
  for (int dy = -12; dy <= 0 && !seen; ++dy) {
    const uint8_t* rgba = &pixels[4 * (static_cast<size_t>(cy + dy) * width + cx)];
    bool in = true;
    for (uint32_t c = 0; c < 3; ++c) {
      const double one = kRingPale[c] * (TexelChannel(kSparkTexel, c) / 255.0) * kColumnAlpha;
      in = in && rgba[c] >= one - 2 && rgba[c] <= one * kMostOverlap + 2;
    }
    seen = in;
  }
  EXPECT_TRUE(seen) << "no pale quad at the ring's centre, above " << cx << ", " << cy;
}

// What the level file puts in a picture of the level, found where the camera's view puts it
// (the picture shows the view's fractions from its bottom right corner, as the level is
// drawn): the far wall and the two side walls, each its prelight colour lifted alike in every
// channel by the level's grey lights, by the share of them its material takes and as the wall
// faces the two directional ones (from above, one from the -x side, one from the +x side), and
// the three billboards over the far wall in the file's colour. The camera looks down on
// the actor from over the room's -z edge (the level's camera zone), and the body's sparks, in
// the spark's colour, stand in its box at the room's middle; while the ring effect runs, its
// rings stand over the actor, before the far wall and the billboards, so those are not looked
// for then (the sparks are drawn over the rings). The actor's model (`model` its place, beside the
// actor; none while its start object is not yet in the world) shows its colour a unit above the
// floor, lit alike in every channel.
void ExpectLevelContent(const fs::path& shot, const View& view, bool ring, const float* model) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = program_testing::PngPixels(shot, width, height);
  ASSERT_FALSE(pixels.empty()) << shot;
  const auto place = [&](const float p[3], double& x, double& y) {
    double fx = 0, fy = 0;
    if (!view.Project(p, fx, fy)) return false;
    x = (1 - fx) * width;
    y = (1 - fy) * height;
    return true;
  };
  const auto pixel = [&](const float p[3], int rgb[3]) {
    double x = 0, y = 0;
    if (!place(p, x, y)) return false;
    if (!(x >= 0 && x < width && y >= 0 && y < height)) return false;
    const size_t at = 4 * (static_cast<size_t>(y) * width + static_cast<size_t>(x));
    for (uint32_t c = 0; c < 3; ++c) rgb[c] = pixels[at + c];
    return true;
  };
  struct WallPoint {
    const char* name;
    float at[3];
    float normal[3];
    uint32_t prelight;
  };
  const float h = kRoomHalf, middle = kWallHeight / 2;
  const WallPoint walls[] = {
      {"the far wall, facing -z", {3, middle, h}, {0, 0, -1}, kRoomPrelight[3]},
      {"the wall facing -x", {h, middle, -h / 2}, {-1, 0, 0}, kRoomPrelight[1]},
      {"the wall facing +x", {-h, middle, -h / 2}, {1, 0, 0}, kRoomPrelight[2]},
  };
  for (const WallPoint& w : walls) {
    SCOPED_TRACE(w.name);
    if (ring && &w == &walls[0]) continue;
    int rgb[3];
    ASSERT_TRUE(pixel(w.at, rgb));
    const double lift = 255 * kRoomLightShare * LightShare(w.normal);
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb[c] - EngineChannel(w.prelight, c), lift, 2)
          << c << ": " << rgb[0] << " " << rgb[1] << " " << rgb[2];
  }
  if (model != nullptr) {
    SCOPED_TRACE("the actor's model");
    const float above[3] = {model[0], model[1] + 1, model[2]};
    int rgb[3];
    ASSERT_TRUE(pixel(above, rgb));
    const double lit = static_cast<double>(rgb[1]) / EngineChannel(kPlayerColour, 1);
    EXPECT_GT(lit, 0.2) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    for (uint32_t c : {0u, 2u})
      EXPECT_NEAR(rgb[c], lit * EngineChannel(kPlayerColour, c), kItemTolerance) << c;
  }
  {
    // The body's sparks rise through its box, each a quad of the spark's texels in the body's
    // colour, opaque; somewhere in the box's picture one shows that colour.
    SCOPED_TRACE("the body's sparks");
    int spark[3];
    for (uint32_t c = 0; c < 3; ++c)
      spark[c] = TexelChannel(kSparkTexel, c) * EngineChannel(kBodyColour, c) / 255;
    double left = width, right = 0, top = height, bottom = 0;
    for (uint32_t corner = 0; corner < 8; ++corner) {
      const float p[3] = {(corner & 1 ? 1 : -1) * (kBodyBox[0] / 2 + kSparkSize),
                          corner & 2 ? kBodyBox[1] + kSparkSize : -kSparkSize,
                          (corner & 4 ? 1 : -1) * (kBodyBox[2] / 2 + kSparkSize)};
      double x = 0, y = 0;
      ASSERT_TRUE(place(p, x, y)) << corner;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    const auto clamp = [](double v, uint32_t end) {
      return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(end)));
    };
    bool seen = false;
    for (uint32_t y = clamp(top, height); y < clamp(bottom + 1, height) && !seen; ++y) {
      for (uint32_t x = clamp(left, width); x < clamp(right + 1, width) && !seen; ++x) {
        const size_t at = 4 * (size_t{y} * width + x);
        seen = true;
        for (uint32_t c = 0; c < 3; ++c)
          seen = seen && std::abs(int{pixels[at + c]} - spark[c]) <= kItemTolerance;
      }
    }
    EXPECT_TRUE(seen) << "no spark's colour " << spark[0] << " " << spark[1] << " " << spark[2]
                      << " in " << left << ".." << right << " x " << top << ".." << bottom;
  }
  if (ring) return;
  for (uint32_t b = 0; b < 3; ++b) {
    SCOPED_TRACE("billboard " + std::to_string(b));
    int rgb[3];
    ASSERT_TRUE(pixel(kBillboardPositions[b], rgb));
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb[c], EngineChannel(kBillboardColour, c), kItemTolerance) << c;
  }
}

// The mover's places and its trigger's count the player's frame logged, by frame of play.
struct MoverPlace {
  uint32_t frame;
  float at[3];
  uint32_t taken;
};
std::vector<MoverPlace> MoverPlaces(const std::string& log) {
  std::vector<MoverPlace> places;
  const std::string key = "game start: frame ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    MoverPlace p{};
    if (std::sscanf(log.c_str() + at, kMoverAt, &p.frame, &p.at[0], &p.at[1], &p.at[2], &p.taken) ==
        5)
      places.push_back(p);
  }
  return places;
}

// The actor's places the player's frame logged, by frame of play.
struct ActorPlace {
  uint32_t frame;
  float at[3];
};
std::vector<ActorPlace> ActorPlaces(const std::string& log) {
  std::vector<ActorPlace> places;
  for (size_t at = log.find("game start: frame "); at != std::string::npos;
       at = log.find("game start: frame ", at + 1)) {
    ActorPlace p{};
    if (std::sscanf(log.c_str() + at, kActorAt, &p.frame, &p.at[0], &p.at[1], &p.at[2]) == 4)
      places.push_back(p);
  }
  return places;
}

// The actor's places while it moved to a target, frame by frame as the player's frame logged
// them: where it was, the two it moved between, and the game's clock.
struct Moving {
  uint32_t frame;
  float at[3], from[3], to[3];
  uint32_t clock;
};
std::vector<Moving> Moves(const std::string& log) {
  std::vector<Moving> moves;
  const char kMoving[] =
      "game start: frame %u of play, the actor moving at %f %f %f from %f %f %f to %f %f %f, "
      "the clock at %u ms";
  const std::string key = "game start: frame ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    Moving m{};
    if (std::sscanf(log.c_str() + at, kMoving, &m.frame, &m.at[0], &m.at[1], &m.at[2], &m.from[0],
                    &m.from[1], &m.from[2], &m.to[0], &m.to[1], &m.to[2], &m.clock) == 11)
      moves.push_back(m);
  }
  return moves;
}

// The actor's move from the press on, frame by frame as the player's frame logged it while the
// actor waited for its action's clip: from the start to the neighbouring point, at the place
// the clip's progress puts it between them (its time, the game's clock since the move began,
// over its length, the span of a morph key at the clip's speed of 1), until the clip has ended.
void ExpectTheMove(const std::string& log) {
  const std::vector<Moving> moves = Moves(log);
  ASSERT_FALSE(moves.empty()) << log;
  const double length = PlayerClipLength();
  // The clip of half a second plays for about thirty frames of a sixtieth.
  EXPECT_NEAR(static_cast<double>(moves.size()), length * kStepsPerSecond, 2);
  EXPECT_EQ(moves.front().frame, kMoveFrame + 1);
  for (size_t i = 0; i < moves.size(); ++i) {
    const Moving& m = moves[i];
    SCOPED_TRACE(m.frame);
    EXPECT_EQ(m.frame, moves.front().frame + i);
    const double r = (m.clock - moves.front().clock) / 1000.0 / length;
    EXPECT_LT(r, 1.0);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(m.from[k], kStartPoint[k]) << k;
      EXPECT_EQ(m.to[k], kStartPatchPoints[1][k]) << k;
      EXPECT_NEAR(m.at[k], m.from[k] + (m.to[k] - m.from[k]) * r, 1e-3) << k;
    }
  }
}

// Story Mode with the opening movie turned off in the settings: the main menu carries out its
// first item, released by the request to the level launch screen, which is made current (its
// class's activation) and started with level 1: the start skips the opening movie as the
// setting asks. On the first frame without a fade the launch screen's per-frame method loads
// level 1's sounds and the level through the shell from the level file on the disc, and posts
// its own close, which releases it and hands the frame to play. The level's first frame runs
// the scene's update and its drawing pass, whose view link's and player's frames no text
// gives a body (marked stand-ins), and the shadow's picture of the actor's model, read from
// the level's file by the actor's load. The level's frames go on: the player's frame logs
// where the actor, the camera and the mover are on the first frame of play and every hundredth
// after it. Left alone, the actor stays at the level's start, on the floor; the mover goes
// along its path and its trigger's action is taken; under the float watch no NaN or infinity
// is made in play; the three pictures show what the level file puts where the camera's view
// puts it, and the actor on its way and at its target. After the 300th frame START pauses, and the
// pause screen's quit prompt quits to the desktop (the game never leaves a level by itself). A
// second run of the same script under lockstep, stopped at the memory's hash, gives the same
// pictures and the same hash; the first traces the image addresses it reads from its first
// frame on, which the kept list of the runs' reads holds (image_reads_list.h), and the
// second, not traced, shows the trace changes nothing of the run.
TEST_F(GameStart, StoryModeLoadsTheFirstLevel) {
  const std::string script = StoryPadScript();
  const fs::path reads = temp_ / "story_reads.txt";
  std::vector<std::string> traced = StoryEnvironment();
  for (std::string& variable : ImageReadsEnvironment(reads)) traced.push_back(std::move(variable));
  const program_testing::ProgramRun run =
      Play(script, kStoryWaitMs, kSkipIntroSettings, nullptr, traced);
  const std::string log = LogThrough(run.log, PlayFrameLine(kPlayFrames));
  ExpectInOrder(
      log,
      {"game start: marked stand-in slot 6 of screen 1's class",
       "game start: marked stand-in slot 8 of screen 22's class", "quillby: intro movie skipped",
       "open " + std::string(testing::kAudioFolder) + testing::LevelAudioName(1, 0) +
           std::string(testing::kStreamSuffix),
       "open D:\\" + LevelDiscPath(1), "game start: marked stand-in slot 6 of screen 22's class",
       "game start: marked stand-in game::ViewLinkFrame", kPlayersFrame, PlayFrameLine(1),
       "game start: marked stand-in game::UpdateLevelPanels", PlayFrameLine(kPlayFrames)});
  EXPECT_EQ(log.find("game start: no file D:\\" + LevelDiscPath(1)), std::string::npos) << log;
  // The presses in play are timed from the frame play begins at.
  char begins[96];
  std::snprintf(begins, sizeof begins, kPlayBeginsLine, kPlayBegins);
  ASSERT_NE(log.find(begins), std::string::npos)
      << "play does not begin at frame " << kPlayBegins << " of the run: retime kPlayBegins\n"
      << log.substr(log.find("game start: play begins"), 80);
  for (const char* never :
       {"no recompiled function", "unknown export", "vulkan validation:", "which has no function",
        "game start: debug print", "guest trap", "exception C0000005",
        "game start: the heap is full", "which is no live block"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
  // No NaN or infinity is made in play, the pause screen's slides and the quit included: the
  // camera, which the actor's moves are taken from, stays in numbers. The float watch, armed,
  // logs each place that makes one once a phase, and the player's first frame begins the phase
  // of play: a place that trapped in the load (whose own divisions by zero come before it) is
  // logged again when it traps in play.
  const size_t play = log.find(PlayFrameLine(1));
  ASSERT_NE(play, std::string::npos);
  const std::string to_exit = LogThrough(run.log, "Exit (0)");
  EXPECT_TRUE(testing::NoFloatTrapInPhase(to_exit, "play")) << to_exit.substr(play);
  // The actor stands at the level's start until the press, and at the neighbouring point once
  // its move has ended.
  const std::vector<ActorPlace> places = ActorPlaces(log);
  ASSERT_EQ(places.size(), kPlayFrames / kPlaceEvery + 1) << log;
  for (const ActorPlace& p : places) {
    SCOPED_TRACE(p.frame);
    const float* expected = p.frame < kMoveFrame ? kStartPoint : kStartPatchPoints[1];
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(p.at[k], expected[k]) << k;
  }
  ExpectTheMove(log);
  // The camera follows it: the view of the frames after the move is the start's moved by the
  // actor's move along the view's right row, eased towards it.
  View before{}, after{};
  ASSERT_TRUE(ViewAt(run.log, kPlaceEvery, before));
  ASSERT_TRUE(ViewAt(run.log, kPlayFrames, after));
  const float move = kStartPatchPoints[1][0] - kStartPoint[0];
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(after.rows[r][k], before.rows[r][k], 1e-6);
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const float shift = before.rows[3][k] - after.rows[3][k];
    const float full = before.rows[0][k] * move;
    EXPECT_NEAR(shift, full, std::fabs(full) * 0.02f + 1e-4f) << before.rows[3][k];
  }
  // The mover goes along the path from its first point, every place it is seen at on the
  // path's loop, and its trigger's action (clearing the action queue) is taken once it has
  // passed the path's middle.
  std::vector<MoverPlace> movers = MoverPlaces(run.log);
  std::erase_if(movers, [](const MoverPlace& m) { return m.frame > kPlayFrames; });
  ASSERT_EQ(movers.size(), places.size()) << log;
  bool moved = false;
  for (const MoverPlace& m : movers) {
    SCOPED_TRACE(m.frame);
    EXPECT_NEAR(m.at[1], kPathPoints[0][1], 1e-3);
    const float edge = std::max(std::fabs(m.at[0]), std::fabs(m.at[2]));
    EXPECT_NEAR(edge, std::fabs(kPathPoints[0][0]), 1e-2) << m.at[0] << " " << m.at[2];
    moved = moved || m.at[0] != movers[0].at[0] || m.at[2] != movers[0].at[2];
  }
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(movers[0].at[k], kPathPoints[0][k]) << k;
  EXPECT_TRUE(moved);
  EXPECT_EQ(movers.front().taken, 0u);
  EXPECT_GE(movers.back().taken, 1u);
  // START pauses; the pause screen's quit prompt, answered on its third item, quits through
  // the PC's quit, and the program ends with 0.
  ExpectInOrder(run.log.substr(play),
                {PlayFrameLine(kPlayFrames), "quillby: pause > Quit > Quit to desktop: quitting",
                 "Exit (0)"});
  EXPECT_EQ(run.exit_code, 0) << run.log.substr(play);
  // The image's values it read, its reads traced, are those the kept list gives the planted
  // values' check, and each range the list gives this run it read.
  ExpectReadsListed(reads, "story", true);

  // The pictures against their goldens, and what the file puts in them where the camera's view
  // of their frames puts it.
  const std::vector<fs::path> shots = program_testing::Screenshots(run.log);
  ASSERT_EQ(shots.size(), kShots) << run.log.substr(play);
  const char* const goldens[kShots] = {"level_ring", "level_move", "level_play"};
  // Where the actor stands in each: none at the first, whose frame comes before its start
  // object enters the world; on its way at the second; at the neighbouring point at the third.
  // Its model stands beside it, a quarter turn from its heading at the ledger's distance
  // (kAboveLastSlot), level with it.
  const std::vector<Moving> moves = Moves(log);
  const auto moving = std::find_if(moves.begin(), moves.end(),
                                   [](const Moving& m) { return m.frame == kLevelShots[1]; });
  ASSERT_NE(moving, moves.end()) << "no place logged at frame " << kLevelShots[1];
  EXPECT_GT(moving->at[0], kStartPoint[0]);
  EXPECT_LT(moving->at[0], kStartPatchPoints[1][0]);
  const float* const actor[kShots] = {nullptr, moving->at, kStartPatchPoints[1]};
  float beside = 0;
  std::memcpy(&beside, testing::FullLedgerAt(game::kAboveLastSlot.address).value.data(), 4);
  float models[kShots][3] = {};
  for (size_t i = 1; i < kShots; ++i) {
    SCOPED_TRACE(kLevelShots[i]);
    float at[3];
    ASSERT_TRUE(ModelAt(log, kLevelShots[i], models[i], at));
    for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(at[k], actor[i][k], 1e-3) << k;
    EXPECT_NEAR(std::hypot(models[i][0] - at[0], models[i][2] - at[2]), beside, 1e-3);
    EXPECT_NEAR(models[i][1], at[1], 1e-4);
  }
  for (size_t i = 0; i < kShots; ++i) {
    ExpectLevelGolden(shots[i], goldens[i]);
    View view{};
    ASSERT_TRUE(ViewAt(run.log, kLevelShots[i], view)) << kLevelShots[i];
    ExpectLevelContent(shots[i], view, i == 0, i == 0 ? nullptr : models[i]);
  }
  {
    // The ring effect's colours in the first, as its material and blend give them.
    SCOPED_TRACE("the ring's colours");
    RingState ring;
    ASSERT_TRUE(RingAt(log, kLevelShots[0], ring));
    View view{};
    ASSERT_TRUE(ViewAt(run.log, kLevelShots[0], view));
    ExpectRingColours(shots[0], view, ring);
  }

  // The same play again under lockstep, as far as the memory's hash: the same pictures at the
  // same frames and the same memory.
  const program_testing::ProgramRun again = Play(
      script, kStoryWaitMs, kSkipIntroSettings,
      // Stopped once the pictures are whole files: the picture writer runs behind the log.
      [](const std::string& so_far) {
        const std::vector<fs::path> taken = program_testing::Screenshots(so_far);
        return so_far.find(HashLinePrefix()) != std::string::npos && taken.size() == kShots &&
               std::all_of(taken.begin(), taken.end(), [](const fs::path& p) {
                 uint32_t width = 0, height = 0;
                 return !program_testing::PngPixels(p, width, height).empty();
               });
      },
      StoryEnvironment(), "again");
  ASSERT_FALSE(HashLine(run.log).empty()) << run.log.substr(play);
  EXPECT_EQ(HashLine(run.log), HashLine(again.log));
  const std::vector<fs::path> shots_again = program_testing::Screenshots(again.log);
  ASSERT_EQ(shots_again.size(), kShots) << again.log;
  for (size_t i = 0; i < kShots; ++i)
    EXPECT_EQ(ReadText(shots[i]), ReadText(shots_again[i])) << "picture " << i;
}

}  // namespace
}  // namespace qv::game_start::game_start_test
