#pragma once
// The actor the player steers: the switching of its action (each shown by a game object of
// its own), its per-frame driver, its construction, reset, loading of its action objects
// and destruction, its placement on the points of world children and at the start of play.

#include "game/bodies/level_ring_effect.h"
#include "game/common/exception_frame.h"
#include "game/common/guest_frame.h"
#include "game/records/actor_record.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// A point of a world child's point table: the child's node (0 when no child has the id) and
// the point's element (0 also without an attribute record or with the index not below its
// count).
struct ChildPoint {
  u32 node;
  u32 element;
};
ChildPoint FindChildPoint(Env& g, u32 id, u32 index);

// 1 when the action was applied; 0 for an action above 52 or one without a key.
u32 ApplyObjectAction(Env& g, Guest<ActorRecord> self, u32 action);
// The handle of the object that shows the current action.
u32 GetTableEntryWithFallback(Env& g, Guest<ActorRecord> self);
// The entry of the handle's object with the key bound into the slot; 0 when the object or
// the entry is missing.
u32 HandleSetEntryByKey(Env& g, u32 table, u32 handle, u32 slot, u32 key);

// 1 when the full update ran.
u32 GameRecordStep(Env& g, Guest<ActorRecord> self);
// 1 when the pending flag at +4 was set; it is cleared.
u32 TakeMember1Flag(Env& g, Guest<LevelRingEffect> self);
u32 GetMember0(Env& g, Guest<LevelRingEffect> self);
void NoOpMethodA(Env& g, u32 record);
void NoOpMethodB(Env& g, u32 record);
u32 ActorCallSubRecordB(Env& g, Guest<ActorRecord> self);

// A member's construction raising destroys the members built.
u32 GameRecordConstruct(Env& g, Guest<ActorRecord> self);
void ActorRecordCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& ActorRecordCtorUnwind = ExceptionFrameHandler<ActorRecordCtorCleanup>;
u32 ActorMotionCtor(Env& g, Guest<ActorMotion> self);
void ResetActor(Env& g, Guest<ActorRecord> self);
void ResetActorBaseMatrix(Env& g, Guest<ActorRecord> self);
u32 LoadActorActionObjects(Env& g, Guest<ActorRecord> self);
void ActorRemoveAllModels(Env& g, Guest<ActorRecord> self);
void ReleaseSharedResources(Env& g, u32 unused);
// A guest exception from the release of the body is caught; the members go after it.
void ActorRecordDtor(Env& g, Guest<ActorRecord> self);
void ActorRecordDtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& ActorRecordDtorUnwind = ExceptionFrameHandler<ActorRecordDtorCleanup>;
u32 ActorRecordDtorCatch(Env& g, Guest<kernel::ExceptionRecord> record,
                         Guest<ExceptionFrameRecord> frame, u32 context, u32 dispatcher);
u32 ActorRecordDelete(Env& g, Guest<ActorRecord> self, u32 flags);
u32 ActorRecordDeleteCopy(Env& g, Guest<ActorRecord> self, u32 flags);

// The result of applying action 10, or 0 when the child or its point is missing.
u32 PlaceActorAtChildPoint(Env& g, Guest<ActorRecord> self, u32 id, u32 index);
u32 GetChildPointPosition(Env& g, Guest<ActorRecord> self, u32 out, u32, u32, u32 use_point);
u32 SetActorPositionAndAct(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, u32 as_target,
                           u32 action);
void OrientActorMatrix(Env& g, Guest<ActorRecord> self, f32 dx, f32 dy, f32 dz, f32 ux, f32 uy,
                       f32 uz);
// The first of the longest sums vectors[i] + point; 0 for none.
u32 SelectVectorIndex(Env& g, Guest<ActorRecord> self, u32 vectors, u32 count, u32 point);
u32 StepChildPointByButtons(Env& g, Guest<ActorRecord> self, u32 buttons, u32);
void StartActorFade(Env& g, Guest<ActorRecord> self);

// 1 when the actor stands on the start point; 0 without the world, its object table, the
// start child, its attribute record or the start point.
u32 GameRecordSetUp(Env& g, Guest<ActorRecord> self, u32 load);

}  // namespace qv::game
