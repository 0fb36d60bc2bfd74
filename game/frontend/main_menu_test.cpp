// The main menu's drawing: nothing while the screen is not current, the backdrop, the
// drifting drawables (at the limit, past it with a random height) and the drawing order.

#include "game/frontend/main_menu.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;

class MainMenuTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kPvsPercentScale.address, 50.0f);
    for (u32 i = 0; i < 4; ++i) {
      PlantF32At(kMenuDriftSteps + 4 * i, 0.25f * static_cast<f32>(i + 1));
      PlantF32At(kMenuDriftRestartX + 4 * i, -0.5f - static_cast<f32>(i));
    }
    menu = Allocate(MainMenu::kSize);
    M().base().state() = 1;
    Add<u32(u32)>(sym::game::ScreenGetState.address,
                  [](Env& g, u32 self) { return g.Load<u32>(self + 652); });
    Add<void(u32, u32, f32), Convention::kCdecl>(
        sym::game::DrawWidgetGraphics.address, [this](Env& g, u32 rect, u32 colours, f32) {
          std::string line = "fill " + F(g.Load<f32>(rect)) + "," + F(g.Load<f32>(rect + 4)) + "," +
                             F(g.Load<f32>(rect + 8)) + "," + F(g.Load<f32>(rect + 12));
          for (u32 k = 0; k < 16; ++k) {
            line += (k % 4 == 0 ? " " : ".") + std::to_string(g.Load<u8>(colours + k));
          }
          lines.push_back(line);
        });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env& g, u32 self) {
      const u32 k = (self - M().widgets().Address()) / 80;
      lines.push_back(
          "w" + std::to_string(k) +
          (k >= 16 && k < 20 ? " " + F(g.Load<f32>(self)) + "," + F(g.Load<f32>(self + 4)) : ""));
      return 0u;
    });
    Add<void(u32)>(sym::game::DrawPrompt.address,
                   [this](Env&, u32 self) { lines.push_back(self == menu ? "prompt" : "?"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address, [this](Env&, u32 self) {
      lines.push_back(self == menu + 656 ? "panels" : "?");
    });
    Add<u32(), Convention::kCdecl>(sym::game::Random.address, [this](Env&) {
      lines.push_back("random");
      return random;
    });
  }
  template <class Signature, Convention C = kThis, class F>
  void Add(u32 entry, F body) {
    fakes.push_back(std::make_shared<Fake<Signature, C>>(entry, body));
  }
  static std::string F(f64 v) { return testing::DrawnNumber(v); }
  MainMenu M() { return env()[Guest<MainMenu>{menu}]; }
  std::vector<std::string> Draw() {
    lines.clear();
    CallThiscall<void>(sym::game::DrawMainMenuScreen.address, menu);
    return lines;
  }

  u32 menu = 0;
  u32 random = 0;
  std::vector<std::string> lines;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(MainMenuTest, DrawMainMenuScreenDrawsTheBackdropDriftersAndWidgetsInOrder) {
  // Drifter 0 below the limit, 1 at it (still moving on), 2 past it, 3 past it with a
  // random multiple of 100.
  const f32 x[4] = {0.0f, 1.0f, 1.5f, 2.0f};
  for (u32 i = 0; i < 4; ++i) {
    M().widgets()[16 + i].x() = x[i];
    M().widgets()[16 + i].y() = 0.75f;
  }
  random = 325;
  std::vector<std::string> seen = Draw();
  const std::vector<std::string> expected = {
      "fill 0,0,1,1 255.255.255.255 255.255.255.255 136.196.239.255 136.196.239.255",
      "w16 0.25,0.75",
      "w17 1.5,0.75",
      "random",
      "w18 -2.5,0.5",
      "random",
      "w19 -3.5,0.5",
      "w27",
      "w20",
      "w21",
      "w22",
      "w23",
      "w24",
      "w25",
      "w26",
      "w0",
      "w3",
      "w4",
      "w5",
      "w6",
      "w7",
      "w8",
      "w1",
      "w29",
      "prompt",
      "panels"};
  EXPECT_EQ(seen, expected);
  random = 300;
  M().widgets()[19].x() = 1.25f;
  seen = Draw();
  EXPECT_EQ(seen[1], "w16 0.5,0.75");
  EXPECT_EQ(seen[2], "random");
  EXPECT_EQ(seen[3], "w17 -1.5,0");
}

TEST_F(MainMenuTest, DrawMainMenuScreenDrawsNothingWhileTheScreenIsNotCurrent) {
  M().base().state() = 0;
  M().widgets()[16].x() = 0.5f;
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(f32{M().widgets()[16].x()}, 0.5f);
}

}  // namespace
}  // namespace qv::game
