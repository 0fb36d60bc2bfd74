#pragma once
// The running level's record (game::WorldRoot) as level control fills, runs and ends it:
// its eleven members created and read from the level stream or made with an empty default
// world, one frame of them with its profile words, their teardown, the swaps of its world,
// and the small constructors and frame routines of three members.

#include "game/camera/entry_list.h"
#include "game/commands/action_queue.h"
#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/shell/world_holder.h"
#include "runtime/guest.h"

namespace qv::game {

// Each member is built inside a frame that frees its block when its constructor throws.
inline constexpr auto& LevelRunCreateUnwind = ExceptionFrameHandler<FreeBlock>;

// 0 without an open level stream, with nothing made; else 1, the path kept in a copy of the
// record's own (none, and the flag clear, when the allocator refuses the block).
u32 SceneLoad(Env& g, Guest<WorldRoot> self, u32 path);
// 0 when the default world cannot be made, the world member then the only one made.
u32 LevelRunInit(Env& g, Guest<WorldRoot> self);
// 0 without a camera member or when one of its three checks fails, the frame then ended.
u32 SceneRender(Env& g, Guest<WorldRoot> self);
// The level's end handler, then every member shut down and deleted, the path copy released.
u32 LevelReleaseAll(Env& g, Guest<WorldRoot> self);
u32 LevelRunLoadWorld(Env& g, Guest<WorldRoot> self, u32 stream);
// 1 without a world; 0 when the new default world cannot be made, left in place unattached.
u32 LevelRunRecreateWorld(Env& g, Guest<WorldRoot> self);
// 1 in al; the four members are used as they are, without a test for 0.
u8 LevelRunDetachWorld(Env& g, Guest<WorldRoot> self);

// The record's copy of its level path: the held one released, then a copy of the text
// kept (none, and the flag clear, when the allocator refuses the block).
void LevelRunReleasePath(Env& g, Guest<WorldRoot> self);
void LevelRunKeepPath(Env& g, Guest<WorldRoot> self, u32 path);

u32 ConstructLevelWorld(Env& g, Guest<WorldHolder> self);
u32 ResetFlagRecord(Env& g, Guest<ActionRunner> self);
void ViewGeometryFrameNoOp(Guest<EntryList> self);
u32 ObjectTableFrameHook(Guest<ObjectTable> self);

}  // namespace qv::game
