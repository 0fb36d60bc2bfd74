#pragma once
// The two-button prompt of the front end: a picture, two buttons chosen with left and right
// and two labels; confirm and back both fade the screen and post a request to the front end.

#include "game/common/forward_to.h"
#include "game/components/drawable.h"
#include "game/records/front_end_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The screen record up to its active word (FrontEndScreen, whose `second` is the chosen
// button), then its five widgets.
struct PromptScreen : GuestRecord<1056> {
  static constexpr u32 kWidgets = 5;
  auto value() const { return Field<s32, 648>(); }  // the chosen button, 0 or 1
  // The picture, the two buttons and the two labels, in address order.
  auto widgets() const { return Field<Drawable[kWidgets], 656>(); }
};

// `initial` is a byte, taken signed.
void PromptEnter(Env& g, Guest<PromptScreen> self, u8 initial);
void PromptInput(Env& g, Guest<PromptScreen> self);
void PromptDraw(Env& g, Guest<PromptScreen> self);
inline constexpr auto& PromptGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& PromptResetState = ForwardTo<sym::game::ScreenResetState>;

}  // namespace qv::game
