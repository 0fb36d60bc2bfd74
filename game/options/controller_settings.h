#pragma once
// The controller page: one of three layouts, shown as the controller's picture with a
// callout for each of seven buttons, and vibration on or off; leaving stores them and goes
// back to the options menu on its controller row.

#include "game/common/exception_frame.h"
#include "game/common/forward_to.h"
#include "game/options/menu_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The page's thirteen widgets from the screen's first (MenuScreen) and its two values.
struct ControllerSettingsScreen : GuestRecord<2588> {
  auto title() const { return Field<Drawable, 1544>(); }
  auto labels() const { return Field<Drawable[2], 1624>(); }
  // Left and right of the layout row, effect modes 1 and 2.
  auto arrows() const { return Field<Drawable[2], 1784>(); }
  auto pictures() const { return Field<Drawable[2], 1944>(); }
  auto controller() const { return Field<Drawable, 2104>(); }
  auto vibration_values() const { return Field<Drawable[2], 2184>(); }
  auto callout_label() const { return Field<Drawable, 2344>(); }
  auto callout_icons() const { return Field<Drawable[2], 2424>(); }
  auto layout() const { return Field<s8, 2584>(); }
  auto vibration_off() const { return Field<s8, 2585>(); }
};

// A stored layout outside 0..2, or vibration outside 0..1, is taken as 0.
void ControllerSettingsEnter(Env& g, Guest<ControllerSettingsScreen> self);
void ControllerSettingsInput(Env& g, Guest<ControllerSettingsScreen> self);
void ControllerSettingsStep(Env& g, Guest<ControllerSettingsScreen> self);
void ControllerSettingsDraw(Env& g, Guest<ControllerSettingsScreen> self);
inline constexpr auto& ControllerSettingsGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ControllerSettingsResetState = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& ControllerSettingsNextUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game
