/*
 * Moves the controller's three kinds of pieces and keeps each one's component at the piece's
 * position. A pieces only glide toward their targets; B and C pieces run through states 1 to 5,
 * where 0 is idle, 3 is in flight and 4 is landed. In states 3 and 4 their distance to the focus
 * is handed to CatchFocus before the state is acted on. A controller cycle of 2 cuts short the
 * parked and flying states. The image's jump tables pick the case, and an entry that leads
 * elsewhere ends the loop over the remaining pieces.
 */
#include <array>

#include "engine/core/image_data.h"
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

using namespace group;

constexpr std::array<u32, 5> kPieceBBlocks = {0x8B573, 0x8B5C1, 0x8B701, 0x8BBF8, 0x8BC43};
constexpr std::array<u32, 5> kPieceCBlocks = {0x8C110, 0x8C150, 0x8C18A, 0x8C52D, 0x8C56A};
// The cases of states 1 to 5.
enum PieceBlock : u32 { kParked, kStarting, kMoving, kLanded, kEnding };
constexpr u32 kIdle = 0;
constexpr u32 kCueLandedB = 0x2000023;
constexpr u32 kCueStartC = 0x2000020;
constexpr u32 kCueArrivedC = 0x2000021;
constexpr u32 kVolumeB = 80;
constexpr u32 kVolumeC = 90;
constexpr u32 kLandedTime = 10000;
constexpr u32 kVector = 12;

// The case of a B or C piece state: states 1 to 5 through the table; 0 and above 5 none.
constexpr u32 kNoCase = 0xFFFFFFFE;
u32 PieceCase(Env& g, u32 table, u32 state, std::span<const u32> labels) {
  // The subtraction is unsigned, so one test covers both ends: state 0 wraps to 0xFFFFFFFF and
  // state 6 gives 5, and neither is below the 5 labels.
  if (state - 1 >= labels.size()) return kNoCase;
  return JumpTableCase(g, table, state - 1, labels);
}

// True for a piece in flight and for one that has landed, so both can catch the focus.
bool Moving(u32 state) {
  return state == 3 || state == 4;
}

// step := (target - position) normalised and scaled; position moved by it.
void Fly(Env& g, u32 position, u32 target, u32 step, f64 speed) {
  for (u32 k = 0; k < 3; ++k)
    g.Store<f32>(step + 4 * k, GuestDifference(g, At(g, target, k), At(g, position, k)));
  g.Call(sym::game::Vec3Normalize, step, step);
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(step + 4 * k, static_cast<f32>(Precise(g, f64{At(g, step, k)} * speed)));
  }
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(position + 4 * k, Sum(g, At(g, position, k), At(g, step, k)));
  }
}

void GlideA(Env& g, Guest<GroupController> self) {
  const f64 glide = F64(g, kGroupGlide);
  for (u32 j = 0; j < GroupController::kPiecesA; ++j) {
    const GroupPieceA a = GroupPieceAOf(g, self, j);
    const auto cur = a.current();
    for (u32 k = 0; k < 3; ++k) {
      // The step is the remaining gap times kGroupGlide, so it shrinks as the piece nears its
      // target: half the gap gives half the step.
      a.step()[k] =
          static_cast<f32>(Precise(g, f64{GuestDifference(g, a.target()[k], cur[k])} * glide));
    }
    for (u32 k = 0; k < 3; ++k) cur[k] = Sum(g, cur[k], f32{a.step()[k]});
    BodyToPoint(g, GroupPieceAAt(self, j) + GroupPieceA::kComponent, cur.Address());
  }
}

void StartB(Env& g, Guest<GroupController> self, const GroupPieceB& p, u32 component, u32 scale) {
  // Draws 0, 1 and 2 give scales of 0.8, 1.0 and 1.2, the same on all three axes.
  const u32 n = NextRandom(g) % 3;
  // Left at 1 where no case below sets it.
  f32 s = 1.0f;
  if (static_cast<f32>(n) == F32(g, kFloatZero)) {
    s = 0.8f;
  } else if (n == 2) {
    s = 1.2f;
  } else if (n == 1) {
    s = 1.0f;
  }
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(scale + 4 * k, s);
  SetScale(g, self, p.handle(), scale);
  SetInWorld(g, self, p.handle(), 1);
  StopAnimation(g, self, p.handle());
  // The component is created here, at the piece's position, before the state becomes 3; from then
  // on MoveB moves it and the ways back to idle detach it.
  g.Call(sym::game::ComponentRefCreateAt, component, p.position().Address(), 1u);
  p.state() = 3;
}

void MoveB(Env& g, Guest<GroupController> self, const GroupPieceB& p, u32 component) {
  const GroupController c = g[self];
  const auto pos = p.position();
  Fly(g, pos.Address(), p.target().Address(), p.step().Address(),
      Precise(g, f64{f32{c.frame_scale()}} * f64{F32(g, kGroupFlyB)}));
  SetModelPosition(g, self, p.handle(), pos.Address());
  FaceAlong(g, self, p.handle(), p.step().Address());
  // Landing swaps the flying model for the second one at the same position. This runs once,
  // because state 4 no longer reaches MoveB.
  if (f32{pos[1]} < F32(g, kGroupLandB)) {
    SetInWorld(g, self, p.handle(), 0);
    SetModelPosition(g, self, p.second(), pos.Address());
    SetInWorld(g, self, p.second(), 1);
    StopAnimation(g, self, p.second());
    p.state() = 4;
    p.landed() = Clock(g);
    g.Call(sym::game::PostSoundPosition, kCueLandedB, pos.Address(), kVolumeB);
  }
  // Done on the landing step as well, so the component ends where the second model stands.
  BodyToPoint(g, component, pos.Address());
}

// false when the table sent the state to code of its own, which ends the routine.
bool StepB(Env& g, Guest<GroupController> self, u32 j, const f32 (&centre)[3], u32 local) {
  const GroupController c = g[self];
  const GroupPieceB p = GroupPieceBOf(g, self, j);
  const u32 component = GroupPieceBAt(self, j) + GroupPieceB::kComponent;
  if (Moving(p.state())) {
    // The local is only scratch for the distance; StartB uses the same 12 bytes for its scale
    // vector, so nothing may be kept there between the two.
    const f64 dist = DistanceTo(g, p.position().Address(), centre, local);
    CatchFocus(g, self, dist);
  }
  const bool cycle2 = c.cycle() == 2;
  switch (PieceCase(g, kGroupPieceBTable, p.state(), kPieceBBlocks)) {
    case kParked:
      if (cycle2) {
        SetInWorld(g, self, p.handle(), 0);
        p.state() = kIdle;
      }
      return true;
    case kStarting:
      StartB(g, self, p, component, local);
      return true;
    case kMoving:
      if (cycle2) {
        SetInWorld(g, self, p.handle(), 0);
        Detach(g, component);
        p.state() = kIdle;
      } else {
        MoveB(g, self, p, component);
      }
      return true;
    case kLanded:
      // Only the state changes here. The model is hidden and the component detached at the next
      // call, in kEnding, so a landed piece takes two calls to become idle after the cycle turns
      // 2.
      if (FlagSet(g, self, p.second()) || cycle2) p.state() = 5;
      return true;
    case kEnding:
      SetInWorld(g, self, p.second(), 0);
      Detach(g, component);
      p.state() = kIdle;
      return true;
    case kNoCase:
      return true;
    default:
      return false;
  }
}

bool StepC(Env& g, Guest<GroupController> self, u32 j, const f32 (&centre)[3], u32 local) {
  const GroupController c = g[self];
  const GroupPieceC q = GroupPieceCOf(g, self, j);
  const u32 component = GroupPieceCAt(self, j) + GroupPieceC::kComponent;
  const auto pos = q.position();
  if (Moving(q.state())) {
    const f64 dist = DistanceTo(g, pos.Address(), centre, local);
    CatchFocus(g, self, dist);
  }
  const bool cycle2 = c.cycle() == 2;
  switch (PieceCase(g, kGroupPieceCTable, q.state(), kPieceCBlocks)) {
    case kParked:
      if (cycle2) {
        Detach(g, component);
        q.state() = kIdle;
      }
      return true;
    case kStarting:
      q.state() = 3;
      // One piece in five sounds the cue, those with index 0, 5, 10 and so on, so a batch started
      // together doesn't play it for each piece.
      if (j % 5 == 0) Cue(g, kCueStartC);
      return true;
    case kMoving: {
      if (cycle2) {
        Detach(g, component);
        q.state() = kIdle;
        return true;
      }
      const auto step = q.step();
      for (u32 k = 0; k < 3; ++k) step[k] = GuestDifference(g, q.target()[k], pos[k]);
      const f64 len = g.Call(sym::game::Vec3Length, step.Address());
      const f32 arrive = F32(g, kFloatOne);
      // The distance is tested before moving. Inside the limit the piece is put on its target and
      // then raised by that same limit, so it rests a little above the target.
      if (len < f64{arrive}) {
        q.state() = 4;
        q.arrived() = Clock(g);
        for (u32 k = 0; k < 3; ++k) pos[k] = f32{q.target()[k]};
        pos[1] = Sum(g, pos[1], arrive);
        g.Call(sym::game::PostSoundPosition, kCueArrivedC, pos.Address(), kVolumeC);
      } else {
        Fly(g, pos.Address(), q.target().Address(), step.Address(),
            Precise(g, f64{f32{c.frame_scale()}} * f64{F32(g, kGroupFlyC)}));
      }
      BodyToPoint(g, component, pos.Address());
      return true;
    }
    case kLanded:
      // Time alone ends a landed C piece, once more than 10000 clock units have passed; the cycle
      // isn't tested in this state.
      if (Clock(g) - q.arrived() > kLandedTime) q.state() = 5;
      return true;
    case kEnding:
      Detach(g, component);
      q.state() = kIdle;
      return true;
    case kNoCase:
      return true;
    default:
      return false;
  }
}

}  // namespace

void GroupControllerStepPiecesAB(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  // The A pieces glide only in state 5 with carried at 1. Release enters state 5 with carried at
  // 0, so they don't move straight away.
  if (c.state() == 5 && c.carried() == 1) GlideA(g, self);
  f32 centre[3];
  FocusCentre(g, centre);
  GuestFrame frame(g, self.address, kVector);
  const u32 local = frame.Local(4 + kVector, kVector);
  for (u32 j = 0; j < GroupController::kPiecesB; ++j) {
    if (!StepB(g, self, j, centre, local)) return;
  }
}

void GroupControllerStepPiecesC(Env& g, Guest<GroupController> self) {
  f32 centre[3];
  FocusCentre(g, centre);
  GuestFrame frame(g, self.address, kVector);
  const u32 local = frame.Local(4 + kVector, kVector);
  for (u32 j = 0; j < GroupController::kPiecesC; ++j) {
    if (!StepC(g, self, j, centre, local)) return;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepPiecesAB),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepPiecesC),
};

}  // namespace
}  // namespace qv::game
