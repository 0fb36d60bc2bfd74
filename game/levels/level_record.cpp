/*
 * Builds, resets and tears down the level record in guest memory, and changes which object
 * displays it. The constructor copies the handle tables into the record, takes the world's table
 * addresses and sets stage 11; the mode is left for others to set before the display is reset. A
 * reset rebuilds the display matrix from stage and mode, then goes through the slot switch, which
 * hides the object of the stored slot, shows and arms the new one and stores its slot. The
 * remaining methods are short steps steered by the record's stage and clock or by the current
 * actor. Sound records and the loaded flag are globals, filled by construction and emptied by
 * teardown.
 */
#include "game/levels/level_record.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_arming.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kStageEleven = 11;
constexpr u32 kStageTwelve = 12;
constexpr u32 kStageThirteen = 13;
constexpr u32 kStageObjectId = 0x7100023;
constexpr u32 kEntryId = 0x7100020;
constexpr u32 kSpawnTemplate = 0x7100000;
constexpr u32 kStageTwelveAudio = 27;
constexpr u32 kStageThirteenAudio = 28;
constexpr u32 kSoundsLoadedAudio = 26;
constexpr u32 kSettleDelayMs = 1000;
constexpr s32 kFirstAimingAction = 19;
constexpr s32 kLastAimingAction = 32;
constexpr u32 kSoundRecordSize = 36;
constexpr u32 kSoundsByMode = 4;
constexpr u32 kSoundModes = 3;
constexpr u32 kShownSlot = 4;
constexpr u32 kNextRowSlot = 5;
// Slots 0 to 8 go through the jump table; a higher slot must skip it, since the table is read by
// slot.
constexpr u32 kLastCaseSlot = 8;
constexpr f32 kDisplayScale = 8.0f;
constexpr u32 kScaleLocal = 12;

// Outer index is the mode, inner the slot. The constructor copies these 27 words into the record,
// and later lookups read the record's copy, so a change to that copy changes what is shown.
constexpr std::array<std::array<u32, LevelRecord::kSlots>, LevelRecord::kModes> kDisplayTable = {{
    {0x20001AC, 0x20001B0, 0x20001AC, 0x20001B8, 0x20001B4, 0x20001B4, 0x20001AC, 0x20001AC,
     0x20001B4},
    {0x20001AC, 0x20001B0, 0x20001AC, 0x20001B8, 0x20001B4, 0x20001B4, 0x20001AC, 0x20001AC,
     0x20001B4},
    {0x20001AE, 0x20001B2, 0x20001AE, 0x200025C, 0x20001B4, 0x20001B4, 0x20001AE, 0x20001AE,
     0x20001BA},
}};
constexpr std::array<u32, 2> kDropHandles = {0x20001BC, 0x20001BE};
constexpr std::array<u32, 2> kCameraHandles = {0x20001FC, 0x20001FE};

// Lane k's words by mode 0, 1 and 2: reward, target, companion and node id.
struct LaneWords {
  std::array<u32, 3> reward, target, companion, node;
};
constexpr std::array<LaneWords, LevelRecord::kLanes> kLaneTable = {{
    {{0x2000166, 0x200016E, 0x2000176},
     {0x20001C4, 0x20001CC, 0x20001D4},
     {0x20001DC, 0x20001E4, 0x20001EC},
     {0x4000124, 0x4000128, 0x400012C}},
    {{0x2000164, 0x2000170, 0x2000174},
     {0x20001C6, 0x20001CE, 0x20001D6},
     {0x20001DE, 0x20001E6, 0x20001EE},
     {0x4000125, 0x4000129, 0x400012D}},
    {{0x2000162, 0x200016A, 0x2000172},
     {0x20001C8, 0x20001D0, 0x20001D8},
     {0x20001E0, 0x20001E8, 0x20001F0},
     {0x4000126, 0x400012A, 0x400012E}},
    {{0x2000168, 0x200016C, 0x2000178},
     {0x20001CA, 0x20001D2, 0x20001DA},
     {0x20001E2, 0x20001EA, 0x20001F2},
     {0x4000127, 0x400012B, 0x400012F}},
}};

// The slot switch's cases in label order: the five arming values by slot, the value of
// mode 2 only, and the last value again.
constexpr std::array<u32, 7> kSlotLabels = {0xB1136, 0xB1150, 0xB1167, 0xB117E,
                                            0xB1195, 0xB11AC, 0xB11C1};
// An index into kSlotLabels: 0 to 4 select an arming value directly, 5 is the case for mode 2, and
// 6 falls through to the last value.
constexpr u32 kModeTwoCase = 5;
constexpr u32 kLastArmValue = 4;
constexpr s32 kModeTwo = 2;
constexpr f32 kModeTwoArmValue = 8.0f;

// The records lie in one run, four per mode: mode 2 with k 3 is record 11, 396 bytes past the
// base.
u32 SoundRecord(u32 mode, u32 k) {
  return kLevelSoundRecords + kSoundRecordSize * (kSoundsByMode * mode + k);
}

}  // namespace

// The mode is not range checked; mode 2 reads 112 bytes past the first record.
LevelModeConstants ModeConstants(const Env& g, s32 mode) {
  return g[Guest<LevelModeConstants>{kLevelModeConstants +
                                     LevelModeConstants::kSize * static_cast<u32>(mode)}];
}

// The flat index does not bound the slot either: row 0 with slot 9 reads the same word as row 1
// with slot 0.
u32 DisplayHandle(const Env& g, Guest<LevelRecord> self, u32 row, u32 slot) {
  const u32 table = g[self].display_handles().Address();
  return g.Load<u32>(table + 4 * (LevelRecord::kSlots * row + slot));
}

u32 CurrentDisplayHandle(const Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  return DisplayHandle(g, self, static_cast<u32>(s32{r.mode()}), static_cast<u32>(s32{r.slot()}));
}

// Acts on the current actor and needs nothing from the record. It passes 1 as the last argument
// where the delayed clear passes 0.
void LevelEnableActorFlags(Env& g, Guest<LevelRecord> /*self*/) {
  g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 1u);
}

void LevelClearActorFlagsAfterDelay(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // The difference is unsigned and must exceed the delay: exactly 1000 ms still waits, and a clock
  // behind the state's start wraps to a huge value and passes at once. Nothing here notes that the
  // delay has run out, so a later call in the same state does both steps again.
  if (u32{r.clock()} - u32{r.state_time()} <= kSettleDelayMs) return;
  g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 0u);
  g.Call(sym::game::StageActorSetSequence, self.address, 1u);
}

// The comparison is signed and takes both ends, so 19 and 32 give 1 while a negative action gives
// 0.
u32 ActorActionInRange19To32(Env& g, Guest<LevelRecord> /*self*/) {
  const s32 action = g[CurrentActor(g)].index();
  return action >= kFirstAimingAction && action <= kLastAimingAction ? 1 : 0;
}

void LevelPlaceActorAtCurrentPoint(Env& g, Guest<LevelRecord> self) {
  const ActorRecord a = g[CurrentActor(g)];
  if (a.restarted() == 0) return;
  // The request is used up before the lookups, so an actor whose node or point is not found is
  // still reset, but is not tried again until the flag is set anew.
  a.restarted() = 0;
  g.Call(sym::game::StageActorReset, self.address);
  const u32 node = g.Call(sym::game::ChildListFindById,
                          g[CurrentWorldRoot(g)].child_list_owner().Get().address, u32{a.id()});
  if (node == 0) return;
  const u32 list = g[Guest<ChildListNode>{node}].motion();
  if (list == 0) return;
  const ChildMotion points = g[Guest<ChildMotion>{list}];
  // Valid indices run from 0 to count - 1: with 3 points, index 3 leaves here, before an address
  // past the array is formed.
  if (u32{a.spot()} >= points.count()) return;
  const u32 point = g.Load<u32>(points.data()) + ChildKey::kSize * a.spot();
  // The point's position as this routine reads it: the three floats at +52.
  const Vec3 p = g[Guest<Vec3>{g[Guest<ChildKey>{point}].normal()}];
  g.Call(sym::game::OrientActorMatrix, a.Address(), 0.0f, 0.0f, -1.0f, f32{p.x()}, f32{p.y()},
         f32{p.z()});
}

// Each flag is read just before its own entry's turn, so a change made by an earlier update to a
// later entry counts in the same pass. The update gets both the entry's address and its index.
void LevelUpdateActiveEntries(Env& g, Guest<LevelRecord> self) {
  for (u32 e = 0; e < LevelRecord::kEntries; ++e) {
    const Guest<LevelEntry> entry = g[self].entry(e);
    if (g[entry].active() != 0)
      g.Call(sym::game::StageActorUpdateShot, self.address, entry.address, e);
  }
}

// The signalled flag is set but not tested here, so another call in stage 13 stamps the clock
// afresh and repeats the audio update.
void LevelSignalStage13(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  if (static_cast<u32>(s32{r.stage()}) != kStageThirteen) return;
  r.stamp() = u32{r.clock()};
  r.signalled() = 1;
  g.Call(sym::game::UpdateAudioState, kStageThirteenAudio);
}

void LevelAdvanceStage11(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  if (static_cast<u32>(s32{r.stage()}) != kStageEleven) return;
  // The stage moves on before the object is looked up, so a missing object does not hold the level
  // in stage 11, and a second call does nothing.
  r.stage() = static_cast<s32>(kStageTwelve);
  const u32 manager = r.level_objects();
  const u32 object = g.Call(sym::game::LevelObjectFindById, manager, kStageObjectId);
  r.stage_object() = object;
  if (object != 0) {
    g.Call(sym::game::SetMember106Thunk, object, 1u);
    g.Call(sym::game::SimBodyClearThunk, object);
    // The object is placed from the display's own position, as it stands at this moment.
    g.Call(sym::game::LevelObjectSetTransform, manager, object, r.display_position().Address());
  }
  g.Call(sym::game::UpdateAudioState, kStageTwelveAudio);
}

void LevelDeleteCurrent(Env& g) {
  const Guest<LevelRecord> record = CurrentLevelRecord(g);
  if (record.address == 0) return;
  LevelRecordDeletingDtor(g, record, 1);
  // Clearing the global after the delete turns a second call into a no-op and leaves no pointer to
  // the freed block.
  g[kTrackFlaggedObject] = Guest<LevelRecord>{};
}

// Bit 0 of the flags decides whether the memory is freed; with it clear the record is torn down
// but its block stays allocated. The address comes back in both cases, so after a free it is a
// plain number and must not be read through.
u32 LevelRecordDeletingDtor(Env& g, Guest<LevelRecord> self, u32 flags) {
  LevelRecordDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 LevelRecordCtor(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // The frame starts in a state with no cleanup because the component is not built yet. State 0 is
  // set right after its constructor returns, so a raise from any later step, such as a sound load,
  // destroys it.
  ExceptionFrame frame(g, sym::game::LevelRecordCtorUnwind.address, self.address, 0xFFFFFFFF);
  g.Call(sym::game::ComponentShakeCtor, r.component());
  frame.SetState(0);
  for (u32 m = 0; m < LevelRecord::kModes; ++m) {
    for (u32 k = 0; k < LevelRecord::kSlots; ++k) {
      r.display_handles()[LevelRecord::kSlots * m + k] = kDisplayTable[m][k];
    }
  }
  for (u32 i = 0; i < kDropHandles.size(); ++i) r.drop_handles()[i] = kDropHandles[i];
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    for (u32 m = 0; m < LevelRecord::kModes; ++m) {
      lane.reward()[m] = kLaneTable[k].reward[m];
      lane.target()[m] = kLaneTable[k].target[m];
      lane.companion()[m] = kLaneTable[k].companion[m];
      lane.node()[m] = kLaneTable[k].node[m];
    }
  }
  r.spawn_template() = kSpawnTemplate;
  // Just the id of each entry is written; the active flag keeps whatever the block held.
  for (u32 e = 0; e < LevelRecord::kEntries; ++e) g[r.entry(e)].id() = kEntryId;
  for (u32 i = 0; i < kCameraHandles.size(); ++i) r.camera_handles()[i] = kCameraHandles[i];
  // The world's tables must be in place by now: their addresses are copied into the record, and
  // the display and stage methods use those copies.
  const WorldRoot w = g[CurrentWorldRoot(g)];
  r.object_table() = w.object_table().Get().address;
  r.level_objects() = w.level_objects().Get().address;
  r.model_parts() = w.model_trees().Get().address;
  r.stage() = static_cast<s32>(kStageEleven);
  r.launches() = 0;
  r.previous_clock() = 0;
  r.clock() = 0;
  // Twelve requests use the same sound name but a separate record each, mode by mode, and the
  // moving sound follows with its own record.
  for (u32 m = 0; m < kSoundModes; ++m) {
    for (u32 k = 0; k < kSoundsByMode; ++k) {
      g.Call(sym::game::AudioLoadRequest, kLevelSoundName, SoundRecord(m, k));
    }
  }
  g.Call(sym::game::AudioLoadRequest, kLevelMovingSoundName, kLevelMovingSound.address);
  g.Call(sym::game::UpdateAudioState, kSoundsLoadedAudio);
  // Raised last, so a load that raises leaves the flag as it was.
  g[kLevelSoundsLoaded] = 1;
  return self.address;
}

void LevelRecordCtorCleanup(Env& g, u32 state, u32 self) {
  if (state == 0) g.Call(sym::game::ComponentShakeDtor, g[Guest<LevelRecord>{self}].component());
}

void LevelRecordDtor(Env& g, Guest<LevelRecord> self) {
  // The component is still alive here, so the frame starts in state 0 and a raise while sounds are
  // stopped still destroys it.
  ExceptionFrame frame(g, sym::game::LevelRecordDtorUnwind.address, self.address, 0);
  for (u32 m = 0; m < kSoundModes; ++m) {
    for (u32 k = 0; k < kSoundsByMode; ++k) {
      const u32 record = SoundRecord(m, k);
      // The stop call's result replaces the handle in the record, so the old handle is not kept.
      g.Store<u32>(record, g.Call(sym::game::StopSoundHandle, record, 0u));
    }
  }
  const u32 moving = kLevelMovingSound.address;
  g.Store<u32>(moving, g.Call(sym::game::StopSoundHandle, moving, 0u));
  g[kLevelSoundsLoaded] = 0;
  // Leaving state 0 before the explicit destructor call keeps the frame from destroying the
  // component a second time if that call raises.
  frame.SetState(0xFFFFFFFF);
  g.Call(sym::game::ComponentShakeDtor, g[self].component());
}

void LevelRecordDtorCleanup(Env& g, u32 state, u32 self) {
  LevelRecordCtorCleanup(g, state, self);
}

void LevelResetDisplay(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const Matrix d = g[Guest<Matrix>{r.display_matrix()}];
  SetMatrixIdentity(g, Guest<Matrix>{d.Address()});
  // Stage 11 has one position for all modes; other stages index a table of 12-byte positions, so
  // mode 2 starts 24 bytes in.
  const u32 start = static_cast<u32>(s32{r.stage()}) == kStageEleven
                        ? kStageElevenPosition
                        : kDisplayStartPositions + 12 * static_cast<u32>(s32{r.mode()});
  for (u32 k = 0; k < 3; ++k)
    g.Store<u32>(d.position().Address() + 4 * k, g.Load<u32>(start + 4 * k));
  g.Call(sym::game::MatrixMarkChanged, d.Address());
  // The position must be written before this call, which saves and restores it around the scale.
  LevelScaleDisplay(g, self, d.Address());
  r.drop_ready() = 0;
  r.patrol_direction() = 0;
  r.stamp() = 0;
  // The switch hides the object of the stored slot, so this makes slot 4 the one that leaves,
  // whatever was current. In stage 11 slot 4 is also the one requested, so it is hidden and then
  // shown again.
  r.slot() = static_cast<s32>(kShownSlot);
  LevelSwitchDisplaySlot(g, self,
                         static_cast<u32>(s32{r.stage()}) == kStageEleven ? kShownSlot : 0);
  r.restart_object() = 0;
  r.stage_object() = 0;
  r.mover_object() = 0;
}

void LevelScaleDisplay(Env& g, Guest<LevelRecord> self, u32 matrix) {
  const Matrix m = g[Guest<Matrix>{matrix}];
  std::array<u32, 3> kept{};
  for (u32 k = 0; k < 3; ++k) kept[k] = g.Load<u32>(m.position().Address() + 4 * k);
  {
    // The scale vector lives in guest stack space, and the inner block gives that space back
    // before the position is restored.
    GuestFrame locals(g, self.address, kScaleLocal);
    const Guest<Vec3> scale{locals.Local(kScaleLocal + 4, Vec3::kSize)};
    g[scale].x() = kDisplayScale;
    g[scale].y() = kDisplayScale;
    g[scale].z() = kDisplayScale;
    g.Call(sym::game::MatrixScale, g[self].display_matrix(), scale.address, u32{kCombinePost});
  }
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(m.position().Address() + 4 * k, kept[k]);
  // The position was written straight to memory, so the matrix has to be marked again after the
  // scale call.
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

void LevelSwitchDisplaySlot(Env& g, Guest<LevelRecord> self, u32 slot) {
  const LevelRecord r = g[self];
  const u32 table = r.object_table();
  // The row takes the low byte of the mode, while the arming constants below use the whole value.
  u32 row = static_cast<u8>(s32{r.mode()});
  g.Call(sym::game::HandleSetInWorld, table,
         DisplayHandle(g, self, row, static_cast<u32>(s32{r.slot()})), 0u, 0u);
  // Slot 5 shows the next mode's object: in mode 0 it reads row 1, word 14 of the table.
  if (slot == kNextRowSlot) row += 1;
  const u32 handle = DisplayHandle(g, self, row, slot);
  g.Call(sym::game::HandleSetInWorld, table, handle, 1u, 0u);
  const s32 mode = r.mode();
  const LevelModeConstants c = ModeConstants(g, mode);
  // The last case, a slot past the cases, and mode 2's case in the other modes (a value
  // the routine leaves unset there) arm with the last value.
  f32 value = c.arm_values()[kLastArmValue];
  if (slot <= kLastCaseSlot) {
    const u32 which = JumpTableCase(g, kDisplaySlotTable, slot, kSlotLabels);
    // The jump has left the routine, so the stored slot stays at its old value although both world
    // changes are already made.
    if (which == kJumpedAway) return;
    if (which < kModeTwoCase) {
      value = c.arm_values()[which];
    } else if (which == kModeTwoCase && mode == kModeTwo) {
      value = kModeTwoArmValue;
    }
  }
  // The value comes from the current mode's constants even when slot 5 took the object from the
  // next row.
  LevelArmHandleObject(g, self, handle, value, 1, 1, 0);
  r.slot() = static_cast<s32>(slot);
  g.Call(sym::game::HandleStopAnimation, table, handle);
}

namespace {

// Guest calls reach these methods by the convention given here: Thiscall for those that take the
// record as self, Cdecl for the delete of the current record and the two unwind handlers that the
// exception frames name by address. The matrix scale and the lookups have no row and are called
// directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelEnableActorFlags),
    QV_SYMBOL_ROW(Thiscall, game::LevelClearActorFlagsAfterDelay),
    QV_SYMBOL_ROW(Thiscall, game::ActorActionInRange19To32),
    QV_SYMBOL_ROW(Thiscall, game::LevelPlaceActorAtCurrentPoint),
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateActiveEntries),
    QV_SYMBOL_ROW(Thiscall, game::LevelSignalStage13),
    QV_SYMBOL_ROW(Thiscall, game::LevelAdvanceStage11),
    QV_SYMBOL_ROW(Cdecl, game::LevelDeleteCurrent),
    QV_SYMBOL_ROW(Thiscall, game::LevelRecordDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::LevelRecordCtor),
    QV_SYMBOL_ROW(Cdecl, game::LevelRecordCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::LevelRecordDtor),
    QV_SYMBOL_ROW(Cdecl, game::LevelRecordDtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::LevelResetDisplay),
    QV_SYMBOL_ROW(Thiscall, game::LevelSwitchDisplaySlot),
};

}  // namespace
}  // namespace qv::game
