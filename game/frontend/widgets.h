#pragma once
// The one-line setters of the small records the front end's drawing passes around: the
// rectangle, the four corner colours, a record's first word, and the post of a navigation
// request into the controller.

#include "game/common/trivial_methods.h"
#include "game/frontend/front_end_controller.h"
#include "runtime/guest.h"

namespace qv::game {

// Four colours r, g, b, a, corner 0 first.
struct CornerColours : GuestRecord<16> {
  auto bytes() const { return Field<u8[16], 0>(); }
};

u32 WidgetSetRect(Env& g, Guest<WidgetRect> self, f32 x, f32 y, f32 width, f32 height);
// The one colour into all four corners.
u32 WidgetSetCornerColours(Env& g, Guest<CornerColours> self, u8 r, u8 green, u8 b, u8 a);
// (from screen, action, to screen, parameter): the low bytes, then the pending word.
u32 PostFrontEndRequest(Env& g, Guest<FrontEndController> self, u32 from, u32 action, u32 to,
                        u32 parameter);
u32 WidgetSetWord0(Env& g, u32 self, u32 value);

}  // namespace qv::game
