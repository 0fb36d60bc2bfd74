#pragma once
// The one-line accessors and setters of the game's classes that the whole game calls by
// name; the others of their family, reached only through the image's virtual tables, are
// rows of accessors.cpp named by their shape and entry (game::GetWord<0x112AD>).

#include "game/records/message_panel.h"
#include "runtime/guest.h"

namespace qv::game {

// A reference as the game passes it: bound when the first word is not 0, then the target.
struct Reference : GuestRecord<8> {
  auto bound() const { return Field<u32, 0>(); }
  auto target() const { return Field<u32, 4>(); }
};

struct EmbeddedHolder : GuestRecord<0xCC4> {
  static constexpr u32 kEmbedded = 0x50;  // where the embedded record starts
  auto busy() const { return Field<u32, 0xCC0>(); }
};
struct WidgetColour : GuestRecord<0x34> {
  auto red() const { return Field<u8, 0x30>(); }
  auto green() const { return Field<u8, 0x31>(); }
  auto blue() const { return Field<u8, 0x32>(); }
  auto alpha() const { return Field<u8, 0x33>(); }
};
struct WordQuad : GuestRecord<16> {
  auto words() const { return Field<u32[4], 0>(); }
};

// Methods giving a word of the object.
u32 GetMember1(Env& g, u32 self);   // +4
u32 GetMember1B(Env& g, u32 self);  // +4
u32 GetMember48(Env& g, u32 self);  // +0xC0
// The texture-effect table's first entry, or 0.
u32 TextureEffectFirst(Env& g, u32 self);
// The screen's state word: non-zero while the screen is shown.
u32 ScreenGetState(Env& g, u32 self);
// The record embedded at +0x50 while the word at +0xCC0 is 0, else 0.
u32 GetEmbeddedIfFree(Env& g, Guest<EmbeddedHolder> self);

// The word at +8 of the record whose address the word at p + 0x10 holds (a plain function).
u32 PointPathGetState(Env& g, u32 p);

// Setters; each gives the object, SetMemberPair gives b.
u32 SetMember1(Env& g, u32 self, u32 value);  // +4
u32 SetMemberPair(Env& g, Guest<WordQuad> self, u32 a, u32 b);
u32 SetMemberQuad(Env& g, Guest<WordQuad> self, u32 a, u32 b, u32 c, u32 d);
u32 SetMember4(Env& g, u32 self, u32 value);  // +0x10
// The request flag (+0x650) set and its value (+0x654).
// The message panel's command, left pending for its next update.
u32 SetPendingRequest(Env& g, Guest<MessagePanel> self, u32 value);
// The colour bytes r, g, b, a at +0x30.
u32 WidgetSetColourA(Env& g, Guest<WidgetColour> self, u8 r, u8 green, u8 b, u8 a);

// Plain functions on a pointer: *p = value giving 0, and *p += 1 giving value (a callback
// that counts what it visits).
u32 FrameStoreFirstChild(Env& g, u32 value, u32 p);
u32 PartCountCallback(Env& g, u32 value, u32 p);

}  // namespace qv::game
