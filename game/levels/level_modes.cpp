/*
 * Carries a lane level's display from one mode to the next, a frame's worth of work per call. The
 * steps hand over to one another through LevelSwitchDisplaySlot, mostly once the clock or the
 * current display handle's flag allows it, and keep all progress in the guest record, none in C++
 * variables. LevelAdvanceMode raises the mode first and records a mover object; the sink and the
 * rise then work with the raised mode and carry that mover along until the rise releases it.
 * LevelStepAfterTimeout arms the drop that LevelStartDrop spends. Entries and drops get their
 * motion from StepsToward.
 */
#include "game/levels/level_modes.h"

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr s32 kEntryStrength = 100;
// Compared with >, so counts 0 and 1 still launch and a count of 2 ends the launches.
constexpr u32 kLaunchPasses = 1;
// One launch's row of targets: five entries of 12 bytes each.
constexpr u32 kLaunchTargetBytes = 60;
constexpr u32 kLaunchCue = 0x200001F;
constexpr u32 kDropCue = 0x200001E;
constexpr u32 kEndCue = 0x200001B;
constexpr u32 kAdvanceCue = 0x2000019;
constexpr u32 kDropAudio = 29;
constexpr u32 kEndAudio = 30;
constexpr u32 kDropDelayMs = 50;
constexpr u32 kDropObjectId = 0x710001F;
constexpr u32 kEndObjectId = 0x7100024;
constexpr u32 kMoverId = 0x7100025;
constexpr u32 kRestartId = 0x7100020;
constexpr u32 kModeTwoEntryId = 0x7100001;
constexpr u32 kLandingAction = 17;
constexpr u32 kActorHeld = 1;
constexpr s32 kNoMarker = 0xFFFF;
constexpr s32 kEndMode = 3;
constexpr s32 kModeTwo = 2;
constexpr s32 kEndVariant = 2;
constexpr u32 kModeTwoStateCode = 5;
// Written straight into the record's slot, not passed to LevelSwitchDisplaySlot.
constexpr u32 kParkedSlot = 10;
// Offset of a step's first local vector in its guest frame; a second one follows at 16 + 12 = 28.
constexpr u32 kVectorLocal = 16;

u32 Table(const Env& g, Guest<LevelRecord> self) {
  return g[self].object_table();
}
u32 Manager(const Env& g, Guest<LevelRecord> self) {
  return g[self].level_objects();
}
// The gate that several steps put before a slot switch: while it is false they leave the slot
// alone and ask again on their next call.
bool CurrentFlagSet(Env& g, Guest<LevelRecord> self) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g, self), CurrentDisplayHandle(g, self)) != 0;
}
// The distance a mode speed covers this frame: R x D / divisor, D the clock's step as an
// unsigned number converted exactly.
Real FrameDistance(const Env& g, Guest<LevelRecord> self, f32 speed) {
  const LevelRecord r = g[self];
  // Unsigned subtraction keeps the step right when the clock wraps: 4 after 0xFFFFFFFC gives 8.
  const u32 step = u32{r.clock()} - u32{r.previous_clock()};
  return Load(g, speed) * Real(g.ctx, static_cast<double>(step)) / Load(g, g[kAtlasScale]);
}
// The display's height in mode m: the y of its starting position.
u32 ModeHeight(s32 mode) {
  // Gives the address of the y, not its value: mode 2 lies at 12 * 2 + 4 = 28 bytes into the
  // table. The mode must not be negative, so a caller asking for mode - 1 needs a mode of at least
  // 1.
  return kDisplayStartPositions + 12 * static_cast<u32>(mode) + 4;
}
// Copies raw words, so floats keep their exact bits whatever they hold.
void CopyWords(Env& g, u32 to, u32 from, u32 words) {
  for (u32 i = 0; i < words; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}
// Moves the recorded mover by dy along y only, and does nothing without one. The vector is built
// in the caller's frame, which must have reserved a Vec3 at kVectorLocal.
void MoveMover(Env& g, Guest<LevelRecord> self, const GuestFrame& frame, Real dy) {
  const u32 mover = g[self].mover_object();
  if (mover == 0) return;
  const Guest<Vec3> v{frame.Local(kVectorLocal, Vec3::kSize)};
  StoreVec3(g, v, {Load(g, 0.0f), dy, Load(g, 0.0f)});
  g.Call(sym::game::LevelObjectMove, Manager(g, self), mover, v.address);
}
void RestartFinaleObjects(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  for (u32 k = 0; k < 4; ++k) {
    const u32 object = r.finale_objects()[k];
    if (object != 0) g.Call(sym::game::SimBodyRestartThunk, object);
  }
}
// Entries in flight count their time from this frame on; inactive ones keep their old stamp.
void StampActiveEntries(Env& g, Guest<LevelRecord> self) {
  const u32 clock = g[self].clock();
  for (u32 e = 0; e < LevelRecord::kEntries; ++e) {
    const LevelEntry entry = g[g[self].entry(e)];
    if (entry.active() != 0) entry.launched() = clock;
  }
}
// Makes the record's restart object from the entries' template and clears its body.
void CloneRestartObject(Env& g, Guest<LevelRecord> self) {
  const u32 object = g.Call(sym::game::LevelObjectCloneById, Manager(g, self), kRestartId);
  // Stored even when it is 0, so a failed clone also replaces the previous object.
  g[self].restart_object() = object;
  if (object != 0) g.Call(sym::game::SimBodyClearThunk, object);
}

}  // namespace

// With a length of 9 and a divisor of 2, 4.5 truncates to 4: the count is 4 and the step a quarter
// of delta. With a length of 1 the count is 0, yet the step is the whole delta, as the division
// uses at least 1.
void StepsToward(Env& g, Guest<Vec3> delta, Real divisor, Guest<s8> count, Guest<Vec3> step) {
  const Real length = Load(g, g.Call(sym::game::Vec3Length, delta.address));
  const s64 whole = Ftol((length / divisor).value());
  g[count] = static_cast<s8>(static_cast<u8>(whole));
  // The byte alone would turn a count of 128 or more backwards, or give a count of 0.
  const s64 steps = whole < 1 ? 1 : whole;
  // One reciprocal serves the three components; dividing each by the count could round
  // differently.
  const Real per = Load(g, g[kFloatOne]) / Real(g.ctx, static_cast<double>(steps));
  const Vec3Value d = LoadVec3(g, delta);
  StoreVec3(g, step, {d.x * per, d.y * per, d.z * per});
}

void LevelRunEntriesAndLaunch(Env& g, Guest<LevelRecord> self) {
  LevelUpdateActiveEntries(g, self);
  const LevelRecord r = g[self];
  // Read after the update, so an entry that it ends no longer holds back the next launch in the
  // same frame.
  for (u32 e = 0; e < LevelRecord::kEntries; ++e) {
    if (g[r.entry(e)].active() != 0) return;
  }
  if (r.launches() > kLaunchPasses) {
    if (CurrentFlagSet(g, self)) LevelSwitchDisplaySlot(g, self, 0);
    return;
  }
  // Counted before the launch, so a count starting at 0 passes launch 1, then 2, which also picks
  // the target row.
  r.launches() = r.launches() + 1;
  LevelLaunchEntries(g, self, r.launches());
}

void LevelLaunchEntries(Env& g, Guest<LevelRecord> self, u32 launch) {
  const LevelRecord r = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> delta{frame.Local(kVectorLocal, Vec3::kSize)};
  for (u32 e = 0; e < LevelRecord::kEntries; ++e) {
    const LevelEntry entry = g[r.entry(e)];
    entry.strength() = kEntryStrength;
    entry.active() = 1;
    entry.launched() = u32{r.clock()};
    CopyWords(g, entry.matrix(), r.display_matrix(), Matrix::kSize / 4);
    // Launch 1, entry 2 reads its target at 60 + 24 = 84 bytes into the table.
    CopyWords(g, entry.target().Address(),
              kLaunchTargets + kLaunchTargetBytes * launch + Vec3::kSize * e, 3);
    const Vec3Value target = LoadVec3(g, Guest<Vec3>{entry.target().Address()});
    const Vec3Value at = LoadVec3(g, Guest<Vec3>{r.display_position().Address()});
    StoreVec3(g, delta, {target.x - at.x, target.y - at.y, target.z - at.z});
    // The divisor is the distance per step, and grows by 1 with each later launch.
    const Real divisor =
        Load(g, g[kGridPitchMargin]) + Real(g.ctx, static_cast<double>(static_cast<s32>(launch)));
    StepsToward(g, delta, divisor, Guest<s8>{entry.steps().Address()},
                Guest<Vec3>{entry.step().Address()});
    const u32 object = g.Call(sym::game::LevelObjectCloneById, Manager(g, self), u32{entry.id()});
    entry.object() = object;
    // An entry without an object still counts as active and keeps its steps; only the object calls
    // are left out.
    if (object != 0) {
      g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), object,
             r.display_position().Address());
      g.Call(sym::game::SimBodyClearThunk, object);
    }
    entry.state() = 0;
    // One cue for the whole launch, not one per entry.
    if (e == 0) g.Call(sym::game::PlaySoundCue, kLaunchCue, 0u);
  }
}

void LevelStepAfterTimeout(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const s32 mode = r.mode();
  // Strictly more than the wait has to pass: a wait of 1000 lets 1001 through, not 1000.
  if (!(ModeConstants(g, mode).wait() < u32{r.clock()} - u32{r.stamp()})) return;
  if (!CurrentFlagSet(g, self)) return;
  // Arms LevelStartDrop, which clears it again once a drop has begun.
  r.drop_ready() = 1;
  switch (mode) {
    case 0:
      // LevelStartDrop measures its delay from this stamp, which only mode 0 renews here.
      r.wait_ended() = u32{r.clock()};
      LevelSwitchDisplaySlot(g, self, 1);
      break;
    case 1:
      StampActiveEntries(g, self);
      CloneRestartObject(g, self);
      LevelSwitchDisplaySlot(g, self, 2);
      break;
    case kModeTwo:
      StampActiveEntries(g, self);
      LevelSwitchDisplaySlot(g, self, 2);
      break;
    default:
      break;
  }
}

void LevelStartDrop(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // Both conditions are needed: a delay of 51 or more and an armed drop. Otherwise the display
  // goes back to slot 0 when its flag allows.
  if (!(u32{r.clock()} - u32{r.wait_ended()} > kDropDelayMs && r.drop_ready() != 0)) {
    if (CurrentFlagSet(g, self)) LevelSwitchDisplaySlot(g, self, 0);
    return;
  }
  GuestFrame frame(g, self.address, 2 * Vec3::kSize);
  const Guest<Vec3> point{frame.Local(kVectorLocal, Vec3::kSize)};
  const Guest<Vec3> delta{frame.Local(kVectorLocal + Vec3::kSize, Vec3::kSize)};
  // Leaves before anything is changed, drop_ready included, so a later call can try again.
  if (g.Call(sym::game::GetPlayerNodePosition, self.address, point.address) == 0) return;
  CopyWords(g, r.drop_target().Address(), point.address, 3);
  CopyWords(g, r.drop_matrix(), r.display_matrix(), Matrix::kSize / 4);
  // Lowered before delta is taken, so the motion leads from the lowered start to the target.
  r.drop_position()[1] =
      (Load(g, r.drop_position()[1]) - Load(g, g[kCameraOffsetDivisor])).Single();
  g.Call(sym::game::MatrixMarkChanged, r.drop_matrix());
  const Vec3Value q = LoadVec3(g, point);
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{r.drop_position().Address()});
  StoreVec3(g, delta, {q.x - at.x, q.y - at.y, q.z - at.z});
  StepsToward(g, delta, Load(g, ModeConstants(g, r.mode()).drop_divisor()),
              Guest<s8>{r.drop_steps().Address()}, Guest<Vec3>{r.drop_velocity().Address()});
  // Reads drop_state at each call, so the handle must not be cached: with a state of 2, the matrix
  // goes to handle 2, while the later in-world call, after the state is reset, takes handle 0.
  const auto drop_handle = [&] {
    return g.Load<u32>(r.drop_handles().Address() + 4 * static_cast<u32>(s32{r.drop_state()}));
  };
  g.Call(sym::game::HandleSetMatrix, Table(g, self), drop_handle(), r.drop_matrix());
  r.drop_active() = 1;
  r.drop_state() = 0;
  g.Call(sym::game::PlaySoundCue, kDropCue, 0u);
  g.Call(sym::game::UpdateAudioState, kDropAudio);
  g.Call(sym::game::HandleSetInWorld, Table(g, self), drop_handle(), 1u, 0u);
  r.drop_ready() = 0;
  const u32 object = g.Call(sym::game::LevelObjectFindById, Manager(g, self), kDropObjectId);
  // The drop is already under way by now; a missing object only skips its placement and body
  // calls.
  if (object == 0) return;
  g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), object, r.drop_position().Address());
  g.Call(sym::game::SimBodyClearThunk, object);
  g.Call(sym::game::SimBodyClearIfRunningThunk, object, 1u);
}

void LevelRiseToModeHeight(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const s32 mode = r.mode();
  // The end mode has no height to rise to: the actor is held, the slot parked, and the restart
  // object released and zeroed so that it is restarted only once.
  if (mode == kEndMode) {
    const ActorRecord a = g[CurrentActor(g)];
    g.Call(sym::game::ApplyObjectAction, a.Address(), kLandingAction);
    a.flags() = a.flags() | kActorHeld;
    r.slot() = static_cast<s32>(kParkedSlot);
    if (r.restart_object() != 0) {
      g.Call(sym::game::SimBodyRestartThunk, u32{r.restart_object()});
      r.restart_object() = 0;
    }
    return;
  }
  GuestFrame frame(g, self.address, Vec3::kSize);
  // Rounded to single once, so that the display and the mover move by the same amount.
  const Real d = Load(g, FrameDistance(g, self, ModeConstants(g, mode).rise_speed()).Single());
  r.display_position()[1] = (Load(g, r.display_position()[1]) + d).Single();
  MoveMover(g, self, frame, d);
  const f32 height = g.Load<f32>(ModeHeight(mode));
  // Written as a negation so that a NaN height counts as not yet arrived.
  if (!(r.display_position()[1] >= height)) return;
  // Takes back the overshoot: from 99.5 with a distance of 0.8 and a height of 100, the display
  // ends at 100, not 100.3. The mover has made the full move.
  r.display_position()[1] = height;
  if (r.mover_object() != 0) {
    g.Call(sym::game::SimBodyRestartThunk, u32{r.mover_object()});
    // Zeroed so that later rises and sinks no longer move it.
    r.mover_object() = 0;
  }
  LevelSwitchDisplaySlot(g, self, 0);
  LevelResetDisplay(g, self);
  g.Call(sym::game::LevelResetLanes, self.address);
  r.camera_step() = 0;
  if (mode == kModeTwo) {
    // Launches clone by these ids, so from here on entry 0 clones the restart template and the
    // other four share one id.
    g[r.entry(0)].id() = kRestartId;
    for (u32 e = 1; e < LevelRecord::kEntries; ++e) g[r.entry(e)].id() = kModeTwoEntryId;
    CloneRestartObject(g, self);
  }
  const ActorRecord a = g[CurrentActor(g)];
  // Only a marker of 0 is replaced; any other value stays.
  if (a.marker() == 0) a.marker() = kNoMarker;
}

void LevelSinkToPreviousMode(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const s32 mode = r.mode();
  if (mode >= kEndMode) {
    LevelSwitchDisplaySlot(g, self, 4);
    return;
  }
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Real d = Load(g, FrameDistance(g, self, ModeConstants(g, mode).sink_speed()).Single());
  r.display_position()[1] = (Load(g, r.display_position()[1]) - d).Single();
  MoveMover(g, self, frame, -d);
  // The mode is already raised, so mode - 1 is the height the display is leaving. If that is 150
  // and the margin 10, the sink ends at 140.
  const Real floor = Load(g, g.Load<f32>(ModeHeight(mode - 1))) - Load(g, g[kCameraTurnDivisor]);
  if (!(Load(g, r.display_position()[1]).value() <= floor.value())) return;
  r.display_position()[1] = floor.Single();
  // The mover stays in the record, since the rise still has to carry and release it.
  LevelSwitchDisplaySlot(g, self, 4);
}

void LevelCheckModeTwoSlot(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  if (r.mode() != kModeTwo) return;
  const u32 slot = static_cast<u32>(s32{r.slot()});
  const u32 table = Table(g, self);
  if (g.Call(sym::game::HandleIsFlagSet, table, DisplayHandle(g, self, kModeTwo, slot)) == 0)
    return;
  // The handle is looked up and hidden while the slot still holds its old value; parking the slot
  // comes after.
  g.Call(sym::game::HandleSetInWorld, table, CurrentDisplayHandle(g, self), 0u, 0u);
  r.slot() = static_cast<s32>(kParkedSlot);
  g.Call(sym::game::StageActorSetSequence, self.address, kModeTwoStateCode);
}

void LevelAdvanceMode(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // The final variant ends the level's advance here: the mode stays as it is and the return keeps
  // the ordinary advance from running.
  if (r.variant() == kEndVariant && CurrentFlagSet(g, self)) {
    LevelSwitchDisplaySlot(g, self, 8);
    RestartFinaleObjects(g, self);
    const u32 object = g.Call(sym::game::LevelObjectCloneById, Manager(g, self), kEndObjectId);
    r.stage_object() = object;
    if (object != 0) {
      g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), object,
             r.display_position().Address());
    }
    g.Call(sym::game::PlaySoundCue, kEndCue, 0u);
    g.Call(sym::game::UpdateAudioState, kEndAudio);
    g.Call(sym::game::StopSoundHandle, kLevelMovingSound.address, 0u);
    return;
  }
  // Modes 0 and 1 advance, so this path goes no further than mode 2.
  if (!(r.mode() <= 1 && CurrentFlagSet(g, self))) return;
  LevelSwitchDisplaySlot(g, self, 5);
  // Uses the mode before it is raised: mode 0 plays 0x2000019, mode 1 plays 0x200001A.
  g.Call(sym::game::PlaySoundCue, kAdvanceCue + static_cast<u32>(s32{r.mode()}), 0u);
  r.mode() = r.mode() + 1;
  RestartFinaleObjects(g, self);
  const u32 mover = g.Call(sym::game::LevelObjectFindById, Manager(g, self), kMoverId);
  r.mover_object() = mover;
  // The mode has advanced all the same; the display then moves without a mover.
  if (mover == 0) return;
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> at{frame.Local(kVectorLocal, Vec3::kSize)};
  // Lowers a copy, so the mover starts beneath the display without shifting the display itself.
  CopyWords(g, at.address, r.display_position().Address(), 3);
  g[at].y() = (Load(g, g[at].y()) - Load(g, g[kMoverLowering])).Single();
  g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), mover, at.address);
  g.Call(sym::game::SimBodyZeroVectorThunk, mover);
  g.Call(sym::game::SetMember106Thunk, mover, 1u);
  g.Call(sym::game::SimBodyClearThunk, mover);
}

namespace {

// Ties the steps to their symbols as thiscall entries. StepsToward has no row, being a plain C++
// helper with no level record as its receiver.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelRunEntriesAndLaunch),
    QV_SYMBOL_ROW(Thiscall, game::LevelLaunchEntries),
    QV_SYMBOL_ROW(Thiscall, game::LevelStepAfterTimeout),
    QV_SYMBOL_ROW(Thiscall, game::LevelStartDrop),
    QV_SYMBOL_ROW(Thiscall, game::LevelRiseToModeHeight),
    QV_SYMBOL_ROW(Thiscall, game::LevelSinkToPreviousMode),
    QV_SYMBOL_ROW(Thiscall, game::LevelCheckModeTwoSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelAdvanceMode),
};

}  // namespace
}  // namespace qv::game
