/*
 * Runs the assembly controller's frame and keeps its home matrix turned toward the focus actor.
 * While next_move is 0 a frame only tries to engage; once it is nonzero, the shake, the engaged
 * update, the home steps and both sections run around the pose. The pose picks a way of turning by
 * the current part, changes the home matrix in guest memory and hands it to that part's handle.
 * The matrix helpers rebuild the rows in the order at, right, up, because each row is computed
 * from those before it.
 */
#include <array>

#include "engine/transforms/matrix.h"
#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace assembly;
using stage::Precise;

// Same order as PoseBlock, since the switch in AssemblyUpdatePose compares the index found here
// with those names.
constexpr std::array<u32, 4> kPoseBlocks = {0x7FB4B, 0x7FB5C, 0x7FB6D, 0x7FB9E};
enum PoseBlock : u32 { kTurn, kFace, kFaceLate, kHold };
// Share of the clip after which a kFaceLate part stops facing the focus: in a clip of length 10,
// from about 7.14 on.
constexpr f32 kLateFraction = 0.71428573f;
constexpr f32 kTurnRate = 0.1f;
constexpr u32 kHighArea = 0x4000061;

// Both products and their difference are taken in f64 through Precise, and only the end result is
// narrowed to f32.
f32 Product(Env& g, f32 a, f32 b, f32 c, f32 d) {
  return static_cast<f32>(Precise(g, Precise(g, f64{a} * f64{b}) - Precise(g, f64{c} * f64{d})));
}

// The focus position and the matrix's position row.
struct Points {
  f32 f[3];
  f32 p[3];
};
// Copies both points before a caller writes to the matrix.
Points Read(Env& g, u32 m) {
  Points s{};
  const u32 focus = g[CurrentActor(g)].position().Address();
  for (u32 k = 0; k < 3; ++k) {
    s.f[k] = g.Load<f32>(focus + 4 * k);
    s.p[k] = g.Load<f32>(m + Matrix::kPosition + 4 * k);
  }
  return s;
}

void Normalise(Env& g, u32 v) {
  g.Call(sym::game::Vec3Normalize, v, v);
}

// right = (at.z, right.y, -at.x) normalised.
void RightFromAt(Env& g, u32 m) {
  // The middle component of right is not written, so its old value takes part in the normalising.
  g.Store<f32>(m + Matrix::kRight, g.Load<f32>(m + Matrix::kAt + 8));
  g.Store<f32>(m + Matrix::kRight + 8, -g.Load<f32>(m + Matrix::kAt));
  Normalise(g, m + Matrix::kRight);
}

// up = at x right normalised; the matrix marked changed.
void UpFromAtAndRight(Env& g, u32 m) {
  // With at (0, 0, 1) and right (1, 0, 0), up becomes (0, 1, 0).
  const f32 ax = g.Load<f32>(m + Matrix::kAt), ay = g.Load<f32>(m + Matrix::kAt + 4),
            az = g.Load<f32>(m + Matrix::kAt + 8);
  const f32 rx = g.Load<f32>(m + Matrix::kRight), ry = g.Load<f32>(m + Matrix::kRight + 4),
            rz = g.Load<f32>(m + Matrix::kRight + 8);
  g.Store<f32>(m + Matrix::kUp, Product(g, ay, rz, az, ry));
  g.Store<f32>(m + Matrix::kUp + 4, Product(g, az, rx, ax, rz));
  g.Store<f32>(m + Matrix::kUp + 8, Product(g, ax, ry, ay, rx));
  Normalise(g, m + Matrix::kUp);
  g.Call(sym::game::MatrixMarkChanged, m);
}

}  // namespace

void AssemblyControllerFrame(Env& g) {
  // A refused allocation leaves no instance: then the frame does nothing.
  const u32 instance = g[Guest<u32>{kTrackGatedObject}];
  if (instance != 0) AssemblyControllerUpdate(g, Guest<AssemblyController>{instance});
}

void AssemblyControllerUpdate(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  AssemblyControllerNoOpStep(g, self);
  if (c.next_move() == 0 && AssemblyFocusAboveLimit(g, self) == 1)
    g.Call(sym::game::AssemblyEngage, self.address);
  // Read again because AssemblyEngage may just have set it; the engaged steps then start in the
  // same frame.
  if (c.next_move() != 0) {
    g.Call(sym::game::ComponentShakeUpdate, self.address + AssemblyController::kShake);
    g.Call(sym::game::AssemblyControllerEngagedUpdate, self.address);
  }
  AssemblyUpdatePose(g, self);
  if (c.next_move() != 0) {
    g.Call(sym::game::AssemblyStepHome, self.address);
    g.Call(sym::game::AssemblyUpdateSectionB, self.address);
    g.Call(sym::game::AssemblyUpdateSectionC, self.address);
  }
  g.Call(sym::game::AssemblyUpdateCinematic, self.address);
}

void AssemblyControllerNoOpStep(Env&, Guest<AssemblyController>) {}

u32 AssemblyFocusAboveLimit(Env& g, Guest<AssemblyController>) {
  const ActorRecord focus = g[CurrentActor(g)];
  // Strictly above: a focus exactly at the limit does not engage.
  const bool above = focus.position()[1] > f32{g[kAssemblyEngageHeight]};
  return above && focus.id() != kHighArea ? 1 : 0;
}

void AssemblyUpdatePose(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const u32 home = self.address + AssemblyController::kHome;
  if (c.finished() == 1) {
    c.next_move() = 99;
    const auto y = c.home()[13];
    // The floor is tested before the subtraction, so each frame sinks by one whole margin and the
    // last one may end below the floor.
    if (f64{y} > f64{g[kAssemblySinkFloor]}) {
      y = static_cast<f32>(Precise(g, f64{y} - f64{g[kGridPitchMargin.As<f64>()]}));
    }
  } else if (c.current() <= 6) {
    const u32 current = c.current();
    switch (JumpTableCase(g, kAssemblyPoseTable, current, kPoseBlocks)) {
      case kTurn:
        MatrixTurnTowardFocus(g, self, home);
        break;
      case kFace:
        MatrixFaceFocus(g, self, home);
        break;
      case kFaceLate:
        if (AssemblyPartProgressReached(g, self, c.handles()[current], kLateFraction) == 0) {
          MatrixFaceFocus(g, self, home);
        }
        break;
      case kHold:
        break;
      // Any other result leaves without handing the matrix to the part.
      default:
        return;
    }
  }
  // The current part's handle word, whatever the part word holds.
  const u32 handle = g.Load<u32>(self.address + 144 + 4 * c.current());
  g.Call(sym::game::HandleSetMatrix, Table(g), handle, home);
}

void MatrixFaceFocus(Env& g, Guest<AssemblyController>, u32 m) {
  const Points s = Read(g, m);
  if (s.p[0] == s.f[0] && s.p[1] == s.f[1] && s.p[2] == s.f[2]) return;
  // at.y is kept, so height does not steer: from the origin to a focus at (3, 9, 4), with at.y 0,
  // at becomes (0.6, 0, 0.8).
  g.Store<f32>(m + Matrix::kAt, GuestDifference(g, s.f[0], s.p[0]));
  g.Store<f32>(m + Matrix::kAt + 8, GuestDifference(g, s.f[2], s.p[2]));
  Normalise(g, m + Matrix::kAt);
  RightFromAt(g, m);
  UpFromAtAndRight(g, m);
}

void MatrixTurnTowardFocus(Env& g, Guest<AssemblyController> self, u32 m) {
  const Points s = Read(g, m);
  // Without a horizontal distance there is no heading to turn to, so the matrix stays as it is.
  if (s.p[0] == s.f[0] && s.p[2] == s.f[2]) return;
  GuestFrame frame(g, self.address, 12);
  // The direction is passed by guest address, so it needs room in a guest frame.
  const u32 d = frame.Local(16, 12);
  g.Store<f32>(d, GuestDifference(g, s.f[0], s.p[0]));
  g.Store<f32>(d + 4, g.Load<f32>(m + Matrix::kAt + 4));
  g.Store<f32>(d + 8, GuestDifference(g, s.f[2], s.p[2]));
  // The at row is both first and third argument, so the turn replaces it in place.
  g.Call(sym::game::ComputeMotionVectorsC, m + Matrix::kAt, d, m + Matrix::kAt, kTurnRate);
  RightFromAt(g, m);
  UpFromAtAndRight(g, m);
}

// Unlike the other two, this one also writes at.y, from the height difference plus a rise, so the
// matrix tilts toward the focus.
void MatrixAimAtFocus(Env& g, Guest<AssemblyController>, u32 m) {
  const Points s = Read(g, m);
  if (s.p[0] == s.f[0] && s.p[2] == s.f[2]) return;
  const f32 rise = g[kPatchFactorThree];
  g.Store<f32>(m + Matrix::kAt, GuestDifference(g, s.f[0], s.p[0]));
  g.Store<f32>(m + Matrix::kAt + 4,
               static_cast<f32>(Precise(g, Precise(g, f64{s.f[1]} - f64{s.p[1]}) + f64{rise})));
  g.Store<f32>(m + Matrix::kAt + 8, GuestDifference(g, s.f[2], s.p[2]));
  Normalise(g, m + Matrix::kAt);
  g.Store<f32>(m + Matrix::kRight, g.Load<f32>(m + Matrix::kAt + 8));
  // A zero here keeps right horizontal and at a right angle to at, however steep at is.
  g.Store<f32>(m + Matrix::kRight + 4, 0.0f);
  g.Store<f32>(m + Matrix::kRight + 8, -g.Load<f32>(m + Matrix::kAt));
  Normalise(g, m + Matrix::kRight);
  UpFromAtAndRight(g, m);
}

// Answers 1 once the clip has played at least the given fraction: 8 of 10 reaches 0.75, 7 of 10
// does not.
u32 AssemblyPartProgressReached(Env& g, Guest<AssemblyController>, u32 handle, f32 fraction) {
  const f64 total = g.Call(sym::game::HandleGetFloatValue, Table(g), handle, 0u);
  const f64 now = g.Call(sym::game::HandleGetAnimationTime, Table(g), handle);
  // An unordered quotient (a zero clip at its start) is not reached.
  return Precise(g, now / total) >= f64{fraction} ? 1 : 0;
}

namespace {

// AssemblyControllerFrame takes no instance and is Cdecl; the others take the controller first and
// are Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerFrame),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerUpdate),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerNoOpStep),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyFocusAboveLimit),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyUpdatePose),
    QV_SYMBOL_ROW(Thiscall, game::MatrixFaceFocus),
    QV_SYMBOL_ROW(Thiscall, game::MatrixTurnTowardFocus),
    QV_SYMBOL_ROW(Thiscall, game::MatrixAimAtFocus),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyPartProgressReached),
};

}  // namespace
}  // namespace qv::game
