#pragma once
// The angle-slot level's routines on its record: life and debug boxes, the per-frame update
// with its state switch, the chain contact test and its response, the stations' machines
// and placement, the stage set-up, the turning ring and the arming of stations.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "game/records/angle_slot_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The record made for the source (world) record, 0 included, is kept at the level's global.
u32 AngleSlotRecordCreate(Env& g, u32 source);
inline constexpr auto& AngleSlotRecordCreateUnwind = ExceptionFrameHandler<FreeBlock>;
// A node, level object or position the level lacks skips what would go through it.
void AngleSlotRecordCtor(Env& g, Guest<AngleSlotRecord> self, u32 source);
void AngleSlotRecordCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& AngleSlotRecordCtorUnwind =
    ExceptionFrameHandler<AngleSlotRecordCtorCleanup>;
u32 AngleSlotRecordDeletingDtor(Env& g, Guest<AngleSlotRecord> self, u32 flags);
void AngleSlotRecordDtor(Env& g, Guest<AngleSlotRecord> self);
// Without a record (a refused allocation) nothing runs.
void AngleSlotRecordRunCurrent(Env& g);
void AngleSlotRecordDrawDebugBoxes(Env& g, Guest<AngleSlotRecord> self);

// The actor's drop onto the fixed point is skipped when the level lacks its child, the
// child's point table or the point.
void AngleSlotRecordUpdate(Env& g, Guest<AngleSlotRecord> self);
void AngleSlotRecordSetState3(Env& g, Guest<AngleSlotRecord> self);
void AngleSlotRecordSetState4(Env& g, Guest<AngleSlotRecord> self);
u32 AngleSlotRecordGetMainPosition(Env& g, Guest<AngleSlotRecord> self);

// Only the first 64 nodes of a chain are placed and tested; a slot without its frame record
// is passed over.
u32 AngleSlotRecordChainHitTest(Env& g, Guest<AngleSlotRecord> self);
void AngleSlotRecordSetChainHit(Env& g, Guest<AngleSlotRecord> self, u32 flag, u32 slot);
u32 HandleGetAnimationModes(Env& g, Guest<ObjectTable> self, u32 handle);
u32 ObjectGetAnimationModes(Env& g, Guest<Object> self);
// A chain of 0 nodes draws nothing.
void AngleSlotRecordDrawDebugChains(Env& g, Guest<AngleSlotRecord> self);

void AngleSlotRecordStepStations(Env& g, Guest<AngleSlotRecord> self);
void AngleSlotRecordPlaceStations(Env& g, Guest<AngleSlotRecord> self, f32 height, u32 all);

void AngleSlotRecordSetupStage(Env& g, Guest<AngleSlotRecord> self);
// Arming stops when no free station is left.
void AngleSlotRecordTurn(Env& g, Guest<AngleSlotRecord> self, f32 rate);
// An angle the full turn no longer moves (an infinite one) is not brought into the range.
u32 AngleNearReferenceAngle(Env& g, u32 self, f32 angle);
void AngleSlotRecordGatherSlots(Env& g, Guest<AngleSlotRecord> self);

}  // namespace qv::game
