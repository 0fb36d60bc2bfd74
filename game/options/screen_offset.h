#pragma once
// The game's own screen-position page: it keeps the settings' picture offsets, restores
// their defaults or leaves, and then goes back to the options menu on its Screen Adjustment
// row.
// Defaults that cannot be allocated keep the offsets.

#include "game/common/exception_frame.h"
#include "game/common/forward_to.h"
#include "game/options/menu_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The page's fields after the widget array's first widget (MenuScreen).
struct ScreenOffsetScreen : GuestRecord<2512> {
  static constexpr u32 kPictures = 4;
  auto title() const { return Field<Drawable, 1624>(); }
  // Pictures with effect modes 1 to 4.
  auto pictures() const { return Field<Drawable[kPictures], 1704>(); }
  auto offset_x() const { return Field<s32, 2504>(); }
  auto offset_y() const { return Field<s32, 2508>(); }
};

void ScreenOffsetEnter(Env& g, Guest<ScreenOffsetScreen> self);
void ScreenOffsetInput(Env& g, Guest<ScreenOffsetScreen> self);
void ScreenOffsetStep(Env& g, Guest<ScreenOffsetScreen> self);
void ScreenOffsetDraw(Env& g, Guest<ScreenOffsetScreen> self);
inline constexpr auto& ScreenOffsetGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenOffsetResetState = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& ScreenOffsetNextUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game
