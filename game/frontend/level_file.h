#pragma once
// Four small routines the front end and the shell share: the level file written from the
// running level's record, the signature of a save block, the game's sounds paused and
// resumed, and a screen's active flag.
// The level file is opened for writing; a member the record lacks writes nothing, and a refused
// name block leaves no copy.

#include "game/frontend/front_end_screen.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

// 0 when the file does not open, the record unchanged; else 1, the name kept in a copy of
// the record's own (none, and the flag clear, when the allocator refuses the block).
u32 SceneWriteNamed(Env& g, Guest<WorldRoot> self, u32 name);
// 1 in al once the signature is written; 0 without a signature handle, nothing written.
u8 ComputeSaveSignature(Env& g, u32 data, u32 size, u32 signature);
// The pause command goes to the audio layer only when the flag changes.
void SetAudioPaused(Env& g, u32 flag);
u32 GetMember2(Env& g, Guest<FrontEndScreen> self);

}  // namespace qv::game
