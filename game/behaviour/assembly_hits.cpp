/*
 * Tests the assembly's parts and flights against boxes and the focus actor, and turns the results
 * into slot states and actor reactions. AssemblyUpdateSlotFlags takes the slots in order through
 * the controller's moves counter: a hit marks the current slot as done and moves on to the next.
 * AssemblyAfterStep picks a hit test by selector and applies the reaction itself, so callers use
 * its result just to steer their own flow. The section C update asks it first and then chooses
 * between an impact and a further step. Boxes filled for a test sit in guest frames and last no
 * longer than the frame's scope.
 */
#include <bit>

#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/behaviour/box_hits.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace assembly;
using stage::Precise;

// Per slot: the child ids of its two nodes (the first one's box is the slot's), its lamp's
// and its gate's handles; and the object all slots share.
constexpr u32 kNodeA[] = {0x400014C, 0x400014A, 0x400014E, 0x4000150};
constexpr u32 kNodeB[] = {0x400014D, 0x400014B, 0x400014F, 0x4000151};
constexpr u32 kLamp[] = {0x2000258, 0x2000254, 0x200025C, 0x2000260};
constexpr u32 kGate[] = {0x20001BE, 0x20001C0, 0x20001C4, 0x20001C2};
constexpr u32 kShared = 0x2000266;
constexpr u32 kSlots = 4;

constexpr u32 kLampOff = 0x1000005;
constexpr u32 kLampOn = 0x1000007;
constexpr f32 kLampValue = -1.1f;
constexpr u32 kCueSlot = 0x2000021;
constexpr u32 kCueSlotDone = 0x200001B;
constexpr u32 kNodePart = 11;
// Shell mode in which a hit is still reported but the focus gets no reaction.
constexpr u32 kFocusSpared = 2;
// Height given to a flight that has dropped below kAssemblyFlightFloor. Threshold and replacement
// are separate values, so changing one does not move the other.
constexpr f32 kFlightFloorY = 125.0f;
constexpr u32 kStepMs = 30;
// Room for six 32-bit values.
constexpr u32 kBoxBytes = 24;

// A node's enable word; nothing when the level lacks the child.
void Enable(Env& g, u32 node, u32 on) {
  if (node != 0) g.Store<u32>(node + 224, on);
}
void ShowNode(Env& g, u32 node, u32 on) {
  if (node != 0) SetInWorld(g, g.Load<u32>(node + 52), on);
}
u32 Node(Env& g, u32 id) {
  // Gives 0 when the child is not found, which Enable and ShowNode both accept.
  return g.Call(sym::game::ChildListFindById, ChildOwner(g), id);
}
void Lamp(Env& g, u32 handle, u32 value) {
  const u32 owner = g[CurrentWorldRoot(g)].model_trees().Get().address;
  g.Call(sym::game::HandleApplyEffectTexture, owner, handle, value);
}
void Channel2(Env& g, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetChannelBit2, Table(g), handle, 1u, on);
}

// The part's node 11 box into the local; false (box unset) without the model's node.
bool NodeBox(Env& g, u32 handle, u32 box) {
  return g.Call(sym::game::HandleRefreshNode, Table(g), handle, kNodePart, box, 0u, 0u) != 0;
}

}  // namespace

// Modes 0 to 2 set all four slots, mode 3 leaves slot 0 alone, and other modes do nothing. Mode 2
// runs through the states of mode 1 before it puts slot 0 in state -2.
void AssemblySetSlots(Env& g, Guest<AssemblyController> self, u32 mode) {
  const auto set = [&](u32 i, u32 state) {
    g.Call(sym::game::AssemblySetSlot, self.address, i, state);
  };
  const auto all = [&](u32 first) {
    set(0, first);
    for (u32 i = 1; i < kSlots; ++i) set(i, 0);
  };
  switch (mode) {
    case 0:
      all(0);
      break;
    case 1:
      all(1);
      break;
    case 2:
      all(1);
      set(0, static_cast<u32>(-2));
      break;
    case 3: {
      const u32 k = g[self].moves();
      // Slots below moves are done, the one at moves is current and later ones are closed. With
      // moves at 2, slot 1 gets state 2, slot 2 gets state 1 and slot 3 gets state 0.
      for (u32 i = 1; i < kSlots; ++i) set(i, i < k ? 2 : i == k ? 1 : 0);
      break;
    }
    default:
      break;
  }
}

void AssemblySetSlot(Env& g, Guest<AssemblyController> /*self*/, u32 i, u32 state) {
  // States run from -2 to 2 in an unsigned word, and adding 2 maps them to 0 to 4. A state of -2
  // becomes 0 and passes; 3 gives 5 and -3 wraps to 0xFFFFFFFF, so both are turned away.
  if (i > 3 || state + 2 > 4) return;
  const u32 lamp = kLamp[i], gate = kGate[i];
  switch (static_cast<s32>(state)) {
    case -2:
    // Both states enable node A, turn node B off and hide it, and let the gate animate. They
    // differ in the lamp, which -1 lights and -2 shows unlit.
    case -1: {
      Enable(g, Node(g, kNodeA[i]), 1);
      const bool lit = state == static_cast<u32>(-1);
      Channel2(g, lamp, lit ? 1 : 0);
      if (lit) {
        g.Call(sym::game::HandleSetChannel, Table(g), lamp, 1u, 1u, 1u, 0u,
               std::bit_cast<u32>(kLampValue), 1u);
      }
      Lamp(g, lamp, lit ? kLampOn : kLampOff);
      SetInWorld(g, lamp, 1);
      const u32 b = Node(g, kNodeB[i]);
      Enable(g, b, 0);
      ShowNode(g, b, 0);
      SetInWorld(g, gate, 1);
      g.Call(sym::game::HandleResumeAnimation, Table(g), gate, 1u);
      break;
    }
    // The reverse of the two states above: node B takes over from node A, the lamp is hidden and
    // the gate's animation is stopped.
    case 0: {
      Enable(g, Node(g, kNodeA[i]), 0);
      Channel2(g, lamp, 0);
      SetInWorld(g, lamp, 0);
      const u32 b = Node(g, kNodeB[i]);
      Enable(g, b, 1);
      ShowNode(g, b, 1);
      g.Call(sym::game::HandleSetAnimationModes, Table(g), gate, 1u);
      g.Call(sym::game::HandleSetTimedMode, Table(g), gate, 0u, 2u, 1u);
      SetFlag4(g, gate, 1);
      SetInWorld(g, gate, 1);
      StopAnimation(g, gate);
      stage::Cue(g, kCueSlot);
      break;
    }
    // States 1 and 2 act on the shared object, so here the slot index matters for the range check
    // alone.
    case 1:
      g.Call(sym::game::HandleSetAnimationModes, Table(g), kShared, 1u);
      SetInWorld(g, kShared, 1);
      g.Call(sym::game::HandleResumeAnimation, Table(g), kShared, 1u);
      stage::Cue(g, kCueSlot);
      break;
    case 2:
      g.Call(sym::game::HandleSetAnimationModes, Table(g), kShared, 9u);
      g.Call(sym::game::HandleSetTimedMode, Table(g), kShared, 0u, 2u, 1u);
      g.Call(sym::game::HandleSetTimedMode, Table(g), kShared, 1u, 2u, 1u);
      SetFlag4(g, kShared, 1);
      SetInWorld(g, kShared, 1);
      StopAnimation(g, kShared);
      stage::AudioState(g, 14);
      stage::Cue(g, kCueSlotDone);
      break;
    default:
      break;
  }
}

void AssemblyUpdateSlotFlags(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const u32 k = c.moves();
  // Nothing is left to test once moves has passed slot 3, or when the current slot is already
  // marked.
  if (k > 3 || c.slot_flags()[k] == 1) return;
  GuestFrame frame(g, self.address, 2 * kBoxBytes);
  // The offsets come to 52 and 28, one box apart, so the two boxes do not overlap.
  const u32 part_box = frame.Local(4 + 2 * kBoxBytes, kBoxBytes);
  const u32 slot_box = frame.Local(4 + kBoxBytes, kBoxBytes);
  const bool filled = NodeBox(g, HandleOf(g, self, c.current()), part_box);
  // Either box left unset (no node, no slot child) is no hit.
  if (AssemblySlotBox(g, self, k, slot_box) == 0 || !filled) return;
  if (AssemblyBoxHitsBox(g, self, part_box, slot_box) != 1) return;
  // A hit on slot 0 sets flag 0, gives slot 0 state 2, raises moves to 1 and gives slot 1 state 1.
  // After slot 3 moves is 4: the call for slot 4 is dropped by the range check in AssemblySetSlot,
  // and later calls stop at the first test.
  c.slot_flags()[k] = 1;
  AssemblySetSlot(g, self, k, 2);
  c.moves() = k + 1;
  AssemblySetSlot(g, self, k + 1, 1);
}

// Fills box from the slot's A node and raises one float, the one at offset 4, by kPatchWeight5. It
// returns 0 for an index past the last slot or when no box could be had; the caller must then not
// use the contents.
u32 AssemblySlotBox(Env& g, Guest<AssemblyController>, u32 i, u32 box) {
  if (i >= kSlots) return 0;
  if (g.Call(sym::game::ChildGetBox, ChildOwner(g), kNodeA[i], box, 0u) == 0) return 0;
  const f64 lift = f32{g[kPatchWeight5]};
  g.Store<f32>(box + 4, static_cast<f32>(Precise(g, f64{g.Load<f32>(box + 4)} + lift)));
  return 1;
}

// A zero box is no hit. A zero target stands for the current actor's own box, which is how
// AssemblyAfterStep calls this.
u32 AssemblyBoxHitsBox(Env& g, Guest<AssemblyController> self, u32 box, u32 target) {
  if (box == 0) return 0;
  const u32 against = target != 0 ? target : g[CurrentActor(g)].box().Address();
  return BoxCornersHitBox(g, self.address, box, against, kAssemblyBoxTriangles);
}

// Returns 1 at once when the attack window check says so, without applying a reaction here.
// Otherwise the selector chooses a test and a code of 1, 5 or 7, which leads to object action 20,
// 24 or 26. An unknown selector counts as no hit.
u32 AssemblyAfterStep(Env& g, Guest<AssemblyController> self, u32 selector) {
  if (AssemblyFocusInAttackWindow(g, self) == 1) return 1;
  const AssemblyController c = g[self];
  const ActorRecord focus = g[CurrentActor(g)];
  u32 code = 0;
  u32 hit = 0;
  switch (selector) {
    case 1: {
      code = 1;
      // The area is a square in x and z with strict edges, and height plays no part. With a reach
      // of 10 around x 100, a focus at 109 is inside and one at 110 is outside; z has to pass the
      // same test.
      const f64 reach = f32{g[kPatchWeight5]};
      const f64 x = g.Load<f32>(self.address + 640), z = g.Load<f32>(self.address + 648);
      const f64 fx = focus.position()[0], fz = focus.position()[2];
      hit = Precise(g, x - reach) < fx && fx < Precise(g, x + reach) &&
                    Precise(g, z - reach) < fz && fz < Precise(g, z + reach)
                ? 1
                : 0;
      break;
    }
    case 2: {
      code = 5;
      const u32 box =
          g.Call(sym::game::HandleUpdateTransform, Table(g),
                 u32{SlotOf(g, self, AssemblyController::kSlotsC, 0).handle()}, 0u, 12u, 0u);
      hit = AssemblyBoxHitsBox(g, self, box, 0);
      break;
    }
    case 3:
    case 4: {
      code = 7;
      GuestFrame frame(g, self.address, kBoxBytes);
      const u32 box = frame.Local(4 + kBoxBytes, kBoxBytes);
      // An unset box (no node) is no hit.
      if (NodeBox(g, HandleOf(g, self, c.current()), box))
        hit = AssemblyBoxHitsBox(g, self, box, 0);
      break;
    }
    default:
      break;
  }
  // The result is returned even when this block is skipped, so a section C flight still ends on a
  // spared focus.
  if (hit == 1 && g[CurrentShell(g)].mode() != kFocusSpared) {
    const u32 f = CurrentActor(g).address;
    for (u32 k = 0; k < 3; ++k) {
      // Copied as raw words, so both copies match the position bit for bit. The matrices are
      // marked changed after the writes and before the action is applied.
      const u32 p = g.Load<u32>(focus.position().Address() + 4 * k);
      g.Store<u32>(focus.position_b().Address() + 4 * k, p);
      g.Store<u32>(focus.position_a().Address() + 4 * k, p);
    }
    g.Call(sym::game::MatrixMarkChanged, focus.matrix_b().Address());
    g.Call(sym::game::MatrixMarkChanged, focus.matrix_a().Address());
    g.Call(sym::game::ApplyObjectAction, f, 19 + code);
    // Clears bit 2, sets bit 0 and keeps the rest: 6 becomes 3.
    focus.flags() = (u32{focus.flags()} & ~4u) | 1u;
  }
  return hit;
}

void AssemblyUpdateSectionC(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const AssemblySlot flying = SlotOf(g, self, AssemblyController::kSlotsC, 0);
  const AssemblySlot landed = SlotOf(g, self, AssemblyController::kSlotsC, 1);
  if (landed.active() == 1 && FlagSet(g, landed.handle())) {
    landed.active() = 0;
    SetInWorld(g, landed.handle(), 0);
    g.Call(sym::game::ComponentRefDetach, self.address + 1200);
  }
  if (flying.active() == 0) return;
  // Section B tests the focus on landing; this flight is tested in each call, before it moves and
  // even when no step is due.
  u32 hit = AssemblyAfterStep(g, self, 2);
  if (hit != 1) hit = AssemblyFocusInAttackWindow(g, self);
  const u32 position = flying.Address() + AssemblySlot::kPosition;
  if (hit == 1) {
    AssemblySlotImpact(g, self, 0);
  } else {
    // The returned handle replaces the stored one, and that is the one AssemblySlotImpact later
    // stops.
    g.Store<u32>(kAssemblySound, g.Call(sym::game::UpdateSoundSource, kAssemblySound, position));
    if (Now(g) - c.c_launch_time() > kStepMs) {
      // Rewritten at each step, so during a flight this is the time of the latest step and not
      // that of the launch.
      c.c_launch_time() = Now(g);
      for (u32 k = 0; k < 3; ++k) {
        const f64 moved = Precise(g, f64{g.Load<f32>(position + 4 * k)} + f64{c.c_velocity()[k]});
        g.Store<f32>(position + 4 * k, static_cast<f32>(moved));
      }
      if (f64{g.Load<f32>(position + 4)} < f64{g[kAssemblyFlightFloor]}) {
        g.Store<f32>(position + 4, kFlightFloorY);
      }
      c.c_steps() = c.c_steps() - 1;
      // The position less the at row times this distance is the point to which the component at
      // self + 1296 is shifted. It is worked out before any re-aim, so it follows the direction
      // the flight had in this step.
      const f64 back = g[kAssemblySlotBack];
      f32 t[3];
      for (u32 k = 0; k < 3; ++k) {
        const f64 at = g.Load<f32>(flying.Address() + AssemblySlot::kAt + 4 * k);
        t[k] = static_cast<f32>(
            Precise(g, f64{g.Load<f32>(position + 4 * k)} - Precise(g, at * back)));
      }
      g.Call(sym::game::ComponentRefShiftTo, self.address + 1296, t[0], t[1], t[2]);
      if (c.c_steps() != 0) {
        // Re-aimed while the flight is young, each time with a longer step.
        if (Now(g) < c.c_launch_end()) {
          c.c_step_length() =
              static_cast<f32>(Precise(g, f64{c.c_step_length()} + f64{g[kAssemblyFlightGrowth]}));
          // A length at or above the bound starts again from 1. The negated comparison lets a NaN
          // end up there too.
          if (!(f64{c.c_step_length()} < f64{g[kCameraOrbitRootBias]})) c.c_step_length() = 1.0f;
          MatrixAimAtFocus(g, self, flying.Address() + AssemblySlot::kMatrix);
          // Planning writes a new velocity and step count, so the countdown starts over. Once
          // c_launch_end has passed, the last plan runs down to 0 and ends in the impact.
          AssemblyPlanStepsToFocus(g, self, position, self.address + AssemblyController::kVelocityC,
                                   self.address + AssemblyController::kStepsC, c.c_step_length());
        }
      } else {
        AssemblySlotImpact(g, self, 0);
      }
    }
  }
  // Handed over last, so the model gets the matrix as this call's movement and re-aiming left it.
  // This runs after an impact too, when slot 0 is already hidden.
  SetMatrix(g, flying.handle(), flying.Address() + AssemblySlot::kMatrix);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AssemblySetSlots),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySetSlot),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyUpdateSlotFlags),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySlotBox),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyBoxHitsBox),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyAfterStep),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyUpdateSectionC),
};

}  // namespace
}  // namespace qv::game
