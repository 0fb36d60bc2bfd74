#pragma once
// The message panel: opened with one of the game's messages, it slides its tiles in, types
// the message three lines a page with the current layout's button glyphs, turns pages and
// closes on commands, and swallows the frame's presses while busy.

#include "game/records/message_panel.h"
#include "runtime/guest.h"

namespace qv::game {

// Gives the panel.
u32 MessagePanelInit(Env& g, Guest<MessagePanel> self);
// The word its caller passes is not read.
void LevelScreenInit(Env& g, Guest<MessagePanel> self, u32 unused);
void MessagePanelUpdate(Env& g, Guest<MessagePanel> self);
void MessagePanelTick(Env& g, Guest<MessagePanel> self);
void MessagePanelIdle(Env& g, Guest<MessagePanel> self);
void MessagePanelDraw(Env& g, Guest<MessagePanel> self);
// Gives the text's address. A kind past the game's nine builds an empty text; a text that
// would not fit is cut at its 799th character.
u32 MessagePanelBuildText(Env& g, Guest<MessagePanel> self, u8 kind);
// A word wider than the line stays whole on its line; a text ending in a space or just after
// a line break still records its end; pages past the table's 128 entries are not recorded.
void MessagePanelWrap(Env& g, Guest<MessagePanel> self);
// The font character of a button word: a space for a word that is no single button.
u32 ButtonGlyph(Env& g, u32 button);

}  // namespace qv::game
