#pragma once
// The selected-entry panel the front end and one level's draw routine draw: a backdrop, the
// chosen entry's title built from two name tables, then frames or a three-row table; and
// the small forwarders into front-end drawables' members.

#include "runtime/guest.h"

namespace qv::game {

// The record of two sprite-like drawables with the words and flags beside each.
struct TwoSpriteRecord : GuestRecord<236> {
  static constexpr u32 kFirstSprite = 52;
  static constexpr u32 kSecondSprite = 156;
  auto words() const { return Field<u32[4], 0>(); }
  auto first_flags() const { return Field<u8[2], 16>(); }
  auto second_words() const { return Field<u32[5], 132>(); }
  auto second_flags() const { return Field<u8[2], 152>(); }
};

void DrawSelectedEntryPanel(Env& g);
u32 ForwardSetValues(Env& g, u32 self, u32 a, u32 b);
// The copy of game::SetMember1 the hub's panel placement calls: +4 = value; gives self.
u32 SetMember1B(Env& g, u32 self, u32 value);
u32 ForwardSetQuad(Env& g, u32 self, u32 a, u32 b, u32 c, u32 d);
u32 InitTwoSprites(Env& g, Guest<TwoSpriteRecord> self);

}  // namespace qv::game
