#pragma once
// The world record's own methods (the record is game::WorldRoot): its construction, which
// runs the level's create routine, its destruction, the per-frame step that runs the
// managers' frame routines in their fixed order and then the level's update routine, timing
// each, the pass that adds the managers to the engine world, the image search path, and the
// empty frame routines of the managers that have nothing to do.

#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

u32 SceneConstruct(Env& g, Guest<WorldRoot> self);
u32 WorldRecordDtor(Env& g, Guest<WorldRoot> self);
u32 WorldRecordDeletingDtor(Env& g, Guest<WorldRoot> self, u32 flags);
u32 WorldRecordDeletingDtorB(Env& g, Guest<WorldRoot> self, u32 flags);
// Gives 1.
u32 SceneStep(Env& g, Guest<WorldRoot> self);
// 1 in al; the members are used as they are, without a test for 0.
u8 WorldRecordAddToEngineWorld(Env& g, Guest<WorldRoot> self);
u32 SceneImageSearchPath(Env& g, Guest<WorldRoot> self);
u32 SceneSetImagePath(Env& g, Guest<WorldRoot> self, u32 path);

u32 EmptyManagerStepTrueA(u32 self);
u32 EmptyManagerStepTrueB(u32 self);
void EmptyManagerStepA(u32 self);
void EmptyManagerStepB(u32 self);
void EmptyManagerStepC(u32 self);

}  // namespace qv::game
