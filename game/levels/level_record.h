#pragma once
// The lane levels' record (game/records/level_record.h): the small methods its state switch
// and frame driver call, its construction with its sound loads and its teardown, the reset
// of its display matrix and the switch of the object that shows it.

#include "game/common/exception_frame.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The constants of one mode, 56-byte records of the image indexed by the record's mode:
// the waits and limits, the speeds, the distance a shot flies in one step, and the values display
// objects are armed with (by display slot through the slot switch's cases).
struct LevelModeConstants : GuestRecord<56> {
  auto wait() const { return Field<u32, 0>(); }
  auto time_limit() const { return Field<u32, 4>(); }
  auto glide_speed() const { return Field<f32, 8>(); }
  auto flight_step() const { return Field<f32, 12>(); }
  auto drop_divisor() const { return Field<f32, 16>(); }
  auto rise_speed() const { return Field<f32, 20>(); }
  auto sink_speed() const { return Field<f32, 24>(); }
  auto patrol_speed() const { return Field<f32, 28>(); }
  auto landed_value() const { return Field<f32, 32>(); }
  auto arm_values() const { return Field<f32[5], 36>(); }
};
LevelModeConstants ModeConstants(const Env& g, s32 mode);

// The display object of the row (a mode) and the slot, read at +1648 + 36 row + 4 slot as
// the routines compute it, also past the table's three rows.
u32 DisplayHandle(const Env& g, Guest<LevelRecord> self, u32 row, u32 slot);
// The display object of the current mode and slot.
u32 CurrentDisplayHandle(const Env& g, Guest<LevelRecord> self);

void LevelEnableActorFlags(Env& g, Guest<LevelRecord> self);
void LevelClearActorFlagsAfterDelay(Env& g, Guest<LevelRecord> self);
u32 ActorActionInRange19To32(Env& g, Guest<LevelRecord> self);
// A point index of the level's data not below its node's point count turns nothing.
void LevelPlaceActorAtCurrentPoint(Env& g, Guest<LevelRecord> self);
void LevelUpdateActiveEntries(Env& g, Guest<LevelRecord> self);
void LevelSignalStage13(Env& g, Guest<LevelRecord> self);
// A level missing the stage's object keeps the 0 and leaves its body alone.
void LevelAdvanceStage11(Env& g, Guest<LevelRecord> self);
void LevelDeleteCurrent(Env& g);
u32 LevelRecordDeletingDtor(Env& g, Guest<LevelRecord> self, u32 flags);

u32 LevelRecordCtor(Env& g, Guest<LevelRecord> self);
void LevelRecordDtor(Env& g, Guest<LevelRecord> self);
// The frames of both run the component's destructor while it is built (state 0).
void LevelRecordCtorCleanup(Env& g, u32 state, u32 self);
void LevelRecordDtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& LevelRecordCtorUnwind = ExceptionFrameHandler<LevelRecordCtorCleanup>;
inline constexpr auto& LevelRecordDtorUnwind = ExceptionFrameHandler<LevelRecordDtorCleanup>;

void LevelResetDisplay(Env& g, Guest<LevelRecord> self);
// Scales the record's display matrix by 8, then writes the position `matrix` had before
// back to it and marks it changed: the scale never moves it.
void LevelScaleDisplay(Env& g, Guest<LevelRecord> self, u32 matrix);
void LevelSwitchDisplaySlot(Env& g, Guest<LevelRecord> self, u32 slot);

}  // namespace qv::game
