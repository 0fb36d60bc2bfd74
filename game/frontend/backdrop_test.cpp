// The backdrop (its gradient, the tiles' grid, the drift and its jump back) and the panel
// strip (the colours and mask of a placed pair, the pairs laid out from the right).

#include "game/frontend/backdrop.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game::backdrop_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;

std::string F(f64 v) {
  return testing::DrawnNumber(v);
}

class BackdropTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The planted image values are powers of two, so the tile positions come out exact and can be
    // compared as text.
    PlantF32At(kBackdropTilePitch.address, 0.25f);
    PlantF32At(kBackdropRowStep.address, 0.5f);
    PlantF32At(kScreenWidthDivisor.address, 2.0f);
    PlantF32At(kScreenHeightDivisor.address, 4.0f);
    // The drift's speed factor: not 1, so that a drift that leaves it out is seen.
    PlantF32At(kPatchFactorThree.address, 2.0f);
    PlantF32At(kPromptTextInset.address, 0.03125f);
    PlantF32At(kPromptHeightMargin.address, 0.0625f);
    // Two entries for A and three for B, four bytes each, so pair 1 and colour 2 read the last
    // entry of their tables.
    PlantByteTableAt(kPanelColoursA, {1, 2, 3, 4, 5, 6, 7, 8});
    PlantByteTableAt(kPanelColoursB, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    env()[kBackdropScrollX] = 0.0f;
    env()[kBackdropScrollY] = 1.0f;
    tile = Allocate(80);
    strip = Allocate(PanelStrip::kSize);
    // Writes the rectangle and colours down during the call, because both records lie on a guest
    // frame that ends before FrontEndDrawScreen returns.
    fakes.push_back(std::make_shared<Fake<void(u32, u32, f32)>>(
        sym::game::DrawWidgetGraphics.address, [this](Env& e, u32 rect, u32 colours, f32) {
          std::string text = "fill " + F(e.Load<f32>(rect)) + "," + F(e.Load<f32>(rect + 4)) + "," +
                             F(e.Load<f32>(rect + 8)) + "," + F(e.Load<f32>(rect + 12));
          for (u32 k = 0; k < 16; ++k)
            text += (k % 4 == 0 ? " " : ".") + F(e.Load<u8>(colours + k));
          lines.push_back(text);
        }));
    // The position arrives as the bit patterns of two floats in integer arguments, so it is cast
    // back before it is printed.
    fakes.push_back(std::make_shared<Fake<u32(u32, u32, u32), kThis>>(
        sym::game::ForwardSetValues.address, [this](u32 self, u32 x, u32 y) {
          lines.push_back("at " + Name(self) + " " + F(std::bit_cast<f32>(x)) + "," +
                          F(std::bit_cast<f32>(y)));
          return self;
        }));
    fakes.push_back(
        std::make_shared<Fake<u32(u32), kThis>>(sym::game::WidgetDraw.address, [this](u32 self) {
          lines.push_back("draw " + Name(self));
          return 0u;
        }));
    fakes.push_back(std::make_shared<Fake<u32(u32, s32), kThis>>(
        sym::game::WidgetSetValue.address, [this](u32 self, s32 v) {
          lines.push_back("value " + Name(self) + " " + std::to_string(v));
          return self;
        }));
    fakes.push_back(std::make_shared<Fake<void(u32, f32, f32, f32, f32, f32, f32), kThis>>(
        sym::game::WidgetPlaceSpriteInset.address,
        [this](u32 self, f32 a, f32 b, f32 c, f32 d, f32 e, f32 f) {
          lines.push_back("colours " + Name(self) + " " + F(a) + "," + F(b) + "," + F(c) + "," +
                          F(d) + "," + F(e) + "," + F(f));
        }));
  }
  PanelStrip S() { return env()[Guest<PanelStrip>{strip}]; }
  // An address that is neither the tile nor a drawable of the strip gives a question mark, which
  // makes the comparison with the expected lines fail.
  std::string Name(u32 at) {
    if (at == tile) return "tile";
    for (u32 i = 0; i < PanelStrip::kPairs; ++i) {
      if (at == S().a()[i].Address()) return "A" + std::to_string(i);
      if (at == S().b()[i].Address()) return "B" + std::to_string(i);
    }
    return "?";
  }
  // Hands the lines over and leaves the list empty, so a test that draws twice compares each call
  // on its own.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }

  u32 tile = 0;
  u32 strip = 0;
  std::vector<std::string> lines;
  // Held as shared pointers to void so that fakes of different signatures fit in one list; they
  // stay in place until the fixture goes.
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(BackdropTest, FrontEndDrawScreenDrawsTheGradientAndThirtyTiles) {
  CallThiscall<void>(sym::game::FrontEndDrawScreen.address, tile);
  const std::vector<std::string> seen = Take();
  // One fill, then a position and a draw for each of thirty tiles: 1 + 2 * 30.
  ASSERT_EQ(seen.size(), 61u);
  EXPECT_EQ(seen[0],
            "fill 0,0,1,1 255.255.255.255 255.255.255.255 136.196.239.255 136.196.239.255");
  // Row j, column i: x = (0.5 j + scroll x) / 2 + 0.25 i / 2, y = (scroll y - 0.25 i) / 4.
  EXPECT_EQ(seen[1], "at tile -0.5,0.25");
  EXPECT_EQ(seen[2], "draw tile");
  EXPECT_EQ(seen[3], "at tile -0.375,0.1875");
  // Tile n writes its position at index 1 + 2n. Index 9 is row -2, column 4: x = -0.5 + 0.5; index
  // 11 begins row -1, and index 59 is row 3, column 4: x = 0.75 + 0.5.
  EXPECT_EQ(seen[9], "at tile 0,0");
  EXPECT_EQ(seen[11], "at tile -0.25,0.25");
  EXPECT_EQ(seen[59], "at tile 1.25,0");
  // The drift: x by 0.1 x the speed factor, y by 0.1.
  EXPECT_EQ(env()[kBackdropScrollX], 0.2f);
  EXPECT_EQ(env()[kBackdropScrollY], 0.9f);
}

TEST_F(BackdropTest, FrontEndDrawScreenJumpsBackInTheFrameScrollXPassesThePitch) {
  // With a factor of 2 the step is 0.2: 0.02 stays under the pitch of 0.25, 0.05 reaches it
  // exactly and still does not jump, and 0.1 goes past it, which resets y as well as x.
  for (const auto& [from, x, y] :
       {std::tuple{0.02f, 0.22f, 0.9f}, {0.05f, 0.25f, 0.9f}, {0.1f, -256.0f, 480.0f}}) {
    SCOPED_TRACE(from);
    env()[kBackdropScrollX] = from;
    // Set again for each case, since the call before has moved it.
    env()[kBackdropScrollY] = 1.0f;
    CallThiscall<void>(sym::game::FrontEndDrawScreen.address, tile);
    EXPECT_FLOAT_EQ(env()[kBackdropScrollX], x);
    EXPECT_FLOAT_EQ(env()[kBackdropScrollY], y);
  }
}

TEST_F(BackdropTest, FrontEndPlaceItemsTwiceSetsTheColoursAgainAndKeepsTheBit) {
  // The second pass finds bit 1 already set, so the mask stays 2 while the colours are sent again.
  for (int pass = 0; pass < 2; ++pass) {
    CallThiscall<void>(sym::game::FrontEndPlaceItems.address, strip, 1u, 2u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"value A1 7", "colours A1 -1,-1,5,6,7,8",
                                                "value B1 7", "colours B1 -1,-1,90,100,110,120"}));
    EXPECT_EQ(S().shown(), 2u);
  }
  CallThiscall<void>(sym::game::FrontEndPlaceItems.address, strip, 0u, 0u);
  EXPECT_EQ(S().shown(), 3u);
}

TEST_F(BackdropTest, FrontEndDrawPanelsLaysThePresentPairsOutFromTheRight) {
  S().b()[0].x_scale() = 0.125f;
  S().b()[3].x_scale() = 0.25f;
  S().shown() = 1;
  CallThiscall<void>(sym::game::FrontEndDrawPanels.address, strip);
  // 0.92 - 0.125, then the gap 0.03125.
  EXPECT_EQ(Take(), (std::vector<std::string>{"at B0 0.795,0.08", "draw B0", "at A0 0.76375,0.065",
                                              "draw A0"}));
  // 9 is bits 3 and 0. x starts at 0.92 again rather than going on from the call before: 0.92 -
  // 0.25 = 0.67 for B3, and after A3 at 0.63875 a further 0.0625 + 0.125 puts B0 at 0.45125.
  S().shown() = 9;
  CallThiscall<void>(sym::game::FrontEndDrawPanels.address, strip);
  // Pair 3 first; pairs 2 and 1 absent take no room; then 0.0625 before pair 0.
  EXPECT_EQ(Take(), (std::vector<std::string>{"at B3 0.67,0.08", "draw B3", "at A3 0.63875,0.065",
                                              "draw A3", "at B0 0.45125,0.08", "draw B0",
                                              "at A0 0.42,0.065", "draw A0"}));
}

}  // namespace
}  // namespace qv::game::backdrop_test
