/*
 * Carries the thrown pieces through their life: launch towards a spot, flight, landing, sinking
 * and return to the free state. StageControllerRunPieces handles each piece once per pass and
 * selects the step by its state: 1 launches, 2 flies, 3 has landed, 4 sinks, 5 resets and 0 is
 * free. Pieces in flight or landed are first tested against the current actor, which can be
 * snapped by a close one. The marker code and restart cut a piece short by writing state 5. One
 * guest frame supplies two scratch vectors shared by all steps.
 */
#include <array>

#include "game/behaviour/facing.h"
#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr std::array<u32, 5> kPieceBlocks = {0x78943, 0x78DE3, 0x791C5, 0x79245, 0x792CD};
// The enumerators follow the order of kPieceBlocks, and a piece's state minus 1 selects among
// them.
enum PieceBlock : u32 { kLaunch, kFlight, kLanded, kSink, kReset };
constexpr u32 kBlockCount = 5;
constexpr f32 kLaunchSpeed = 99.8f;
constexpr f32 kClipNearEnd = 0.01f;
constexpr f32 kLaunchClip = 10.0f;
constexpr u32 kPiecePosition = 24;
constexpr u32 kPieceTarget = 36;

// Values shared by the steps of one pass. The two scratch addresses belong to the frame opened in
// StageControllerRunPieces, so they must not be kept beyond it.
struct Pieces {
  Env& g;
  Guest<StageController> self;
  StageController c;
  f32 t;
  u32 scratch;  // three floats
  u32 scale;    // three floats

  StagePiece Piece(u32 j) const { return PieceOf(g, self, j); }
  u32 PieceAddress(u32 j) const {
    return self.address + StageController::kPieceBase + StagePiece::kSize * j;
  }
};

f32 Single(Env& g, f64 value) {
  return static_cast<f32>(Precise(g, value));
}

void Proximity(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  // A flying piece is measured from where it is now, a landed one from its target.
  const u32 point = s.PieceAddress(j) + (p.state() == 2 ? kPiecePosition : kPieceTarget);
  const ActorRecord focus = g[CurrentActor(g)];
  const f32 half = g[kFloatHalf];
  // Read first, then stored: a store into guest memory makes every later access reload.
  f32 d[3];
  for (u32 k = 0; k < 3; ++k) {
    // Half the sum of the two box corners is the box's centre, so this is the vector from the
    // actor's centre to the piece.
    d[k] = g.Load<f32>(point + 4 * k) - (focus.box()[k] + focus.box()[3 + k]) * half;
  }
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(s.scratch + 4 * k, d[k]);
  if (g.Call(sym::game::Vec3Length, s.scratch) < f64{g[kStagePieceNear]} && !FocusBusy(g)) {
    StageControllerSnapFocus(g, s.self);
  }
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, u32{s.c.table()}, u32{p.handle()});
  // The flag limits this change to once per launch; Launch clears it again.
  if (extent > f64{g[kStagePieceExtent]} && p.clip_flag() == 0) {
    SetClipValue(g, s.self, p.handle(), kClipNearEnd);
    p.clip_flag() = 1;
  }
}

// Whether a shown marker of the area holds the piece's spot.
bool MarkerHolds(const Pieces& s, const StagePiece& p, u32 first) {
  for (u32 i = first; i < first + 3; ++i) {
    const StageMarker m = MarkerOf(s.g, s.self, i);
    if (m.spot() == p.spot() && m.state() != 0) return true;
  }
  return false;
}

void Launch(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  const u32 area = p.area();
  // Markers 0 to 2 belong to the area of lift 0 and markers 3 to 5 to that of lift 1. A piece
  // aimed at a spot a marker holds is dropped before it is shown.
  if (area == LiftOf(g, s.self, 0).id() && MarkerHolds(s, p, 0)) p.state() = 0;
  if (area == LiftOf(g, s.self, 1).id() && MarkerHolds(s, p, 3)) p.state() = 0;
  if (p.state() == 0) return;
  const u32 target = s.PieceAddress(j) + kPieceTarget;
  // A spot the area's list does not hold frees the piece.
  if (!SpotWorldPosition(g, s.self, area, p.spot(), target)) {
    p.state() = 0;
    return;
  }
  for (u32 k = 0; k < 3; ++k) p.position()[k] = s.c.home()[k];
  // The start takes x and z from home but its height from the target, so the vertical offset to
  // the target is the same for every launch.
  p.position()[1] = p.target()[1] - f32{g[kPatchFactorThree]};
  const u32 d = s.scratch;
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(d + 4 * k, p.target()[k] - p.position()[k]);
  // Despite its name, Flight uses this value as a downward acceleration, subtracting it times the
  // age from speed_y.
  p.launch_speed() = kLaunchSpeed;
  const f64 scale = g[kStageLaunchScale];
  const f64 divisor = g[kCameraOrbitRootBias];
  p.speed_x() = Single(g, Precise(g, f64{g.Load<f32>(d)} * scale) / divisor);
  p.speed_y() = f32{g[kFloatOne]} * f32{p.launch_speed()} / f32{g[kGridPitchMargin]};
  p.speed_z() = Single(g, Precise(g, f64{g.Load<f32>(d + 8)} * scale) / divisor);
  p.launch_time() = s.t;
  // Equal times give the first flight step an age of zero and a dt counted from the launch.
  p.frame_time() = f32{p.launch_time()};
  SetInWorld(g, s.self, p.handle(), 1);
  StopAnimation(g, s.self, p.handle());
  SetClipValue(g, s.self, p.handle(), kLaunchClip);
  p.state() = 2;
  const u32 m = GetMatrix(g, s.self, p.handle());
  if (m != 0) FaceDirection(g, m, d);
  p.clip_flag() = 0;
  Cue(g, kCueLaunch);
  AudioState(g, 24);
}

void Flight(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  // On locals, stored once: each store into guest memory makes the later reads reload.
  const f32 frame_time = p.frame_time();
  const f32 dt = s.t - frame_time;
  // The age is taken at the previous frame, so the step uses the speed the piece had at its start.
  const f32 age = frame_time - f32{p.launch_time()};
  f32 scale = (age + f32{g[kFloatOne]}) / f32{g[kGridPitchMargin]};
  f32 step[3] = {dt * p.speed_x(), dt * (p.speed_y() - p.launch_speed() * age), dt * p.speed_z()};
  // Past half of kStageFlightSlow in age, the x and z steps are divided down while the vertical
  // step stays as it was.
  if (f64{2.0f * age} > f64{g[kStageFlightSlow]}) {
    step[0] = step[0] / f32{g[kPatchWeight4]};
    step[2] = step[2] / f32{g[kPatchWeight4]};
  }
  f32 position[3];
  for (u32 k = 0; k < 3; ++k) position[k] = p.position()[k] + step[k];
  // Both conditions are needed: without the age test, a piece that starts below the landing height
  // would land at once.
  const bool landed =
      f64{age} > f64{g[kStageLandAge]} && f64{position[1]} < f64{g[kStageLandHeight]};
  if (landed) {
    // Snapping to the target removes the error built up by the steps, and the scale ends at
    // exactly 1 however long the flight took.
    for (u32 k = 0; k < 3; ++k) position[k] = p.target()[k];
    scale = 1.0f;
  }
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(s.scale + 4 * k, scale);
    p.step()[k] = step[k];
    p.position()[k] = position[k];
  }
  if (landed) {
    p.state() = 3;
    const u32 clone =
        g.Call(sym::game::LevelObjectCloneById, u32{s.c.holder()}, u32{s.c.piece_clone_id()});
    p.clone() = clone;
    // Reads the position from the piece record, so it must come after the loop that stores the
    // snapped position there.
    SetTransform(g, s.self, clone, s.PieceAddress(j) + kPiecePosition);
    g.Call(sym::game::SimBodyClearThunk, clone);
    g.Call(sym::game::SimBodyClearIfRunningThunk, clone, 1u);
    Cue(g, kCueLanding);
  }
  p.frame_time() = s.t;
  SetScale(g, s.self, p.handle(), s.scale);
  SetModelPosition(g, s.self, p.handle(), s.PieceAddress(j) + kPiecePosition);
  CopyMatrixToChild(g, s.self, p.handle(), p.child());
}

void Landed(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  p.frame_time() = s.t;
  // The wait shortens by one unit of t per cycle, so at cycle 2 it is kStageLandedWait - 2. It is
  // counted from the launch, so the flight is part of it.
  const f64 wait = Precise(g, f64{f32{g[kStageLandedWait]}} - static_cast<f64>(s32{s.c.cycle()}));
  const f64 age = Precise(g, f64{f32{p.frame_time()}} - f64{f32{p.launch_time()}});
  if (wait < age) p.state() = 4;
}

void Sink(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  const u32 position = GetPosition(g, s.self, p.handle());
  if (position == 0) return;
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(s.scratch + 4 * k, g.Load<u32>(position + 4 * k));
  // Drops by a fixed amount per pass, whatever time has gone by. The height is read back from the
  // model, and the piece's own position field is left unchanged.
  const f32 y = Single(g, f64{g.Load<f32>(s.scratch + 4)} - f64{g[kTargetWindowHalfWidth]});
  g.Store<f32>(s.scratch + 4, y);
  SetModelPosition(g, s.self, p.handle(), s.scratch);
  if (y < f32{g[kStageSinkFloor]}) p.state() = 5;
}

void Reset(const Pieces& s, u32 j) {
  Env& g = s.g;
  const StagePiece p = s.Piece(j);
  SetModelPosition(g, s.self, p.handle(), s.self.address + StageController::kHome);
  CopyMatrixToChild(g, s.self, p.handle(), p.child());
  SetInWorld(g, s.self, p.handle(), 0);
  p.state() = 0;
  // A piece cleared before landing has no clone. Zeroing the field keeps a later reset from
  // restarting the same body twice.
  if (p.clone() != 0) {
    g.Call(sym::game::SimBodyRestartThunk, u32{p.clone()});
    p.clone() = 0;
  }
}

}  // namespace

void StageControllerRunPieces(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const f32 t = static_cast<f32>(Clock(g)) / f32{g[kClockDivisor]};
  GuestFrame locals(g, self.address, 24);
  const Pieces s{g, self, c, t, locals.Local(16, 12), locals.Local(28, 12)};
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    const u32 state = s.Piece(j).state();
    if (state == 2 || state == 3) Proximity(s, j);
    // The state is read again because the proximity step may lead to a change. State 0 wraps to a
    // huge value and fails the range test, so free pieces are skipped.
    const u32 index = s.Piece(j).state() - 1;
    if (index >= kBlockCount) continue;
    switch (JumpTableCase(g, kStagePieceTable, index, kPieceBlocks)) {
      case kLaunch:
        Launch(s, j);
        break;
      case kFlight:
        Flight(s, j);
        break;
      case kLanded:
        Landed(s, j);
        break;
      case kSink:
        Sink(s, j);
        break;
      case kReset:
        Reset(s, j);
        break;
      default:
        // Ends the whole pass, so the remaining pieces are not handled this time.
        return;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::StageControllerRunPieces)};

}  // namespace
}  // namespace qv::game
