/*
 * Walks the devices and draws one icon for each whose state is neither 0 nor 5, working its place
 * out from the index. Three icon drawables serve nine devices, so each is moved and drawn before
 * the loop goes on to reuse it.
 */
#include "game/frontend/device_icons.h"

#include <bit>

#include "engine/transforms/engine_float.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u8 kUnused = 0;
constexpr u8 kAbsent = 5;
constexpr u8 kUnitFirstState = 1;

}  // namespace

void DrawDeviceIcons(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  for (u32 i = 0; i < DeviceScreen::kDevices; ++i) {
    const u8 state = s.devices()[i].state();
    if (state == kUnused || state == kAbsent) continue;
    // Device 0 has column 0 to itself and the others share one by twos: 1 and 2 give 1, 7 and 8
    // give 4.
    const s32 column = i == 0 ? 0 : static_cast<s32>((i + 1) / 2);
    // Odd indices take the first slot of their column and even ones from 2 up the second.
    const Guest<f32> x_offset = i == 0         ? kFrameReadTolerance
                                : (i % 2 == 1) ? kDeviceIconFirstSlotX
                                               : kDeviceIconSecondSlotX;
    const Guest<f32> y_offset = i == 0 ? kPanelRowDrawableY : kPanelTitleX;
    const Real column_x =
        Load(g, s.first_column_x()) + Load(g, s.column_spacing()) * static_cast<f64>(column);
    const f32 x = (column_x + Load(g, g[x_offset])).Single();
    const f32 y = (Load(g, s.icon_row_y()) + Load(g, g[y_offset])).Single();
    // State 1 picks unit_icon; any other state that got past the check above picks
    // unit_other_icon, and the hard disk's icon ignores the state.
    const u32 icon = i == 0                     ? s.hard_disk_icon().Address()
                     : state == kUnitFirstState ? s.unit_icon().Address()
                                                : s.unit_other_icon().Address();
    g.Call(sym::game::SetMemberPair, icon, std::bit_cast<u32>(x), std::bit_cast<u32>(y));
    g.Call(sym::game::WidgetDraw, icon);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::DrawDeviceIcons),
};

}  // namespace
}  // namespace qv::game
