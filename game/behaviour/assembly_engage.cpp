/*
 * Takes the assembly controller from its opening camera move into its cycle of moves, and
 * launches, flies and lands section B. AssemblyEngage walks a phase word kept in a global, not in
 * the controller, and then hands over to AssemblyBeginMoves. A launch gives slot 0 of section B a
 * matrix, a velocity and a step count; the update spends those steps, and AssemblySlotImpact
 * passes the flight on to slot 1. The idle word ties launching to halting: a launch clears it, and
 * the next one is refused until it is set again, as AssemblyHaltSlots does.
 */
#include <bit>

#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace assembly;
using stage::Precise;

constexpr u32 kHighArea = 0x4000061;
constexpr u32 kEngageWaitMs = 1000;
constexpr u32 kIdleWaitMs = 2000;
constexpr f32 kLaunchStep = 6.0f;
constexpr u32 kCueLaunchB = 0x200001D;
constexpr u32 kCueImpactB = 0x200001C;
constexpr u32 kCueImpactC = 0x200001E;
constexpr u32 kStepMs = 30;

}  // namespace

void AssemblyEngage(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  if (c.next_move() != 0) return;
  u32 phase = g[kAssemblyCinematic];
  // Updates the local copy along with the global, so the checks further down see the new phase and
  // one call can go from 1 through 2 to 3.
  const auto set_phase = [&](u8 to) {
    phase = to;
    g[kAssemblyCinematic] = to;
  };
  if (phase == 1) {
    const ActorRecord focus = g[CurrentActor(g)];
    if (focus.marker() == 0) focus.marker() = static_cast<s32>(kHeldByCamera);
    g.Call(sym::game::ScreenFadeStartMode1, 500u, std::bit_cast<u32>(0.0f));
    set_phase(2);
    stage::AudioState(g, 11);
  }
  u32 b = 0;
  if (phase == 2) {
    const u32 r = g.Call(sym::game::AudioFrameAndClock);
    // Until the audio call returns 0, b stays 0 and the wait below cannot begin.
    if (r == 0 && g[kAssemblyCinematicStamp] == 0) {
      const u32 camera = CurrentCameraControllerUnchecked(g).address;
      g.Call(sym::game::ApplyFlagGroupB, camera, 0u, 1);
      const f32 point[3] = {-1135.0f, 130.0f, -30.0f};
      MoveCamera(g, self, camera, point, g[kSplitBucketNumerator], g[kPatchWeight10],
                 g[kAssemblyEngageZoom]);
      b = stage::Clock(g);
      g[kAssemblyCinematicStamp] = b;
      set_phase(3);
    }
  } else {
    b = phase == 3 ? u32{g[kAssemblyCinematicStamp]} : 0;
  }
  // Zero means that no wait is running. The subtraction is unsigned, so the span stays right when
  // the clock wraps. A stamp of 5000 lets the moves begin at 6001, not yet at 6000.
  if (b != 0 && stage::Clock(g) - b > kEngageWaitMs) {
    AssemblyBeginMoves(g, self);
    set_phase(4);
  }
}

void AssemblyBeginMoves(Env& g, Guest<AssemblyController> self) {
  // A nonzero next_move makes AssemblyEngage return at its first check, so its phases rest until a
  // reset clears the word.
  g[self].next_move() = 1;
  AssemblySelectPart(g, self, 5);
  // A level without the high area's child skips its switch.
  const u32 node = g.Call(sym::game::ChildListFindById, ChildOwner(g), kHighArea);
  if (node == 0) return;
  g.Store<u32>(node + 224, 0);
  SetInWorld(g, g.Load<u32>(node + 52), 0);
}

void AssemblySelectPart(Env& g, Guest<AssemblyController> self, u32 part) {
  const AssemblyController c = g[self];
  c.current() = part;
  // The loop hides the chosen part as well, so it has to run before that part is shown.
  for (u32 i = 0; i < AssemblyController::kParts; ++i) {
    SetFlag4(g, c.handles()[i], 0);
    SetInWorld(g, c.handles()[i], 0);
  }
  const u32 h = HandleOf(g, self, part);
  SetFlag4(g, h, 1);
  SetInWorld(g, h, 1);
  StopAnimation(g, h);
  const auto place = [&] {
    g.Call(sym::game::ComponentRefSetPosition, self.address + 304, HomePosition(self), 1u);
  };
  // Parts 0, 1 and 2 also bring the component at self + 304 to the home position; the others leave
  // it where it is.
  switch (part) {
    case 0:
      c.next_time() = Now(g) + kIdleWaitMs;
      place();
      break;
    case 1:
      stage::Cue(g, 0x2000023);
      place();
      break;
    case 2:
      stage::Cue(g, 0x2000024);
      place();
      break;
    case 3:
      stage::Cue(g, 0x2000022);
      break;
    case 4:
      stage::AudioState(g, 13);
      break;
    default:
      break;
  }
}

void AssemblyLaunchSectionB(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const AssemblySlot slot = SlotOf(g, self, AssemblyController::kSlotsB, 0);
  if (slot.active() == 1 || c.idle() == 0) return;
  c.idle() = 0;
  // Placement copies the home matrix over the slot's, so aiming has to come after it or the aim
  // would be lost.
  AssemblyPlaceSectionB(g, self);
  const u32 matrix = slot.Address() + AssemblySlot::kMatrix;
  MatrixAimAtFocus(g, self, matrix);
  AssemblyPlanStepsToFocus(g, self, slot.Address() + AssemblySlot::kPosition,
                           self.address + AssemblyController::kVelocityB,
                           self.address + AssemblyController::kStepsB, kLaunchStep);
  const u32 h = slot.handle();
  SetMatrix(g, h, matrix);
  SetInWorld(g, h, 1);
  StopAnimation(g, h);
  c.b_step_time() = Now(g);
  slot.active() = 1;
  c.b_values()[2] = 1.0f;
  const f64 length = g.Call(sym::game::Vec3Length, self.address + AssemblyController::kVelocityB);
  // The scale gained per step comes from the length of the velocity, so the steps must have been
  // planned before this.
  c.b_growth() = static_cast<f32>(Precise(g, length / f64{g[kAssemblyGrowthDivisor]}));
  c.b_launches() = c.b_launches() + 1;
  // The limit is picked by moves, so it can change as slots are completed. With a limit of 4,
  // three launches just raise the count; the fourth sets it back to 0 and next_move to 2.
  const u32 limit = g.Load<u32>(self.address + 520 + 4 * c.moves());
  if (c.b_launches() >= limit) {
    c.b_launches() = 0;
    c.next_move() = 2;
  }
  stage::Cue(g, kCueLaunchB);
}

// Sets flag 4 on four handles read by raw offset and permits launches again through idle. The
// active words are not touched, so a section B flight under way is still advanced by its update.
void AssemblyHaltSlots(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  c.idle() = 1;
  for (const u32 at : {676u, 580u, 1108u, 1012u}) {
    HandleSetFlag4ByContext(g, self, g.Load<u32>(self.address + at), 1);
  }
  stage::AudioState(g, 12);
}

void HandleSetFlag4ByContext(Env& g, Guest<AssemblyController>, u32 handle, u32 on) {
  SetFlag4(g, handle, on);
}

void AssemblyUpdateSectionB(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const AssemblySlot flying = SlotOf(g, self, AssemblyController::kSlotsB, 0);
  const AssemblySlot landed = SlotOf(g, self, AssemblyController::kSlotsB, 1);
  // Retiring comes before the flight step, so a landing made in this call is looked at no earlier
  // than the next one.
  if (landed.active() == 1 && FlagSet(g, landed.handle())) {
    landed.active() = 0;
    SetInWorld(g, landed.handle(), 0);
    g.Call(sym::game::ComponentRefDetach, self.address + 768);
    g.Call(sym::game::ComponentRefDetach, self.address + 864);
  }
  if (flying.active() == 0) return;
  const u32 position = flying.Address() + AssemblySlot::kPosition;
  // At most one step is taken per call, however late it comes; the stamp becomes the present time,
  // so lost steps are not made up.
  if (Now(g) - c.b_step_time() > kStepMs) {
    c.b_step_time() = Now(g);
    for (u32 k = 0; k < 3; ++k) {
      const f64 moved = Precise(g, f64{g.Load<f32>(position + 4 * k)} + f64{c.b_velocity()[k]});
      g.Store<f32>(position + 4 * k, static_cast<f32>(moved));
    }
    c.b_values()[2] = static_cast<f32>(Precise(g, f64{c.b_values()[2]} + f64{c.b_growth()}));
    g.Call(sym::game::HandleSetScale, Table(g), u32{flying.handle()},
           self.address + AssemblyController::kScaleB);
    c.b_steps() = c.b_steps() - 1;
    // A flight planned with 3 steps lands on the third due step. The impact runs first, so slot 1
    // is already in the world when AssemblyAfterStep tests the focus.
    if (c.b_steps() == 0) {
      AssemblySlotImpact(g, self, 1);
      AssemblyAfterStep(g, self, 1);
    }
  }
  // Placed in every frame of the flight, the one of the impact too.
  g.Call(sym::game::HandleSetModelPosition, Table(g), u32{flying.handle()}, position);
}

// Hands slot 0's matrix to slot 1, shows slot 1 in its place and frees slot 0 for another launch.
// Section 1 means B; any other value is taken as C, for which the section C update passes 0.
void AssemblySlotImpact(Env& g, Guest<AssemblyController> self, u32 section) {
  const bool b = section == 1;
  const u32 slots = b ? AssemblyController::kSlotsB : AssemblyController::kSlotsC;
  const AssemblySlot from = SlotOf(g, self, slots, 0);
  const AssemblySlot to = SlotOf(g, self, slots, 1);
  const u32 matrix = to.Address() + AssemblySlot::kMatrix;
  const u32 position = to.Address() + AssemblySlot::kPosition;
  CopyMatrix(g, matrix, from.Address() + AssemblySlot::kMatrix);
  g.Call(sym::game::MatrixMarkChanged, matrix);
  SetMatrix(g, to.handle(), matrix);
  SetInWorld(g, to.handle(), 1);
  StopAnimation(g, to.handle());
  to.active() = 1;
  if (b) {
    stage::Cue(g, kCueImpactB);
    g.Call(sym::game::ComponentRefSetPosition, self.address + 768, position, 0u);
    g.Call(sym::game::ComponentRefSetPosition, self.address + 864, position, 0u);
  } else {
    stage::Cue(g, kCueImpactC);
    g.Call(sym::game::StopSoundHandle, kAssemblySound, 0u);
    // The stored handle is dropped after the stop, so later sound calls are not given the stopped
    // one.
    g.Store<u32>(kAssemblySound, kNoHandleWord);
    g.Call(sym::game::ComponentRefSetPosition, self.address + 1200, position, 0u);
    g.Call(sym::game::ComponentRefDetach, self.address + 1296);
  }
  SetInWorld(g, from.handle(), 0);
  from.active() = 0;
}

namespace {

// Thiscall fits these functions because their guest form takes the controller as self, passed in
// ecx on 32-bit x86 Windows.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AssemblyEngage),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyBeginMoves),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySelectPart),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyLaunchSectionB),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyHaltSlots),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetFlag4ByContext),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyUpdateSectionB),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySlotImpact),
};

}  // namespace
}  // namespace qv::game
