// The loading screen's frame in call order, its level bounds, and the bar cut from its
// freshly placed width and coordinates.

#include "game/options/loading_screen.h"

#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::loading_screen_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;
using Lines = std::vector<std::string>;

// The bar as drawn: width and the u of corners 0, 1 and 2.
struct Bar {
  f32 w, u0, u1, u2;
  bool operator==(const Bar&) const = default;
};

// Replaces the drawing calls with fakes that log a line each, so comparing one list checks both
// which calls ran and their order. Placing is not faked here, because the tests read the widgets
// it fills.
class LoadingScreen : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    // Gives slot 6, the fallback, a texture for the widgets to resolve to.
    SetSlotTexture(6, Texture(64, 64));
    camera = Allocate(Camera::kSize);
    fakes_.emplace_back(
        std::make_unique<Plain>(sym::game::OptionsApplyValues.address, [this] { Log("begin"); }));
    fakes_.emplace_back(
        std::make_unique<Plain>(sym::game::OptionsSetDefaults.address, [this] { Log("end"); }));
    // Loads through the colour argument, so the log shows the word itself and not its address.
    clear_.emplace(sym::game::CameraClear.address, [this](u32, u32 colour, u32 mode) {
      return Log("clear " + std::to_string(env().Load<u32>(colour)) + " " + std::to_string(mode));
    });
    for (const auto& [entry, name] : {std::pair{sym::game::CameraBeginUpdate.address, "begin "},
                                      std::pair{sym::game::CameraEndUpdate.address, "end "},
                                      std::pair{sym::game::PresentCamera.address, "show "}}) {
      // The lambda keeps its own string, as it is called long after the loop has ended.
      const std::string n = name;
      one_.emplace_back(std::make_unique<Fake<u32(u32)>>(
          entry, [this, n](u32 c) { return Log(n + (c == camera ? "camera" : "?")); }));
    }
    draw_.emplace(sym::game::WidgetDraw.address, [this](u32 w) {
      // The bar is sampled at its draw, because the next call places it afresh.
      if (w == kLoadingBar) bars.push_back(BarNow());
      return Log(w == kLoadingIcon ? "icon" : w == kLoadingBar ? "bar" : "frame");
    });
  }
  // Drops the fakes before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    fakes_.clear();
    one_.clear();
    clear_.reset();
    draw_.reset();
    OptionsFixture::TearDown();
  }
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 1;
  }
  Bar BarNow() {
    const Drawable d = env()[Guest<Drawable>{kLoadingBar}];
    // Even words are u: 0, 2 and 4 belong to corners 0, 1 and 2.
    const auto u = [&](u32 i) { return std::bit_cast<f32>(u32{d.tex_coords().words()[i]}); };
    return {d.x_scale(), u(0), u(2), u(4)};
  }
  void Show(u32 level) { CallCdecl<void>(sym::game::UpdatePlayerPanel.address, level); }

  u32 camera = 0;
  Lines calls;
  std::vector<Bar> bars;

 private:
  using Plain = Fake<void()>;
  // Held by pointer, so a growing vector does not move a fake already installed.
  std::vector<std::unique_ptr<Plain>> fakes_;
  std::vector<std::unique_ptr<Fake<u32(u32)>>> one_;
  std::optional<Fake<u32(u32, u32, u32)>> clear_;
  std::optional<Fake<u32(u32), Convention::kThiscall>> draw_;
};

const Lines kFrame = {"begin", "clear 0 1", "clear 0 2",  "begin camera", "frame",
                      "bar",   "icon",      "end camera", "show camera",  "end"};

TEST_F(LoadingScreen, UpdatePlayerPanelDrawsBelowLevel120WithAViewCamera) {
  env()[kViewCamera] = camera;
  // The two ends of the range that draws.
  for (const u32 level : {0u, 119u}) {
    calls.clear();
    Show(level);
    EXPECT_EQ(calls, kFrame) << level;
    EXPECT_EQ(u32{env()[kLoadingLevel]}, level);
  }
  // Level 0 makes both products 0, so the width is 0 and u1 lands on u0.
  EXPECT_EQ(bars.front().w, 0.0f) << "an empty bar at 0";
  EXPECT_EQ(bars.front().u1, bars.front().u0);

  calls.clear();
  Show(120);
  EXPECT_TRUE(calls.empty());
  // The level test returns before the store, so the 119 of the last drawn call remains.
  EXPECT_EQ(u32{env()[kLoadingLevel]}, 119u);
  EXPECT_EQ(f32{env()[Guest<Drawable>{kLoadingIcon}].x()}, 0.44f) << "still placed";

  env()[kViewCamera] = 0;
  // Level 50 would draw, so the missing camera alone stops it.
  Show(50);
  EXPECT_TRUE(calls.empty()) << "nothing drawn or cleared without a camera";
  for (const u32 w : {kLoadingIcon, kLoadingBar, kLoadingBarFrame}) {
    EXPECT_NE(u32{env()[Guest<Drawable>{w}].texture()}, 0u) << "slot 6 for an unresolved one";
  }
  // All three set-up bits: 1 + 2 + 4.
  EXPECT_EQ(u32{env()[kLoadingSetUp]}, 7u);
}

TEST_F(LoadingScreen, UpdatePlayerPanelCutsTheBarFromItsPlacedWidthEachCall) {
  env()[kViewCamera] = camera;
  // Makes level 100 the full, uncut bar, against which level 50 must come out at half.
  env()[kSizeQuantum] = 100.0f;
  Show(100);
  Show(50);
  // The repeat would show a quarter of the width if a cut built on the one before.
  Show(50);
  ASSERT_EQ(bars.size(), 3u);
  const Bar full = bars[0];
  ASSERT_GT(full.w, 0.0f);
  ASSERT_NE(full.u1, full.u0);
  EXPECT_EQ(bars[1], bars[2]) << "one level, one picture";
  EXPECT_FLOAT_EQ(bars[1].w, full.w / 2);
  EXPECT_EQ(bars[1].u0, full.u0);
  EXPECT_FLOAT_EQ(bars[1].u1 - full.u0, (full.u1 - full.u0) / 2);
  EXPECT_FLOAT_EQ(bars[1].u2 - full.u0, (full.u2 - full.u0) / 2);
}

}  // namespace
}  // namespace qv::game::loading_screen_test
