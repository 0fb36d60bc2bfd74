#pragma once
// The input source every menu and level reads: once a frame it copies the four ports'
// button words, and it can record the first connected pad's presses into a list, save and
// load that list as a demo file, and play it back as port 0's presses.
// A demo's count is trusted only as far as its chunk and the file go, and an entry that cannot
// be allocated ends the reading.

#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// The demo file's chunk.
inline constexpr u32 kDemoChunkType = 0x26AA620;
inline constexpr u32 kDemoChunkVersion = 0x33002;
inline constexpr u32 kDemoChunkBuild = 0xFFFF;

// The per-frame update.
void PadManagerPoll(Env& g, Guest<PadManager> self);
// The pressed and held words: port 0's in playback; for any port the first connected one's
// that is non-zero.
u32 PadManagerButtons(Env& g, Guest<PadManager> self);
u32 PadManagerHeldButtons(Env& g, Guest<PadManager> self);
u32 InputHeldOf(Env& g, Guest<PadManager> self, u32 port);
u32 InputPressedOf(Env& g, Guest<PadManager> self, u32 port);
u32 InputPortConnected(Env& g, Guest<PadManager> self, u32 port);
u32 InputConnected(Env& g, Guest<PadManager> self);
u32 InputAnyPressed(Env& g, Guest<PadManager> self);
// Refused while recording or with an empty list.
u32 InputStartPlayback(Env& g, Guest<PadManager> self);
u32 InputStopPlayback(Env& g, Guest<PadManager> self);
// `pair` holds {word, time}; 0 when it is 0 or no entry could be allocated.
u32 InputAppend(Env& g, Guest<PadManager> self, u32 pair);
// 0 above index 10000 or past the end.
u32 InputEntryAt(Env& g, Guest<PadManager> self, u32 index);
u32 InputRemoveAt(Env& g, Guest<PadManager> self, u32 index);
u32 InputClearList(Env& g, Guest<PadManager> self);
u32 InputReset(Env& g, Guest<PadManager> self);
u32 InputLoadDemo(Env& g, Guest<PadManager> self, u32 name);
// Only in record mode; ends it.
u32 InputSaveDemo(Env& g, Guest<PadManager> self, u32 name);
// Both close the stream they are given.
u32 InputReadDemo(Env& g, Guest<PadManager> self, u32 stream);
u32 InputWriteDemo(Env& g, Guest<PadManager> self, u32 stream);
void InputSourceDestroy(Env& g, Guest<PadManager> self);
u32 InputSourceDelete(Env& g, Guest<PadManager> self, u32 flags);

}  // namespace qv::game
