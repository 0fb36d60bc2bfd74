#pragma once
// The message panel: the row of tiles that slides in from the top, the text typed in page by
// page and its three animated pictures, with the command word through which other folders
// (the level routines, the actions, the attract controller) open, turn and close it.

#include "game/records/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

struct MessagePanel : GuestRecord<2588> {
  static constexpr u32 kTiles = 8;
  static constexpr u32 kTextBytes = 800;
  enum State : u8 { kIdle, kOpening, kSlidingIn, kTyping, kShown, kClosing };
  enum Command : s32 { kClose = 1000, kNextPage = 1002, kHide = 1003 };
  // The front end's panel of help items (two rows of five widgets and their mask at +800).
  u32 embedded_panel() const { return Address(); }
  auto constructed() const { return Field<u8, 808>(); }
  auto visible() const { return Field<u8, 809>(); }
  // The kinds the open command takes: 0 to kinds - 1.
  auto kinds() const { return Field<u8, 810>(); }
  auto text() const { return Field<u8[kTextBytes], 811>(); }
  // The shown page's start inside the text.
  auto page() const { return Field<u32, 1612>(); }
  // "requested" and "value" of the request setter: 1 while the command waits.
  auto pending() const { return Field<s32, 1616>(); }
  auto command() const { return Field<s32, 1620>(); }
  auto tiles() const { return Field<Drawable[kTiles], 1624>(); }
  auto picture() const { return Field<Drawable, 2264>(); }
  auto blink() const { return Field<Drawable, 2344>(); }
  auto arrow() const { return Field<Drawable, 2424>(); }
  auto talk() const { return Field<Drawable, 2504>(); }
  auto state() const { return Field<u8, 2584>(); }
};

}  // namespace qv::game
