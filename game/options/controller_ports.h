#pragma once
// The game's own four controller ports: opened at start, polled once a frame with
// hot-plugging from the device-change report, each giving its held and newly pressed
// buttons in the game's 14-bit layout (kPadTable).
// A failed state read holds no buttons, and a pad plugged back in reports a held button as a
// new press.

#include "runtime/guest.h"

namespace qv::game {

u32 OpenPads(Env& g);
// The input source's open: `this` is not read, so the row keeps the shape the shell calls.
u32 FrontEndAfterInit(Env& g);
u32 ClosePads(Env& g);
void ReadPads(Env& g);
// 0 for a port above 3 or one not connected.
u32 PadHeld(Env& g, u8 port);
u32 PadPressed(Env& g, u8 port);
u32 PadConnected(Env& g, u8 port);
// Non-zero lets the left stick give the direction bits.
void SetStickNavigation(Env& g, u32 value);

}  // namespace qv::game
