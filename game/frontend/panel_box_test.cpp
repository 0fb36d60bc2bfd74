// The framed panel box: the halved corner width and the corner table, the fill's tile
// search and whole tiles (with the mended empty inner size), the drawing order and cells of
// a narrow box, the divisor with its mend, and the scaled forwarders.

#include "game/frontend/panel_box.h"

#include <bit>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game::panel_box_test {
namespace {

using testing::Fake;

// Every faked callee takes its object as the first argument, so they share this convention.
constexpr Convention kThis = Convention::kThiscall;

std::string F(f64 v) {
  return testing::DrawnNumber(v);
}
// Position and quad calls receive floats as raw 32-bit words, and this overload turns them back. A
// plain f32 argument picks the f64 overload by promotion, so the two do not clash.
std::string F(u32 bits) {
  return F(std::bit_cast<f32>(bits));
}

// Replaces the drawing callees with fakes that each append a line of text to one log. Comparing
// the log checks the arguments and the order of calls together.
class PanelBoxTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The planted values are powers of two, so expected sizes come out exact: 3 units wide are 3 /
    // 2 = 1.5 and 4 units high are 4 / 4 = 1. The width and height divisors differ, as do the two
    // insets, so a mix-up between axes shows.
    PlantF32At(kAtlasScale.address, 1.0f);
    PlantF32At(kScreenWidthDivisor.address, 2.0f);
    PlantF32At(kScreenHeightDivisor.address, 4.0f);
    PlantF32At(kPanelRowTextY.address, 0.25f);
    PlantF32At(kPanelBoxFillInsetY.address, 0.5f);
    box = Allocate(PanelBox::kSize);
    using Geometry = Fake<void(u32, f32, f32, f32, f32, s32), kThis>;
    // The two geometry builders have the same signature and differ in the log by their first word,
    // "frame" or "inset".
    for (const auto& [entry, name] : {std::pair{sym::game::BuildFrameGeometry.address, "frame"},
                                      {sym::game::BuildFrameGeometryInset.address, "inset"}}) {
      // The name is copied into the lambda because the fake outlives this loop.
      fakes.push_back(std::make_shared<Geometry>(
          entry, [this, n = std::string(name)](u32 self, f32 u, f32 v, f32 w, f32 h, s32 flag) {
            Add(n + " " + Name(self) + " " + F(u) + "," + F(v) + "," + F(w) + "," + F(h) + " " +
                std::to_string(flag));
          }));
    }
    fakes.push_back(std::make_shared<Fake<u32(u32, s32), kThis>>(
        sym::game::WidgetSetValue.address, [this](u32 self, s32 v) {
          Add("value " + Name(self) + " " + std::to_string(v));
          return self;
        }));
    // The four values are declared as words, not floats, to match the bit patterns the code
    // passes.
    fakes.push_back(std::make_shared<Fake<u32(u32, u32, u32, u32, u32), kThis>>(
        sym::game::ForwardSetQuad.address, [this](u32 self, u32 a, u32 b, u32 c, u32 d) {
          Add("quad " + Name(self) + " " + F(a) + "," + F(b) + "," + F(c) + "," + F(d));
          return self;
        }));
    fakes.push_back(std::make_shared<Fake<u32(u32, u32, u32), kThis>>(
        sym::game::ForwardSetValues.address, [this](u32 self, u32 x, u32 y) {
          Add("at " + Name(self) + " " + F(x) + "," + F(y));
          return self;
        }));
    fakes.push_back(
        std::make_shared<Fake<u32(u32), kThis>>(sym::game::WidgetDraw.address, [this](u32 self) {
          Add("draw " + Name(self));
          return 0u;
        }));
  }
  PanelBox B() { return env()[Guest<PanelBox>{box}]; }
  // Turns an address into the part of the box it belongs to. A call on any other object is logged
  // as "?" and fails the comparison.
  std::string Name(u32 at) {
    if (at == B().border().Address()) return "border";
    if (at == B().fill_stamp().Address()) return "fill";
    return "?";
  }
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // Hands over the log and leaves it empty, so the next check sees only later calls.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  // (columns, rows, twice the corner width, height, fill width, fill height), value 9 at
  // (0.125, 0.25), the corner at (10, 20), the fill at (30, 40).
  void Setup(u8 columns, u8 rows, u8 twice_width, u8 height, u32 fill, u8 fill_w, u8 fill_h) {
    CallThiscall<void>(sym::game::PanelBoxSetup.address, box, u8{9}, 0.125f, 0.25f, columns, rows,
                       u8{10}, u8{20}, twice_width, height, fill, u8{30}, u8{40}, fill_w, fill_h);
  }
  std::vector<s32> Parts() {
    std::vector<s32> parts;
    // 32 bytes are the eight parts with four values each: u, v, width and height.
    for (u32 k = 0; k < 32; ++k) parts.push_back(B().parts()[k]);
    return parts;
  }

  u32 box = 0;
  std::vector<std::string> lines;
  // Keeps the fakes alive for the whole test; the void pointer lets fakes of different signatures
  // share one list.
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(PanelBoxTest, PanelBoxSetupHalvesAnOddArgument8TowardZero) {
  Setup(4, 3, 7, 4, 0, 0, 0);
  // Exactly two lines: with a fill of 0 nothing may touch the fill drawable. The halved width 3
  // gives 3 / 2 = 1.5.
  EXPECT_EQ(Take(), (std::vector<std::string>{"value border 9", "quad border -1,-1,1.5,1"}));
  EXPECT_EQ(B().x(), 0.125f);
  EXPECT_EQ(B().y(), 0.25f);
  EXPECT_EQ(B().columns(), 4);
  EXPECT_EQ(B().rows(), 3);
  EXPECT_EQ(B().fill(), 0u);
  // c = 3, h = 4, the corner at (10, 20).
  EXPECT_EQ(Parts(),
            (std::vector<s32>{10, 20, 3,  4,  16, 20, -3, 4,  13, 20, -3, 4,  16, 24, -3, -4,
                              13, 24, -3, -4, 13, 24, 3,  -4, 10, 24, 3,  -4, 13, 20, 3,  4}));
}

TEST_F(PanelBoxTest, PanelBoxSetupFitsTheFillTilesToTheInnerSize) {
  // Inner 8 x 3 - 2 = 22 wide with tile 5: tiles of 2, 11 of them; 3 x 4 - 2 = 10 high
  // with tile 5: 2 of them.
  Setup(8, 3, 6, 4, 1, 5, 5);
  // The counts prove that the search settled on 2 across, since 5, 4 and 3 do not divide 22, and
  // kept 5 down, since 5 divides 10.
  EXPECT_EQ(B().fill_columns(), 11);
  EXPECT_EQ(B().fill_rows(), 2);
  // A tile 2 wide is 2 / 2 = 1 on screen, and one 5 high is 5 / 4 = 1.25.
  EXPECT_FLOAT_EQ(B().fill_width(), 1.0f);
  EXPECT_FLOAT_EQ(B().fill_height(), 1.25f);
  // The box position plus the planted insets: 0.125 + 0.25 and 0.25 + 0.5.
  EXPECT_FLOAT_EQ(B().fill_x(), 0.375f);
  EXPECT_FLOAT_EQ(B().fill_y(), 0.75f);
  const std::vector<std::string> seen = Take();
  // Skips the border's two lines. The fill at v 40 with a tile 5 high is passed as 45 and -5.
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 2, seen.end()),
            (std::vector<std::string>{"value fill 9", "quad fill -1,-1,1,1.25",
                                      "inset fill 30,45,2,-5 1"}));
}

TEST_F(PanelBoxTest, PanelBoxSetupOfAnEmptyInnerSizeEndsWithNoFillTiles) {
  // Both cells are 1 wide, so 2 columns leave 2 - 2 = 0 and 1 column leaves 1 - 2 = -1.
  for (const auto& [columns, twice_width] : {std::pair{u8{2}, u8{2}}, {u8{1}, u8{2}}}) {
    SCOPED_TRACE(columns);
    Setup(columns, 3, twice_width, 4, 1, 5, 5);
    EXPECT_LE(B().fill_columns(), 0);
    EXPECT_FLOAT_EQ(B().fill_width(), 0.5f);  // a tile of 1
    // Setup itself logs lines for the fill, so they are dropped before the draw is checked.
    Take();
    CallThiscall<void>(sym::game::PanelBoxDraw.address, box);
    for (const std::string& line : Take()) EXPECT_EQ(line.find("fill"), std::string::npos);
  }
}

TEST_F(PanelBoxTest, PanelBoxDrawFillsFirstThenTheEightPartsAndTwoColumnsDrawOnlyCorners) {
  Setup(2, 3, 2, 4, 1, 1, 1);  // inner 0 x 10: no fill columns
  // Setup left no fill columns, so the tile fields are set by hand to see the fill drawn ahead of
  // the frame. Two tiles 0.5 apart land at 0.375 and 0.875.
  B().fill_columns() = 2;
  B().fill_rows() = 1;
  B().fill_width() = 0.5f;
  B().fill_height() = 0.25f;
  B().cell_width() = 0.5f;
  B().cell_height() = 1.0f;
  Take();
  CallThiscall<void>(sym::game::PanelBoxDraw.address, box);
  // Cells are 0.5 by 1, so the last column is at 0.125 + 0.5 = 0.625 and the last row at 0.25 + 2
  // = 2.25. All eight parts build their geometry, even the two edges that stamp no cell.
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "at fill 0.375,0.75",
                        "draw fill",
                        "at fill 0.875,0.75",
                        "draw fill",
                        "frame border 10,24,1,-4 1",
                        "at border 0.125,0.25",
                        "draw border",
                        "frame border 12,24,-1,-4 1",  // the top edge: no cell between
                        "frame border 11,24,-1,-4 1",
                        "at border 0.625,0.25",
                        "draw border",
                        "frame border 12,20,-1,4 1",
                        "at border 0.625,1.25",
                        "draw border",
                        "frame border 11,20,-1,4 1",
                        "at border 0.625,2.25",
                        "draw border",
                        "frame border 11,20,1,4 1",  // the bottom edge: none
                        "frame border 10,20,1,4 1",
                        "at border 0.125,2.25",
                        "draw border",
                        "frame border 11,24,1,-4 1",
                        "at border 0.125,1.25",
                        "draw border"}));
}

TEST_F(PanelBoxTest, GreatestCommonDivisorAndItsEndOnNonPositiveArguments) {
  // The negative entries travel as bytes, -3 as 253, and have to be read back as signed to give 0.
  // The pairs of 22 with 5 and 2 are steps of the tile search above.
  for (const auto& [a, b, expected] : {std::tuple{12, 8, 4},
                                       {22, 5, 1},
                                       {22, 2, 2},
                                       {7, 7, 7},
                                       {1, 1, 1},
                                       {127, 1, 1},
                                       {0, 5, 0},
                                       {5, 0, 0},
                                       {0, 0, 0},
                                       {-3, 5, 0},
                                       {6, -128, 0}}) {
    SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
    EXPECT_EQ(CallCdecl<u8>(sym::game::GreatestCommonDivisor.address, static_cast<u8>(a),
                            static_cast<u8>(b)),
              expected);
  }
}

TEST_F(PanelBoxTest, ScaledForwardersScaleFourFloatsAndKeepTheFlag) {
  // Replaces the scale of 1 from SetUp, under which a missing multiplication would go unseen.
  PlantF32At(kAtlasScale.address, 0.5f);
  // Both forwarders get the border's address, so only the first word of each line tells them
  // apart.
  const u32 stamp = B().border().Address();
  CallThiscall<void>(sym::game::BuildFrameGeometryScaled.address, stamp, 2.0f, 4.0f, -6.0f, 8.0f,
                     s32{3});
  // A flag of 0 here against 3 above shows that it is passed on and not fixed.
  CallThiscall<void>(sym::game::DrawPanelPartScaled.address, stamp, 2.0f, 4.0f, -6.0f, 8.0f,
                     s32{0});
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"frame border 1,2,-3,4 3", "inset border 1,2,-3,4 0"}));
}

}  // namespace
}  // namespace qv::game::panel_box_test
