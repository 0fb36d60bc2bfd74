// The layout from screen units (the flag, a negative size, truncation to the step, a value
// on a step under both precisions, the scaled form) and the device icons (columns, slots,
// the icon by state, absent devices).

#include "game/frontend/layout.h"

#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/frontend/device_icons.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::layout_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
// The two x87 control words differ only in the precision field, bits 8 and 9: 2 there rounds
// results to double, 0 to single.
constexpr u16 kDoublePrecision = 0x027F;
constexpr u16 kSinglePrecision = 0x007F;

class LayoutTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The two divisors differ so that swapped axes would show, and K of 100 makes a step 0.01. The
    // scales start at 9, which no case here produces, so an untouched scale can be told from a
    // written one.
    PlantF32At(kFloatZero.address, 0.0f);
    PlantF32At(kScreenWidthDivisor.address, 2.0f);
    PlantF32At(kScreenHeightDivisor.address, 4.0f);
    PlantF32At(kPvsPercentScale.address, 100.0f);
    PlantF32At(kAtlasScale.address, 2.0f);
    widget = Allocate(80);
    D().x_scale() = 9.0f;
    D().y_scale() = 9.0f;
    D().texture() = 1;
  }
  // A view on guest memory, made anew at each use: assigning through it changes the widget the
  // routine under test works on.
  Drawable D() { return env()[Guest<Drawable>{widget}]; }
  void Layout(f32 x, f32 y, f32 w, f32 h) {
    CallThiscall<void>(sym::game::FrontEndComputeLayout.address, widget, x, y, w, h);
  }
  u32 widget = 0;
};

TEST_F(LayoutTest, FrontEndComputeLayoutWithTheFlagClearKeepsTheSize) {
  // A zero texture word returns after the position is stored, so x and y change while both scales
  // keep their 9.
  D().texture() = 0;
  Layout(0.125f, 0.375f, 0.5f, 0.5f);
  EXPECT_EQ(D().x(), 0.125f);
  EXPECT_EQ(D().y(), 0.375f);
  EXPECT_EQ(D().x_scale(), 9.0f);
  EXPECT_EQ(D().y_scale(), 9.0f);
}

TEST_F(LayoutTest, FrontEndComputeLayoutSnapsTheMagnitudeDownToTheStep) {
  for (const auto& [w, h, sw, sh] : {std::tuple{0.5f, 1.0f, 0.25f, 0.25f},
                                     {-0.5f, -1.0f, 0.25f, 0.25f},
                                     {0.519f, 1.039f, 0.25f, 0.25f},
                                     {0.0f, -0.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(w);
    // Width is divided by 2 and height by 4. 1.039 gives 0.25975, 25.975 steps, cut to 25 and so
    // 0.25. -0.0 does not compare below zero, so it skips the negation and still ends as 0 steps.
    Layout(0.0f, 0.0f, w, h);
    EXPECT_FLOAT_EQ(D().x_scale(), sw);
    EXPECT_FLOAT_EQ(D().y_scale(), sh);
  }
}

TEST_F(LayoutTest, FrontEndComputeLayoutOfAValueOnAStepFollowsThePrecision) {
  // 10 x 0.7f is just below 7 in double and 7 once rounded to single precision.
  PlantF32At(kScreenWidthDivisor.address, 1.0f);
  PlantF32At(kPvsPercentScale.address, 10.0f);
  // One input gives two answers: 6 whole steps of 0.1 in double, 7 in single. The product must
  // therefore be rounded by the control word in force before it is truncated.
  for (const auto& [control, expected] :
       {std::pair{kDoublePrecision, 0.6f}, {kSinglePrecision, 0.7f}}) {
    SCOPED_TRACE(control);
    ctx.fpu_control = control;
    Layout(0.0f, 0.0f, 0.7f, 0.0f);
    EXPECT_FLOAT_EQ(D().x_scale(), expected);
  }
}

TEST_F(LayoutTest, FrontEndComputeLayoutScaledScalesTheSizeOnly) {
  // With an atlas scale of 2, the width 0.25 becomes 0.5 and, over 2, 0.25; the height -0.5
  // becomes -1, its magnitude over 4 again 0.25. A scaled position would read 0.5 and 1.
  CallThiscall<void>(sym::game::FrontEndComputeLayoutScaled.address, widget, 0.25f, 0.5f, 0.25f,
                     -0.5f);
  EXPECT_EQ(D().x(), 0.25f);
  EXPECT_EQ(D().y(), 0.5f);
  EXPECT_FLOAT_EQ(D().x_scale(), 0.25f);
  EXPECT_FLOAT_EQ(D().y_scale(), 0.25f);
}

class DeviceIconsTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // These values are exact binary fractions, so their sums carry no rounding and can be compared
    // as six-decimal text. Each device starts in state 5, which draws nothing, and a test sets
    // only the ones it needs.
    PlantF32At(kFrameReadTolerance.address, 0.0625f);
    PlantF32At(kPanelRowDrawableY.address, 0.125f);
    PlantF32At(kPanelTitleX.address, 0.25f);
    PlantF32At(kDeviceIconFirstSlotX.address, 0.015625f);
    PlantF32At(kDeviceIconSecondSlotX.address, 0.03125f);
    screen = Allocate(DeviceScreen::kSize);
    S().column_spacing() = 0.125f;
    S().first_column_x() = 0.5f;
    S().icon_row_y() = 0.75f;
    for (u32 i = 0; i < DeviceScreen::kDevices; ++i) S().devices()[i].state() = 5;
  }
  DeviceScreen S() { return env()[Guest<DeviceScreen>{screen}]; }
  // "icon x,y" for each icon drawn.
  std::vector<std::string> Draw() {
    std::vector<std::string> drawn;
    u32 placed = 0;
    // The position arrives as raw words, so the float is recovered from its bits. The icon's
    // address is kept for the draw fake to compare with.
    Fake<u32(u32, u32, u32), kThis> pair(
        sym::game::SetMemberPair.address, [&](u32 self, u32 x, u32 y) {
          placed = self;
          drawn.push_back(Icon(self) + " " + std::to_string(std::bit_cast<f32>(x)) + "," +
                          std::to_string(std::bit_cast<f32>(y)));
          return y;
        });
    // Each draw must be of the icon placed just before it; placing two icons and then drawing both
    // would fail here.
    Fake<u32(u32), kThis> draw(sym::game::WidgetDraw.address, [&](u32 self) {
      EXPECT_EQ(self, placed);
      return 0u;
    });
    CallThiscall<void>(sym::game::DrawDeviceIcons.address, screen);
    // Equal counts catch an icon that was placed but never drawn, which the check inside the fake
    // cannot see.
    EXPECT_EQ(draw.calls().size(), drawn.size());
    return drawn;
  }
  std::string Icon(u32 at) {
    if (at == S().hard_disk_icon().Address()) return "disk";
    if (at == S().unit_icon().Address()) return "unit";
    if (at == S().unit_other_icon().Address()) return "other";
    return "?";
  }
  u32 screen = 0;
};

TEST_F(DeviceIconsTest, DrawDeviceIconsDrawsNothingWhenAllAreAbsentOrUnused) {
  EXPECT_TRUE(Draw().empty());
  // Even devices get 0 and odd ones 5, the two states for which nothing may be placed or drawn.
  for (u32 i = 0; i < DeviceScreen::kDevices; ++i) S().devices()[i].state() = i % 2 == 0 ? 0 : 5;
  EXPECT_TRUE(Draw().empty());
}

TEST_F(DeviceIconsTest, DrawDeviceIconsPlacesEachDeviceByPortAndSlot) {
  // The disk in the state that gives a memory unit its own icon: the disk keeps the disk's.
  S().devices()[0].state() = 1;
  // Port p has devices 2p - 1 and 2p, so 1 and 2 belong to port 1, 7 and 8 to port 4.
  S().devices()[1].state() = 1;
  S().devices()[2].state() = 2;
  S().devices()[7].state() = 4;
  S().devices()[8].state() = 1;
  // Column p starts at 0.5 + 0.125p. Port 4's first slot is 1.0 + 0.015625 = 1.015625, at height
  // 0.75 + 0.25 = 1; the disk is at 0.5 + 0.0625 and 0.75 + 0.125.
  EXPECT_EQ(Draw(), (std::vector<std::string>{
                        "disk 0.562500,0.875000",   // column 0, the disk's offsets
                        "unit 0.640625,1.000000",   // port 1, first slot
                        "other 0.656250,1.000000",  // port 1, second slot
                        "other 1.015625,1.000000",  // port 4, first slot
                        "unit 1.031250,1.000000",   // port 4, second slot
                    }));
}

}  // namespace
}  // namespace qv::game::layout_test
