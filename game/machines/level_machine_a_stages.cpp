/*
 * Runs the machine's stages once per update, from waiting for the focus actor to the final hit.
 * Until the focus enters the entry box nothing else happens; after that one of six stage objects
 * is shown at a shared pose. Stage 0 moves the carrier and leads to a launch. An armed slot that
 * touches the stage object scores a hit, which speeds up the carrier and leads through recoil back
 * to stage 0, until the sixth hit. The carrier and target routines run from here and share the
 * stage, arrived flag, hit count and slot states with this code.
 */
#include <bit>

#include "engine/core/image_data.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_a.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace level_a;

// Stage numbers index both the stage handles and the first six child ids. Stage 0 is the one in
// which the carrier moves.
constexpr u32 kLaunch = 1;
constexpr u32 kBusy = 2;
constexpr u32 kRecoil = 3;
constexpr u32 kHit = 4;
constexpr u32 kFinalHit = 5;
constexpr u32 kFinalHits = 6;
constexpr u32 kFinalAction = 17;
constexpr u32 kFinalShake = 5;
constexpr u32 kRecoilShake = 10;
constexpr u32 kFocusEnded = 1;
// Only slots 0 to 3 have a target that can arm them, so the hit check looks no further.
constexpr u32 kArmedSlots = 4;
constexpr u32 kSlotLaunched = 1;
constexpr u32 kSlotArmed = 2;
constexpr u32 kSlotHit = 3;
constexpr u32 kShakeChannel3 = 12;
constexpr u32 kBlockFirst = LevelMachineA::kBlock + StageBlockA::kFirst;
constexpr u32 kBlockSecond = LevelMachineA::kBlock + StageBlockA::kSecond;
// 0.7 as the image stores it.
constexpr u32 kRecoilClip = 0x3F333333;

// The stage must be 0 to 5, since 6 would read past the handles. The update's wait check keeps
// this from being reached while the machine waits.
u32 StageHandle(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  return g.Load<u32>(m.stage_handles().Address() + 4 * m.stage());
}

}  // namespace

// The order matters. The stage step precedes the move, so it acts on the previous update's
// arrival. The hit check precedes the target update, so a slot armed now can score in the next
// update at the earliest.
void LevelMachineAUpdate(Env& g, Guest<LevelMachineA> self) {
  LevelMachineAIdle(g, self);
  if ((LevelMachineAWaitEntry(g, self) & 0xFF) == 0) return;
  g.Call(sym::game::ComponentShakeUpdate, self.address + LevelMachineA::kShake);
  LevelMachineAStageStep(g, self);
  LevelMachineAStep(g, self);
  LevelMachineAUpdateTargets(g, self);
  LevelMachineAUpdateLaunched(g, self);
}

void LevelMachineAIdle(Env& /*g*/, Guest<LevelMachineA> /*self*/) {}

// Once the stage has left kWaiting the position is no longer tested, so leaving the box does not
// stop the machine. The update that sees the focus enter goes on to run the rest.
u32 LevelMachineAWaitEntry(Env& g, Guest<LevelMachineA> self) {
  if (g[self].stage() != LevelMachineA::kWaiting) return 1;
  const ActorRecord focus = g[CurrentActor(g)];
  const f64 x = focus.position()[0];
  const f64 y = focus.position()[1];
  const f64 z = focus.position()[2];
  // Strict, so that an unordered position stays outside.
  const bool inside = x > g[kEntryLowXZ] && x < g[kEntryHighX] && y > g[kAssemblySlotBack] &&
                      y < g[kEntryHighY] && z > g[kEntryLowXZ] && z < g[kPvsSignThreshold];
  if (!inside) return 0;
  LevelMachineASetStage(g, self, 0);
  return 1;
}

// Hides all six stage objects, then shows the one asked for, so stage must be 0 to 5. A repeat is
// not filtered out: setting the current stage again stops its animation and sets pending afresh.
void LevelMachineASetStage(Env& g, Guest<LevelMachineA> self, u32 stage) {
  const LevelMachineA m = g[self];
  const u32 table = Table(g);
  for (u32 k = 0; k < LevelMachineA::kStages; ++k) {
    g.Call(sym::game::HandleSetInWorld, table, u32{m.stage_handles()[k]}, 0u, 0u);
  }
  const u32 shown = g.Load<u32>(m.stage_handles().Address() + 4 * stage);
  g.Call(sym::game::HandleSetInWorld, table, shown, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, shown);
  m.stage() = stage;
  // pending lets the recoil effect fire once per recoil.
  if (stage == kRecoil) {
    m.pending() = 1;
  } else {
    m.pending() = 0;
    if (stage == 0) {
      // The linked value follows the signed speed, so the starting speed of 20 gives 40 /
      // kEntryHighY. Hits change the speed, so the value is worked out again on each return to
      // stage 0.
      const f64 v = Round(g, Round(g, f64{m.speed()} * 2.0) / g[kEntryHighY]);
      g.Call(sym::game::HandleSetLinkedValue, table, u32{m.stage_handles()[0]}, 0u,
             static_cast<f32>(v));
    }
  }
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineA::kPose);
  // The object just shown may still hold the pose from its last turn, so it is given the current
  // one.
  g.Call(sym::game::HandleSetMatrix, table, shown, self.address + LevelMachineA::kPose);
}

// A flag of 1 on the shown object ends the stage: 1, 2 and 3 go to 0, and 4 goes to 3. Stage 5
// sets no further stage.
void LevelMachineAStageStep(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  const u32 stage = m.stage();
  if (stage == 0) {
    LevelMachineAArmCheck(g, self);
    return;
  }
  const u32 h = StageHandle(g, self);
  const u32 shake = self.address + LevelMachineA::kShake;
  if (LevelMachineAObjectFlag(g, self, h) == 1) {
    switch (stage) {
      case kLaunch:
        // The carrier moves only in stage 0, so it still stands at the slot that the arm check
        // accepted.
        LevelMachineALaunchSlot(g, self);
        LevelMachineASetStage(g, self, 0);
        break;
      case kBusy:
        LevelMachineASetStage(g, self, 0);
        break;
      case kRecoil:
        LevelMachineASetStage(g, self, 0);
        g.Call(sym::game::ComponentRefDetach, self.address + kBlockSecond);
        break;
      case kHit:
        LevelMachineASetStage(g, self, kRecoil);
        break;
      case kFinalHit: {
        g.Call(sym::game::SetMember1, shake, kFinalShake);
        SetMember3(g, shake, kFinalShake);
        g.Call(sym::game::ComponentRefSetPosition, self.address + kBlockFirst,
               m.position().Address(), 0u);
        const ActorRecord focus = g[CurrentActor(g)];
        g.Call(sym::game::ApplyObjectAction, focus.Address(), kFinalAction);
        focus.flags() = focus.flags() | kFocusEnded;
        break;
      }
      default:
        break;
    }
    return;
  }
  // Once the clip is past 0.7, the second component is moved to a point offset in y and z from the
  // pose. It is detached when the recoil ends.
  if (stage == kRecoil && m.pending() == 1 &&
      LevelMachineAClipPast(g, self, h, std::bit_cast<f32>(kRecoilClip)) == 1) {
    m.pending() = 0;
    g.Call(sym::game::SetMember1, shake, kRecoilShake);
    const f32 x = m.position()[0];
    const f32 y = static_cast<f32>(Round(g, f64{m.position()[1]} + g[kRecoilRiseY]));
    const f32 z = static_cast<f32>(Round(g, f64{m.position()[2]} + f64{g[kPatchWeight10]}));
    g.Call(sym::game::ComponentRefMoveTo, self.address + kBlockSecond, x, y, z, 1u);
  }
}

void LevelMachineAArmCheck(Env& g, Guest<LevelMachineA> self) {
  if (g[self].arrived() == 0) return;
  const u32 n = LevelMachineASlotAtCarrier(g, self);
  // The range test comes first because 0xFFFFFFFF, the answer when no slot is at the carrier, must
  // not be used as an index.
  if (n < LevelMachineA::kSlots && LevelSlotOf(g, self, n).state() == 0) {
    LevelMachineASetStage(g, self, kLaunch);
  }
}

// A slot matches when x lies strictly within e of its position. The same constant also scales the
// linked value per hit at launch, so changing it affects both.
u32 LevelMachineASlotAtCarrier(Env& g, Guest<LevelMachineA> self) {
  const f64 x = g[self].position()[0];
  const f64 e = g[kTargetWindowHalfWidth];
  for (u32 c = 0; c < LevelMachineA::kSlots; ++c) {
    if (Round(g, kSlotX[c] - e) < x && x < Round(g, kSlotX[c] + e)) return c;
  }
  return 0xFFFFFFFF;
}

// The slot becomes launched even when its child is missing. Entry time and linked value grow with
// the hit count; before the first hit they are just their base values.
void LevelMachineALaunchSlot(Env& g, Guest<LevelMachineA> self) {
  const u32 n = LevelMachineASlotAtCarrier(g, self);
  if (n >= LevelMachineA::kSlots) return;
  const LevelMachineA m = g[self];
  const LevelSlot slot = LevelSlotOf(g, self, n);
  const u32 node = slot.node();
  const u32 entry = EntryOf(g, node);
  const f64 hits = static_cast<f64>(u32{m.hits()});
  slot.state() = kSlotLaunched;
  if (node != 0) g.Store<u32>(node + kNodeParked, 1);
  if (entry != 0) {
    SetEntryRunning(g, entry, true);
    // The product is narrowed to f32 before the base is added; adding in f64 throughout could
    // change the last bits of the result.
    const f32 scaled = static_cast<f32>(Round(g, hits * g[kWaveRiseDivisor]));
    g.Store<f32>(entry + kEntryTime, static_cast<f32>(Round(g, f64{scaled} + g[kLaunchTimeBase])));
  }
  const u32 table = Table(g);
  const f64 v = Round(g, Round(g, hits * g[kTargetWindowHalfWidth]) + g[kCameraOrbitRootBias]);
  g.Call(sym::game::HandleSetLinkedValue, table, u32{slot.handle()}, 0u, static_cast<f32>(v));
  g.Call(sym::game::HandleSetInWorld, table, u32{slot.handle()}, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, u32{slot.handle()});
  if (node == 0) return;
  GuestFrame frame(g, self.address, 12);
  const u32 point = frame.Local(16, 12);
  SteeringPoint(g, node, g[kCameraShakeAngleScale], point);
  g.Call(sym::game::ComponentRefCreateAt, slot.Address() + LevelSlot::kComponent, point, 1u);
}

// The move writes x straight into the pose, so the matrix is marked changed and handed to the
// shown object before hits are checked.
void LevelMachineAStep(Env& g, Guest<LevelMachineA> self) {
  LevelMachineAMoveCarrier(g, self);
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineA::kPose);
  g.Call(sym::game::HandleSetMatrix, Table(g), StageHandle(g, self),
         self.address + LevelMachineA::kPose);
  // The hit check also returns 1 during kHit and kFinalHit, so the busy stage cannot cut those
  // short. It can replace the moving, launch and recoil stages.
  if ((LevelMachineACheckHits(g, self) & 0xFF) == 0 && g.Call(sym::game::FocusIndexInRange) == 1 &&
      g[self].stage() != kBusy) {
    LevelMachineASetStage(g, self, kBusy);
  }
}

// Counts at most one hit per call, from the lowest armed slot that touches the object of the
// current stage.
u32 LevelMachineACheckHits(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  if (m.stage() == kHit || m.stage() == kFinalHit) return 1;
  GuestFrame frame(g, self.address, 48);
  const u32 boxes = frame.Local(52, 48);
  for (u32 c = 0; c < kArmedSlots; ++c) {
    const LevelSlot slot = LevelSlotOf(g, self, c);
    if (slot.state() != kSlotArmed) continue;
    const u32 stage_id = g.Load<u32>(kLevelMachineAChildIds + 4 * m.stage());
    if (!NodeTouches(g, slot.node(), stage_id, boxes)) continue;
    // Hits 1 to 5 lead to kHit and the sixth to kFinalHit.
    m.hits() = m.hits() + 1;
    LevelMachineASetStage(g, self, m.hits() < kFinalHits ? kHit : kFinalHit);
    const f64 speed = m.speed();
    const f64 step = g[kHitSpeedStep];
    // The step is applied away from zero, so the carrier gets faster in either direction: a speed
    // of -20 becomes -20 - step.
    m.speed() = static_cast<f32>(Round(g, m.speed() > g[kFloatZero] ? speed + step : speed - step));
    // Leaving the armed state keeps this slot from scoring twice. The launched update frees it
    // when its path ends.
    slot.state() = kSlotHit;
    return 1;
  }
  return 0;
}

u32 LevelMachineAObjectFlag(Env& g, Guest<LevelMachineA> /*self*/, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g), handle);
}

// Compares the played share of the clip with the threshold: 1.5 of 2.0 is 0.75, which is past 0.7.
// Zero time over zero length gives a NaN, which compares false and returns 0.
u32 LevelMachineAClipPast(Env& g, Guest<LevelMachineA> /*self*/, u32 handle, f32 threshold) {
  const u32 table = Table(g);
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, table, handle);
  const f64 length = g.Call(sym::game::HandleGetFloatValue, table, handle, 0u);
  const f32 quotient = static_cast<f32>(Round(g, extent / length));
  return quotient > threshold ? 1 : 0;
}

u32 LevelMachineACompare(Env& g, Guest<LevelMachineA> /*self*/, u32 handle, f32 value) {
  return g.Call(sym::game::HandleCompareValue, Table(g), handle, value);
}

u32 SetMember3(Env& g, u32 self, u32 value) {
  g.Store<u32>(self + kShakeChannel3, value);
  return self;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAUpdate),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAIdle),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAWaitEntry),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineASetStage),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAStageStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAArmCheck),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineASlotAtCarrier),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineALaunchSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineACheckHits),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAObjectFlag),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAClipPast),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineACompare),
    QV_SYMBOL_ROW(Thiscall, game::SetMember3),
};

}  // namespace
}  // namespace qv::game
