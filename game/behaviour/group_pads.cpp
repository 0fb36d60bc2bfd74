/*
 * Steps the pads of a group controller, one per slot, through a state machine kept in each pad's
 * word. An armed pad goes to pressed, held, releasing and back to armed, while a scrambled one
 * joins the ring at held. A pad works with the lift and spinner of its own index: the lift must be
 * up before a press counts, and the spinner carries the turn bit and the cloned node until
 * release. The state is read once per pad and call, so a change made now is acted on at the next
 * call.
 */
#include <array>

#include "engine/core/image_data.h"
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

using namespace group;

constexpr std::array<u32, 6> kPadBlocks = {0x892CF, 0x8930A, 0x895D1, 0x894F5, 0x89671, 0x89748};
// These serve both as the values stored in a pad's word and as the case numbers of the switch, so
// their order must stay in line with kPadBlocks.
enum PadBlock : u32 { kHidden, kArmed, kReleasing, kPressed, kHeld, kScrambled };
constexpr u32 kPadStates = 6;
constexpr u32 kLiftDown = 0;
constexpr u32 kLiftUp = 3;
constexpr u32 kTurn = 1;
constexpr f32 kDownHeight = 257.0f;
constexpr f32 kUpHeight = 260.0f;
constexpr u32 kCuePressed = 0x2000019;
constexpr u32 kCueReleased = 0x200001A;
constexpr u32 kVector = 12;

struct Pads {
  Env& g;
  Guest<GroupController> self;
  GroupController c;
  u32 point;

  bool Matches(const GroupPad& pad) const {
    // The parameter is widened with its sign before the unsigned compare, so -1 matches a spot of
    // 0xFFFFFFFF.
    return g[CurrentActor(g)].spot() == static_cast<u32>(s32{pad.parameter()});
  }
  void Move(const GroupPad& pad, f64 by) const {
    pad.position()[1] = Sum(g, pad.position()[1], by);
    SetModelPosition(g, self, pad.handle(), pad.position().Address());
  }

  void Armed(u32 i, const GroupPad& pad) const {
    const GroupLift lift = GroupLiftOf(g, self, i);
    if (!Matches(pad) || lift.state() != kLiftUp) return;
    f32 centre[3];
    FocusCentre(g, centre);
    const f32 dx = GuestDifference(g, pad.position()[0], centre[0]);
    const f32 dz = GuestDifference(g, pad.position()[2], centre[2]);
    // Squared distance on x and z only, so height plays no part and the limit it is held against
    // is a squared one too. The negated test also turns away a NaN.
    const f64 q = Precise(g, Precise(g, f64{dx} * f64{dx}) + Precise(g, f64{dz} * f64{dz}));
    if (!(q < f64{F32(g, kPatchWeight10)})) return;
    pad.word() = kPressed;
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    const u32 node =
        g.Call(sym::game::LevelObjectCloneById, u32{c.level_manager()}, u32{c.level_ids()[3]});
    // Stored even when 0, since Held reads it later to tell whether there is a node to hand back.
    s.node() = node;
    g.Store<f32>(point, lift.position()[0]);
    g.Store<f32>(point + 4, Sum(g, lift.position()[1], F32(g, kGroupPadLift)));
    g.Store<f32>(point + 8, lift.position()[2]);
    // An id the level lacks, or a refused node, gives 0: nothing to place or clear.
    if (node != 0) {
      g.Call(sym::game::LevelObjectSetTransform, u32{c.level_manager()}, node, point);
      g.Call(sym::game::SimBodyClearThunk, node);
      g.Call(sym::game::SimBodyClearIfRunningThunk, node, 1u);
    }
    SetChannelBit2(g, self, pad.handle(), 0);
  }

  void Pressed(u32 i, const GroupPad& pad) const {
    Move(pad, -F64(g, kGroupPadStep));
    // The pad sinks one step a call and stays in kPressed until it is under the limit. It is then
    // set to exactly 257, so overshoot doesn't add up over repeated presses.
    if (!(f32{pad.position()[1]} < F32(g, kGroupPadLow))) return;
    pad.position()[1] = kDownHeight;
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    s.flags() = s.flags() | kTurn;
    pad.word() = kHeld;
    Cue(g, kCuePressed);
    g.Call(sym::game::UpdateAudioState, 35u);
  }

  void Held(u32 i, const GroupPad& pad) const {
    if (Matches(pad)) return;
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    if (s.node() != 0) {
      g.Call(sym::game::SimBodyRestartThunk, u32{s.node()});
      // Cleared so that the same node isn't restarted a second time.
      s.node() = 0;
    }
    SetChannelBit2(g, self, pad.handle(), 1);
    pad.word() = kReleasing;
    s.flags() = s.flags() & ~kTurn;
    Cue(g, kCueReleased);
    g.Call(sym::game::UpdateAudioState, 36u);
  }

  void Releasing(const GroupPad& pad) const {
    Move(pad, F64(g, kGroupPadStep));
    if (f32{pad.position()[1]} > F32(g, kGroupPadHigh)) {
      pad.position()[1] = kUpHeight;
      pad.word() = kArmed;
    }
  }

  void Scrambled(u32 i, const GroupPad& pad) const {
    // The size is 80 to 179 and a second draw picks the sign: draws of 25 and 1 give -105.
    // Swapping the two draws would change the result for the same random sequence.
    f32 a = static_cast<f32>(NextRandom(g) % 100 + 80);
    if ((NextRandom(g) & 1) != 0) a = -a;
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    RotateAboutUp(g, self, s.object_b(), a);
    s.flags() = 0;
    SetChannelBit2(g, self, s.object_c(), 0);
    pad.position()[1] = kUpHeight;
    SetModelPosition(g, self, pad.handle(), pad.position().Address());
    pad.word() = kHeld;
  }
};

}  // namespace

void GroupControllerStepPads(Env& g, Guest<GroupController> self) {
  GuestFrame frame(g, self.address, kVector);
  const Pads pads{g, self, g[self], frame.Local(4 + kVector, kVector)};
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupPad pad = GroupPadOf(g, self, i);
    const u32 state = pad.word();
    // Must come before the table lookup, which has entries for states 0 to 5 only.
    if (state >= kPadStates) continue;
    switch (JumpTableCase(g, kGroupPadTable, state, kPadBlocks)) {
      case kHidden:
        if (GroupLiftOf(g, self, i).state() == kLiftDown) SetInWorld(g, self, pad.handle(), 0);
        break;
      case kArmed:
        pads.Armed(i, pad);
        break;
      case kReleasing:
        pads.Releasing(pad);
        break;
      case kPressed:
        pads.Pressed(i, pad);
        break;
      case kHeld:
        pads.Held(i, pad);
        break;
      case kScrambled:
        pads.Scrambled(i, pad);
        break;
      default:
        // The table sent the state to code of its own, which ends the routine.
        return;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepPads),
};

}  // namespace
}  // namespace qv::game
