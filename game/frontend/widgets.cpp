/*
 * Fills small guest records field by field and, in all but one case, hands back the record's
 * address. The last block ties each function to its symbol, which is how the screens reach them
 * through g.Call.
 */
#include "game/frontend/widgets.h"

#include <bit>

#include "symbols/game/frontend.h"

namespace qv::game {

u32 WidgetSetRect(Env& g, Guest<WidgetRect> self, f32 x, f32 y, f32 width, f32 height) {
  const WidgetRect r = g[self];
  // The position fields hold integers, so the float's bits are stored unchanged; a numeric
  // conversion would turn 0.37 into 0.
  r.x() = std::bit_cast<u32>(x);
  r.y() = std::bit_cast<u32>(y);
  r.width() = width;
  r.height() = height;
  return self.address;
}

u32 WidgetSetCornerColours(Env& g, Guest<CornerColours> self, u8 r, u8 green, u8 b, u8 a) {
  const CornerColours c = g[self];
  for (u32 corner = 0; corner < 4; ++corner) {
    c.bytes()[4 * corner] = r;
    c.bytes()[4 * corner + 1] = green;
    c.bytes()[4 * corner + 2] = b;
    c.bytes()[4 * corner + 3] = a;
  }
  return self.address;
}

u32 PostFrontEndRequest(Env& g, Guest<FrontEndController> self, u32 from, u32 action, u32 to,
                        u32 parameter) {
  const FrontEndController c = g[self];
  // Only the low byte survives, read as signed: 255 is stored as -1.
  c.request_from() = static_cast<s8>(from);
  c.request_action() = static_cast<s8>(action);
  c.request_to() = static_cast<s8>(to);
  c.request_parameter() = static_cast<s8>(parameter);
  // Raised after the four fields are filled; a second post overwrites the first.
  c.request_pending() = 1;
  return self.address;
}

u32 WidgetSetWord0(Env& g, u32 self, u32 value) {
  g.Store<u32>(self, value);
  return self;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetRect),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetCornerColours),
    QV_SYMBOL_ROW(Thiscall, game::PostFrontEndRequest),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetWord0),
};

}  // namespace
}  // namespace qv::game
