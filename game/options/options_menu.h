#pragma once
// The options menu, the hub of the options area: five rows (a three-way choice, the
// controller settings, the sound settings, Screen Adjustment and leaving), through whose
// routines the runtime's hooks put its own settings menu into the game. With the hook
// slots empty the game's own four-row menu runs.

#include "game/common/exception_frame.h"
#include "game/common/forward_to.h"
#include "game/options/menu_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The menu's fields after the screen's first widget (MenuScreen): `first` (+644) is the
// selected row, `second` (+648) the first row's choice.
struct OptionsMenuScreen : GuestRecord<2424> {
  static constexpr u32 kRowCount = 5;
  static constexpr u32 kValues = 3;
  auto rows() const { return Field<Drawable[kRowCount], 1624>(); }
  auto values() const { return Field<Drawable[kValues], 2184>(); }
};

// A stored choice outside 0..2 is taken as 1.
void OptionsMenuEnter(Env& g, Guest<OptionsMenuScreen> self);
void OptionsMenuInput(Env& g, Guest<OptionsMenuScreen> self);
void OptionsMenuStep(Env& g, Guest<OptionsMenuScreen> self);
void OptionsMenuDraw(Env& g, Guest<OptionsMenuScreen> self);
inline constexpr auto& OptionsMenuGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& OptionsMenuResetState = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& OptionsMenuNextUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game
