/*
 * Runs one step of the stage's sequence per call. The entry point at the end measures the
 * direction from home to the focus actor, packs it with the record and camera into a Sequence, and
 * lets the stored state number pick one handler. Handlers show one variant and hide another,
 * launch pieces by setting their state to 1, and store the next state number, so control passes
 * between them through the record across calls. The stamps in the record time the states, and the
 * cycle count raises the odds and finally leads from the cycle end to the level end.
 */
#include <array>
#include <bit>

#include "game/behaviour/facing.h"
#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/behaviour/view_request.h"
#include "game/camera/frame_nudge.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace stage;

// The order must match the enumerators below: the dispatch takes the guest's jump table entry for
// the state and switches on its place in this list.
constexpr std::array<u32, 13> kSequenceBlocks = {0x75D1F, 0x76002, 0x76107, 0x7620C, 0x7665B,
                                                 0x76B52, 0x76DC5, 0x76F0B, 0x7742E, 0x777FE,
                                                 0x77C74, 0x77D4B, 0x77DB8};
enum SequenceBlock : u32 {
  kIdle,
  kBackA,
  kBackB,
  kDropping,
  kSpinning,
  kTurning,
  kHolding,
  kClosing,
  kCycleEnd,
  kLevelEnd,
  kEndWatch,
  kEndSwap,
  kEndBack
};
constexpr u32 kSequenceCount = 13;
// The times are in milliseconds and the comparisons differ: a drop is due at exactly 891, a spin
// may end at exactly 2001, but the cycle end still waits at exactly 3600.
constexpr u32 kDropInterval = 891;
constexpr u32 kSpinTime = 2001;
constexpr u32 kCycleEndTime = 3600;
constexpr u32 kLevelEndLowering = 8600;
constexpr u32 kLevelEndPlacing = 2599;
constexpr u32 kLevelEndCut = 10001;
constexpr s32 kLastCutCycle = 9;
// Doubles as a latch. The level end stays in its state after its cut, and a cycle of 100, being
// above kLastCutCycle, keeps the cut from running again.
constexpr s32 kLevelFinished = 100;
constexpr u32 kSpotsPerSearch = 40;
constexpr f32 kBackValue = 0.03f;
constexpr f32 kEndBackValue = 0.1f;

// One call's view of the sequence: the record, the focus direction from home and the camera.
struct Sequence {
  Env& g;
  Guest<StageController> self;
  StageController c;
  // Guest addresses of three-float buffers. diff holds the focus position minus home for the whole
  // call; scratch is overwritten by whichever handler needs a point.
  u32 diff;
  u32 scratch;
  u32 frame;
  u32 camera;

  u32 V(u32 i) const { return c.variants()[i]; }
  u32 Now() const { return Clock(g); }
  // Unsigned subtraction keeps the age right when the clock wraps: now 5 and stamp 0xFFFFFFFB give
  // 10.
  u32 Since(u32 stamp) const { return Now() - stamp; }
  s32 Cycle() const { return c.cycle(); }
  f32 Zero() const { return g[kFloatZero]; }

  // A handle without a matrix is skipped, so a missing object costs only the turn and the state
  // logic goes on.
  void Face(u32 handle) const {
    const u32 m = GetMatrix(g, self, handle);
    if (m != 0) FaceDirection(g, m, diff);
  }
  // Keeps one variant visible at a time: the old one is hidden before the new one is shown.
  void Swap(u32 from, u32 to) const {
    SetInWorld(g, self, from, 0);
    SetInWorld(g, self, to, 1);
    StopAnimation(g, self, to);
  }
  // (d . a) / (|a| |d|) in single precision, a the matrix's at row.
  f32 Cosine(u32 d, u32 matrix) const {
    // Byte 32 is the start of the matrix's third row, the axis that is compared with the wanted
    // direction.
    const u32 a = matrix + 32;
    f32 dot = 0.0f;
    for (u32 k = 0; k < 3; ++k) dot += g.Load<f32>(d + 4 * k) * g.Load<f32>(a + 4 * k);
    const f32 la = static_cast<f32>(g.Call(sym::game::Vec3Length, a));
    const f32 ld = static_cast<f32>(g.Call(sym::game::Vec3Length, d));
    return dot / (la * ld);
  }
  // 0.5 (or the magnitude given) signed as the step is: positive above zero, then negative
  // below it.
  void SignStep(f32 magnitude) const {
    // The order is harmless because a step made positive here can't pass the second test. A step
    // equal to zero stays zero.
    if (c.angle_step() > Zero()) c.angle_step() = magnitude;
    if (c.angle_step() < Zero()) c.angle_step() = -magnitude;
  }
  // The camera's frame, fetched again at each call.
  CameraFrame ReadFrame() const {
    g.Call(sym::game::CameraGetFrame, camera, frame);
    return g[Guest<CameraFrame>{frame}];
  }
};

u32 AreaA(const Sequence& s) {
  return LiftOf(s.g, s.self, 0).id();
}
u32 AreaB(const Sequence& s) {
  return LiftOf(s.g, s.self, 1).id();
}

// Writes area and spot only when the focus actor stands in one of the two areas; otherwise the
// piece keeps its old values.
void Aim(const Sequence& s, const StagePiece& p, u32 spot) {
  const u32 focus = s.g[CurrentActor(s.g)].id();
  if (focus == AreaA(s)) {
    p.area() = AreaA(s);
    p.spot() = spot;
  }
  if (focus == AreaB(s)) {
    p.area() = AreaB(s);
    p.spot() = spot;
  }
}

// Drops one piece on the actor's own spot and, from cycle 1 on, sometimes a second one or two
// spots to either side. With no free piece, or the actor outside both areas, nothing is launched.
void DropOnFocusSpot(const Sequence& s) {
  Env& g = s.g;
  const u32 first = FirstFreePiece(g, s.self);
  if (first == kNoPiece) return;
  s.c.chosen() = first;
  const ActorRecord focus = g[CurrentActor(g)];
  const u32 id = focus.id();
  if (id != AreaA(s) && id != AreaB(s)) return;
  const StagePiece p = PieceOf(g, s.self, first);
  Aim(s, p, focus.spot());
  // Must come before the second search for a free piece, which would otherwise find this same
  // piece again.
  p.state() = 1;
  if (s.Cycle() < 1) return;
  // The range shrinks with the cycle, so the four useful draws 0, 1, 3 and 4 grow likelier: 4 in
  // 11 at cycle 1, 4 in 8 at cycle 2. A draw of 2 would mean the same spot again.
  const u32 range = 14 - 3 * static_cast<u32>(s.Cycle());
  const u32 r = NextRandom(g) % range;
  if (r == 2 || static_cast<s32>(r) > 4) return;
  const u32 next = FirstFreePiece(g, s.self);
  if (next != kNoPiece) s.c.chosen() = next;
  // Spots form a ring of 80 in area A and 40 in area B. In area B, spot 39 with a draw of 4 gives
  // 41, which wraps to 1; spot 0 with a draw of 0 gives -2, which wraps to 38.
  const s32 wrap = g[CurrentActor(g)].id() == AreaA(s) ? 80 : 40;
  s32 spot = static_cast<s32>(u32{focus.spot()} + r - 2);
  if (spot < 0) {
    spot += wrap;
  } else if (spot >= wrap) {
    spot -= wrap;
  }
  if (next == kNoPiece) return;
  const StagePiece second = PieceOf(g, s.self, next);
  Aim(s, second, static_cast<u32>(spot));
  second.state() = 1;
}

// Chooses the next action once variant 0's flag is set, with one draw from 0 to 99. At cycle 0 a
// draw below 70 goes to state 2 if the actor is in an area, 70 to 95 waits, and 96 or more goes to
// state 1.
void Idle(const Sequence& s) {
  Env& g = s.g;
  s.Face(s.V(0));
  if (!FlagSet(g, s.self, s.V(0))) return;
  const u32 r = NextRandom(g) % 100;
  const u32 c = static_cast<u32>(s.Cycle());
  const u32 phase = s.c.marker_phase();
  // The bit test accepts phases 1 and 3 alone. At cycle 2 the limit is 23, so a draw of 22 starts
  // the spin and 23 falls through to the other choices.
  if (s.Cycle() > 0 && r < 10 * c + 3 && (phase | 2) == 3) {
    s.Swap(s.V(0), s.V(2));
    // Hands variant 0's matrix to variant 2, so that the spin starts from the facing already on
    // screen.
    const u32 m = GetMatrix(g, s.self, s.V(0));
    if (m != 0) g.Call(sym::game::HandleSetMatrix, u32{s.c.table()}, s.V(2), m);
    s.c.sequence_stamp() = s.Now();
    s.c.spin() = 0.0f;
    s.c.sequence() = 3;
    SetClipValue(g, s.self, s.V(2), 6.0f);
    s.c.spin_target() = 1;
  } else if (r >= 70 - 5 * c) {
    if (r > 95) {
      s.Swap(s.V(0), s.V(1));
      s.c.sequence() = 1;
    }
  } else {
    const u32 id = g[CurrentActor(g)].id();
    if (id == AreaA(s) || id == AreaB(s)) {
      s.Swap(s.V(0), s.V(2));
      s.c.sequence() = 2;
      s.c.sequence_stamp() = s.Now();
    }
  }
}

void Back(const Sequence& s) {
  s.Face(s.V(1));
  if (s.g.Call(sym::game::HandleCompareValue, u32{s.c.table()}, s.V(1), kBackValue) == 0) return;
  SetInWorld(s.g, s.self, s.V(1), 0);
  SetInWorld(s.g, s.self, s.V(0), 1);
  s.c.sequence() = 0;
}

// When the flag ends the state, the drop check below still runs in the same call, so a drop that
// has just fallen due is not lost.
void Dropping(const Sequence& s) {
  s.Face(s.V(2));
  if (FlagSet(s.g, s.self, s.V(2))) {
    SetInWorld(s.g, s.self, s.V(2), 0);
    SetInWorld(s.g, s.self, s.V(0), 1);
    s.c.sequence() = 0;
  }
  if (s.Since(s.c.sequence_stamp()) >= kDropInterval) {
    s.c.sequence_stamp() = s.Now();
    DropOnFocusSpot(s);
  }
}

// Launches a piece at the first spot that lies in the direction the matrix faces. It ends at that
// spot even if no piece is free, and gives up at the first spot that has no position.
void SpinSearch(const Sequence& s, u32 m2) {
  Env& g = s.g;
  // Below phase 3 no number is drawn and area A is taken; from phase 3 on, area B gets one draw in
  // three. The draw is made even when the matrix is missing.
  const u32 area = s.c.marker_phase() < 3 || NextRandom(g) % 3 != 0 ? AreaA(s) : AreaB(s);
  if (m2 == 0) return;
  for (u32 k = 0; k < kSpotsPerSearch; ++k) {
    if (!SpotWorldPosition(g, s.self, area, k, s.scratch)) return;
    for (u32 i = 0; i < 3; ++i) {
      // Turns the spot's world position into a direction from home, the form that Cosine needs.
      const f32 v = g.Load<f32>(s.scratch + 4 * i) - s.c.home()[i];
      g.Store<f32>(s.scratch + 4 * i, v);
    }
    // Written as a negated test so that a NaN cosine, as from a zero-length direction, also counts
    // as not facing.
    if (!(f64{s.Cosine(s.scratch, m2)} > f64{g[kStageSpotFacing]})) continue;
    const u32 j = FirstFreePiece(g, s.self);
    if (j != kNoPiece) {
      const StagePiece p = PieceOf(g, s.self, j);
      p.area() = area;
      // Area A has 80 spots but the search covers 40, so half of the hits there go to the spot 40
      // further on.
      p.spot() = area == AreaA(s) && (NextRandom(g) & 1) != 0 ? k + 40 : k;
      p.state() = 1;
    }
    return;
  }
}

void Spinning(const Sequence& s) {
  Env& g = s.g;
  // The quotient of a draw from 0 to 9 adds at most 1 to the base speed: at cycle 0 the divisor is
  // 6 and draws 6 to 9 add 1, at cycle 1 only 9 does, and at cycle 2 the divisor of 12 leaves 0.
  const u32 divisor = 3 * static_cast<u32>(s.Cycle()) + 6;
  const u32 q = cpu::Divide<u32>(g.ctx, g.mem, u64{NextRandom(g) % 10}, divisor,
                                 sym::game::StageControllerRunSequence.address)
                    .quotient;
  f32 spin = static_cast<f32>(Precise(g, static_cast<f64>(q) + f64{g[kStageSpinBase]}));
  s.c.frame_factor() = FrameFactor(g);
  spin = static_cast<f32>(Precise(g, f64{spin} * f64{f32{s.c.frame_factor()}}));
  RotateAboutUp(g, s.self, s.V(2), spin);
  // During this state spin sums the turn made so far, which the exit tests below read.
  s.c.spin() = static_cast<f32>(Precise(g, f64{f32{s.c.spin()}} + f64{spin}));
  const u32 m2 = GetMatrix(g, s.self, s.V(2));
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, u32{s.c.table()}, s.V(2));
  // spin_target arms one search per animation pass: it is cleared here and set again when the flag
  // marks the end of the pass.
  if (extent > f64{f32{g[kStageSpinExtent]}} && s.c.spin_target() != 0) {
    s.c.spin_target() = 0;
    SpinSearch(s, m2);
  }
  if (!FlagSet(g, s.self, s.V(2))) return;
  s.c.spin_target() = 1;
  StopAnimation(g, s.self, s.V(2));
  if (s.Since(s.c.sequence_stamp()) < kSpinTime) return;
  // The spin ends either facing the actor after enough turning or, whatever the facing, once the
  // sum exceeds a full turn. Both are tested only at the end of a pass.
  const bool facing = m2 != 0 && f64{s.Cosine(s.diff, m2)} > f64{g[kStageFacing]} &&
                      s.c.spin() > f32{g[kStageSpinSum]};
  if (!facing && !(s.c.spin() > f32{g[kYawFullTurn]})) return;
  SetInWorld(g, s.self, s.V(2), 0);
  SetInWorld(g, s.self, s.V(0), 1);
  if (m2 != 0) g.Call(sym::game::HandleSetMatrix, u32{s.c.table()}, s.V(0), m2);
  s.c.sequence() = 4;
  SetClipValue(g, s.self, s.V(2), 2.0f);
  // From here on spin is no longer a sum but the signed step by which Turning rotates variant 0.
  s.c.spin() = 1.0f;
}

void Turning(const Sequence& s) {
  Env& g = s.g;
  const u32 m0 = GetMatrix(g, s.self, s.V(0));
  if (m0 == 0) return;
  const f32 ax = g.Load<f32>(m0 + 32), az = g.Load<f32>(m0 + 40);
  const f32 dx = g.Load<f32>(s.diff), dz = g.Load<f32>(s.diff + 8);
  // The y component of direction cross facing tells the shorter way round. Facing +z with the
  // actor towards +x gives 0 * 0 - 1 * 1 = -1, so the step is made positive.
  const f32 cy = dz * ax - az * dx;
  const f32 zero = s.Zero();
  if (cy > zero) {
    if (s.c.spin() > zero) s.c.spin() = -f32{s.c.spin()};
  } else if (s.c.spin() < zero) {
    s.c.spin() = -f32{s.c.spin()};
  }
  RotateAboutUp(g, s.self, s.V(0), s.c.spin());
  const f32 cosv = s.Cosine(s.diff, m0);
  if (f64{cosv} < f64{g[kStageTurnFacing]} && s.c.spin() < f32{g[kPatchWeight5]}) {
    // Scales the step by how far the cosine is below the margin. The other branch sets a positive
    // 1.6, and the next call's cross product gives it its sign again.
    s.c.spin() = (f32{g[kGridPitchMargin]} - cosv) * f32{s.c.spin()};
  } else {
    s.c.spin() = 1.6f;
  }
  if (!(f64{cosv} > f64{g[kStageFacing]})) return;
  const u32 phase = s.c.marker_phase();
  if (s.Cycle() >= 2 && phase != 4 && phase != 2) {
    // The rotating group is still occupied, so this state is kept and the hand-over is tried again
    // on the next call.
    if (s.c.group_state() != 0) return;
    s.SignStep(1.5f);
    s.c.sequence() = 5;
    s.c.group_state() = 2;
    s.c.sequence_stamp() = s.Now();
  } else {
    s.c.sequence() = 0;
  }
}

void Holding(const Sequence& s) {
  s.Face(s.V(0));
  const u32 since = s.Since(s.c.sequence_stamp());
  // Releases the group after 2000 ms, while the faster step of 1.5 stays in force until the state
  // ends after 10000 ms and puts back 0.5.
  if (since > 2000 && s.c.group_state() == 2) s.c.group_state() = 0;
  if (since > 10000) {
    s.SignStep(0.5f);
    s.c.sequence() = 0;
  }
}

// A camera cut around the focus record; the flags and words around it are the caller's.
void Cut(const Sequence& s, const f32 point[3], u32 w16, u32 w20, f32 w24, f32 w28) {
  Env& g = s.g;
  ViewRequest request;
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) {
    request.point[k] = point[k];
    request.centre[k] = focus.position()[k];
  }
  request.shot_words[0] = w16;
  request.shot_words[1] = w20;
  request.shot_words[2] = std::bit_cast<u32>(w24);
  request.shot_words[3] = std::bit_cast<u32>(w28);
  // The two image constants are read for their values, as the half sizes of a box around the
  // focus. A half width of 30 puts the edge at x = 130 for a focus at 100.
  request.half_xz = g[kCameraFrameDeltaCap];
  request.half_y = g[kSplitBucketNumerator];
  RequestView(g, s.camera, request);
}

void Closing(const Sequence& s) {
  Env& g = s.g;
  for (u32 i = 0; i < 3; ++i) SetInWorld(g, s.self, s.V(i), 0);
  SetInWorld(g, s.self, s.V(3), 1);
  StopAnimation(g, s.self, s.V(3));
  const f64 k = g[kCameraShakeAtCentre];
  // The point lies from home towards the actor, at a fixed fraction of the distance, and is then
  // raised or lowered by a constant in y.
  for (u32 i = 0; i < 3; ++i) {
    const f32 product = static_cast<f32>(Precise(g, f64{g.Load<f32>(s.diff + 4 * i)} * k));
    g.Store<f32>(s.scratch + 4 * i,
                 static_cast<f32>(Precise(g, f64{f32{s.c.home()[i]}} + f64{product})));
  }
  g.Store<f32>(s.scratch + 4, static_cast<f32>(Precise(g, f64{g.Load<f32>(s.scratch + 4)} +
                                                              f64{f32{g[kPatchFactorThree]}})));
  SetTransform(g, s.self, s.c.node_a(), s.scratch);
  g.Call(sym::game::SimBodyClearThunk, u32{s.c.node_a()});
  g.Call(sym::game::SimBodyClearIfRunningThunk, u32{s.c.node_a()}, 1u);
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    const StagePiece p = PieceOf(g, s.self, j);
    // Pieces waiting or in flight are withdrawn first; their state of 0 then keeps them out of the
    // area B test below.
    if (p.state() == 1 || p.state() == 2) {
      SetInWorld(g, s.self, p.handle(), 0);
      p.state() = 0;
    }
    if (p.area() == AreaB(s) && p.state() != 0) p.state() = 4;
  }
  s.c.stage_stamp() = s.Now();
  // The flag allows one cut per cycle and is cleared again at the cycle end. Without a camera it
  // stays 0 and the sequence still goes on.
  if (s.camera != 0 && g[kStageFirstCut] == 0) {
    const u32 w16 = std::bit_cast<u32>(f32{s.ReadFrame().yaw()});
    const u32 w20 = std::bit_cast<u32>(f32{s.ReadFrame().pitch()});
    const f32 point[3] = {305.0f, -5.0f, -525.0f};
    Cut(s, point, w16, w20, 110.0f, 60.0f);
    const ActorRecord focus = g[CurrentActor(g)];
    // Takes the marker only if it is free, and the cycle end clears it only if it still holds this
    // value, so another holder's mark survives.
    if (focus.marker() == 0) focus.marker() = static_cast<s32>(kHeldByCamera);
    g[kStageFirstCut] = 1;
  }
  s.c.sequence() = 8;
}

void CycleEnd(const Sequence& s) {
  Env& g = s.g;
  s.Face(s.V(3));
  if (s.Since(s.c.stage_stamp()) <= kCycleEndTime) return;
  s.c.cycle() = s.Cycle() + 1;
  // Read back after the increment, so the tests below see the new cycle: 1 and 2 return to play, 3
  // ends the level with the camera and marker still held.
  const s32 c = s.Cycle();
  if (c <= 2) {
    const CameraFrame f = s.ReadFrame();
    const f32 pitch = GuestDifference(g, g[kSplitBucketNumerator], f.pitch());
    const f32 distance = GuestDifference(g, g[kStageCycleEndDistance], f.distance());
    g.Call(sym::game::ApplyFlagGroupA, s.camera, 0.0f, pitch, distance, 40.0f);
    g.Call(sym::game::CameraSetMode1, s.camera);
    g[kStageFirstCut] = 0;
    const ActorRecord focus = g[CurrentActor(g)];
    if (focus.marker() == static_cast<s32>(kHeldByCamera)) focus.marker() = 0;
  }
  s.c.marker_phase() = 6;
  g.Call(sym::game::StopAllRumble);
  LiftOf(g, s.self, 2).state() = 3;
  if (c > 1) LiftOf(g, s.self, 1).state() = 3;
  Cue(g, kCueCycleEnd);
  if (c < 3) {
    SetInWorld(g, s.self, s.V(3), 0);
    SetInWorld(g, s.self, s.V(1), 1);
    StopAnimation(g, s.self, s.V(1));
    s.c.sequence() = 6;
    g.Call(sym::game::SimBodyRestartThunk, u32{s.c.node_a()});
    // Picks the part value by the new cycle and applies it to every variant's model, hidden ones
    // too, so that a later swap shows the same parts.
    const u32 part =
        g.Load<u32>(s.self.address + StageController::kPartValueBase + 4 * static_cast<u32>(c));
    for (u32 i = 0; i < StageController::kVariants; ++i) {
      const u32 model = g.Call(sym::game::HandleGetModel, u32{s.c.table()}, s.V(i));
      g.Call(sym::game::ModelTreeForAllParts, g[CurrentWorldRoot(g)].model_trees().Get().address,
             model, part);
    }
    return;
  }
  SetInWorld(g, s.self, s.V(3), 0);
  SetInWorld(g, s.self, s.V(4), 1);
  StopAnimation(g, s.self, s.V(4));
  s.c.sequence() = 9;
  g.Call(sym::game::SimBodyClearThunk, u32{s.c.node_b()});
  s.Face(s.V(4));
  s.c.stage() = 5;
  s.c.sequence_stamp() = s.Now();
  g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 1u);
  Cue(g, kCueLevelEnd);
  AudioState(g, 25);
}

void LevelEnd(const Sequence& s) {
  Env& g = s.g;
  s.Face(s.V(4));
  const u32 since = s.Since(s.c.sequence_stamp());
  if (since < kLevelEndLowering) {
    // Lowers home itself by a fixed amount per call, so later directions and placements measured
    // from home follow it down.
    s.c.home()[1] = static_cast<f32>(Precise(g, f64{f32{s.c.home()[1]}} - f64{g[kStageLowerRate]}));
  }
  const u32 home = s.self.address + StageController::kHome;
  SetTransform(g, s.self, s.c.node_a(), home);
  if (since <= kLevelEndPlacing) SetTransform(g, s.self, s.c.node_a(), home);
  if (since < kLevelEndCut || s.Cycle() > kLastCutCycle) return;
  if (s.camera != 0) {
    const ActorRecord focus = g[CurrentActor(g)];
    const f32 point[3] = {focus.position()[0], focus.position()[1], focus.position()[2]};
    const u32 w16 = std::bit_cast<u32>(f32{s.ReadFrame().yaw()});
    Cut(s, point, w16, std::bit_cast<u32>(60.0f), 90.0f, 60.0f);
    g[kStageSecondCut] = 1;
  }
  // Runs with or without a camera, as does the latch below; only the cut and its flag depend on
  // one.
  g.Call(sym::game::ApplyObjectAction, CurrentActor(g).address, 17u);
  g[CurrentActor(g)].flags() = g[CurrentActor(g)].flags() | 1u;
  s.c.cycle() = kLevelFinished;
}

void EndWatch(const Sequence& s) {
  s.Face(s.V(4));
  if (FlagSet(s.g, s.self, s.V(1))) StopAnimation(s.g, s.self, s.V(1));
}

// Waits for variant 0's flag, then passes to the watching state with variant 1 shown.
void EndSwap(const Sequence& s) {
  if (!FlagSet(s.g, s.self, s.V(0))) return;
  s.Swap(s.V(0), s.V(1));
  s.c.sequence() = 10;
}

void EndBack(const Sequence& s) {
  if (s.g.Call(sym::game::HandleCompareValue, u32{s.c.table()}, s.V(1), kEndBackValue) == 0) return;
  s.Swap(s.V(1), s.V(0));
  s.c.sequence() = 0;
}

}  // namespace

void StageControllerRunSequence(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  GuestFrame locals(g, self.address, 12 + 12 + CameraFrame::kSize);
  const Sequence s{g,
                   self,
                   c,
                   locals.Local(16, 12),
                   locals.Local(28, 12),
                   locals.Local(28 + CameraFrame::kSize, CameraFrame::kSize),
                   CurrentCameraControllerUnchecked(g).address};
  const ActorRecord focus = g[CurrentActor(g)];
  // Must be filled before the dispatch, since the handlers read this direction and don't compute
  // it.
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(s.diff + 4 * k, focus.position()[k] - c.home()[k]);
  const u32 state = c.sequence();
  // Guards the jump table lookup: a state of 13 or more would index past its entries.
  if (state >= kSequenceCount) return;
  switch (JumpTableCase(g, kStageSequenceTable, state, kSequenceBlocks)) {
    case kIdle:
      Idle(s);
      break;
    case kBackA:
    case kBackB:
      Back(s);
      break;
    case kDropping:
      Dropping(s);
      break;
    case kSpinning:
      Spinning(s);
      break;
    case kTurning:
      Turning(s);
      break;
    case kHolding:
      Holding(s);
      break;
    case kClosing:
      Closing(s);
      break;
    case kCycleEnd:
      CycleEnd(s);
      break;
    case kLevelEnd:
      LevelEnd(s);
      break;
    case kEndWatch:
      EndWatch(s);
      break;
    case kEndSwap:
      EndSwap(s);
      break;
    case kEndBack:
      EndBack(s);
      break;
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::StageControllerRunSequence)};

}  // namespace
}  // namespace qv::game
