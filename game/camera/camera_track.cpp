/*
 * Each frame the current actor's vectors are copied into the controller, a goal point starts at
 * the actor's position, the level may move it, and look_goal takes it or eases toward it.
 * CameraTrackStep sets that order; LevelCaseStep picks the level's rule, Inner handles the
 * stage-driven ones, and Goal holds the moves they share. The goal and its direction live in one
 * block of guest stack, so the helpers work on the same two vectors. A jump table word without a
 * known label ends the step with look_goal unwritten.
 */
#include "game/camera/camera_track.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "game/camera/camera_state.h"
#include "game/camera/zone_geometry.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/angle_slot_record.h"
#include "game/records/group_controller.h"
#include "game/records/stage_controller.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// The level cases, by the labels of the level table in the routine's order.
enum LevelCase : u32 {
  kLookAhead,
  kLookAheadOnSelection,
  kStateA,
  kStateB,
  kStateC,
  kFlaggedObject,
  kGatedObject,
  kFreeObject,
  kNoLevelCase,
};
// A label's index here is the LevelCase it stands for, so both must keep one order: 0x6C00F at
// index 4 is kStateC.
constexpr std::array<u32, 9> kLevelLabels = {0x6BC88, 0x6BD03, 0x6BD88, 0x6BF14, 0x6C00F,
                                             0x6C111, 0x6C26C, 0x6C3D7, 0x6C52B};
// The inner cases of the group controller's stage (A) and the stage controller's (B).
enum InnerCase : u32 { kToQx, kPullToQ, kInnerNone, kToQ, kOffsetFromQ };
constexpr std::array<u32, 6> kInnerLabelsA = {0x6BDD7, 0x6BDEE, 0x6BF0F, 0x6C00A, 0x6BF63, 0x6BF7A};
// Paired by index with kInnerLabelsA: 0x6BF63 at index 4 gives kToQ.
constexpr std::array<InnerCase, 6> kInnerCasesA = {kToQx,      kPullToQ, kInnerNone,
                                                   kInnerNone, kToQ,     kOffsetFromQ};
constexpr std::array<u32, 3> kInnerLabelsB = {0x6BF63, 0x6BF7A, 0x6C00A};
constexpr std::array<InnerCase, 3> kInnerCasesB = {kToQ, kOffsetFromQ, kInnerNone};

constexpr u32 kFirstCaseLevel = 5;
constexpr u32 kLastCaseLevel = 29;
constexpr u32 kLookAheadSelection = 3;
constexpr u32 kFirstInnerState = 2;
constexpr u32 kLastInnerState = 6;
constexpr u32 kFlaggedKind = 13;
// kToQx reads this x directly but takes y and z from its q argument, so that case belongs with
// kQa.
constexpr f32 kQaX = -427.0f;
constexpr std::array<f32, 3> kQa = {kQaX, 267.0f, -1175.0f};
constexpr std::array<f32, 3> kQb = {305.0f, -5.0f, -525.0f};
constexpr std::array<f32, 3> kQc = {27.0f, -5.0f, -1454.0f};
constexpr u32 kGatedOff = 99;
constexpr u32 kGatedWaiting = 5;

template <class To, class From>
void Copy3(To to, From from) {
  for (u32 i = 0; i < 3; ++i) to[i] = f32{from[i]};
}

template <class From>
Vec3Value Values(const Env& g, From from) {
  return {Load(g, from[0]), Load(g, from[1]), Load(g, from[2])};
}

template <class To>
void Store3(To to, const Vec3Value& v) {
  to[0] = v.x.Single();
  to[1] = v.y.Single();
  to[2] = v.z.Single();
}

Vec3Value Fixed(const Env& g, const std::array<f32, 3>& q) {
  return {Load(g, q[0]), Load(g, q[1]), Load(g, q[2])};
}

// The goal, its direction and the frame buffer, locals of the routine.
struct Goal {
  Env& g;
  Guest<CameraController> self;
  Guest<Vec3> p;
  // Overwritten by each move, so Advance must follow the call that set the direction it needs.
  Guest<Vec3> dir;

  f32 Distance(const Vec3Value& x) const {
    const Vec3 q = g[p];
    return ControllerPointDistance(g, self, x.x.Single(), x.y.Single(), x.z.Single(), q.x(), q.y(),
                                   q.z());
  }
  // The step length toward x, with the direction toward it in dir.
  Real PullLength(const Vec3Value& x) const {
    UnitDirection(g, dir, LoadVec3(g, p), x);
    // The length is proportional to the distance, so pulls shrink as p nears x.
    return Load(g, Distance(x)) / Load(g, g[kGridPitchMargin]);
  }
  void Advance(Real length) const { StoreVec3(g, p, LoadVec3(g, p) + LoadVec3(g, dir) * length); }
  // The value at cap limits the move: with a cap of 10, a length of 12 becomes 10 and one of 3
  // stays 3.
  void Pull(const Vec3Value& x, Guest<f32> cap) const {
    const Real s = PullLength(x);
    Advance(s.value() > g[cap] ? Load(g, g[cap]) : s);
  }
  // To the point at distance r from q on the line toward the tracked object.
  void OffsetFrom(const Vec3Value& q, Guest<f32> r) const {
    // The direction runs from q to p, the reverse of a pull, so p keeps its side of q: with q at
    // zero, p at (9, 0, 0) and r of 2, p becomes (2, 0, 0).
    UnitDirection(g, dir, q, LoadVec3(g, p));
    StoreVec3(g, p, q + LoadVec3(g, dir) * Load(g, g[r]));
  }
  void LookAhead(const Vec3Value& direction) const {
    // Measured from zero, the vector is simply normalised, so its own length has no effect on how
    // far p moves.
    UnitDirection(g, dir, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)}, direction);
    Advance(Load(g, g[kPatchWeight10]));
  }
};

Vec3Value EmbeddedPoint(const Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}

// False when the inner table's word named no case and was called instead.
bool Inner(const Goal& goal, u32 table, u32 state, std::span<const u32> labels,
           std::span<const InnerCase> cases, const std::array<f32, 3>& q) {
  Env& g = goal.g;
  // A stage outside 2 to 6 is no failure: true lets the step go on with the goal unmoved. Stage 4
  // reads word 2 of the table.
  if (state < kFirstInnerState || state > kLastInnerState) return true;
  const u32 label = JumpTableCase(g, table, state - kFirstInnerState, labels);
  if (label == kJumpedAway) return false;
  // The label's index selects the case, so both spans need the same length and order.
  switch (cases[label]) {
    case kToQx:
      StoreVec3(g, goal.p, {Load(g, kQaX), Load(g, q[1]), Load(g, q[2])});
      break;
    case kPullToQ:
      goal.Pull(Fixed(g, q), kSplitBucketNumerator);
      break;
    case kInnerNone:
      break;
    case kToQ:
      StoreVec3(g, goal.p, Fixed(g, q));
      break;
    case kOffsetFromQ:
      goal.OffsetFrom(Fixed(g, q), kTrackFreePullCap);
      break;
  }
  return true;
}

// False when the level table's word named no case and was called instead.
bool LevelCaseStep(const Goal& goal, const CameraController& c) {
  Env& g = goal.g;
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  if (level < kFirstCaseLevel || level > kLastCaseLevel) return true;
  // The byte table lets several levels share a case: level 7 reads byte 2, and that byte picks the
  // word of the level table.
  const u8 index = g.Load<u8>(kTrackLevelBytes + (level - kFirstCaseLevel));
  const u32 label = JumpTableCase(g, kTrackLevelTable, index, kLevelLabels);
  const Vec3Value direction = Values(g, c.direction());
  switch (label) {
    case kLookAhead:
      goal.LookAhead(direction);
      break;
    case kLookAheadOnSelection:
      if (g.Call(sym::game::CameraGetSelectionWord) == kLookAheadSelection)
        goal.LookAhead(direction);
      break;
    case kStateA: {
      const u32 state = g[Guest<GroupController>{g.Load<u32>(kTrackStateObjectA)}].stage();
      return Inner(goal, kTrackInnerTableA, state, kInnerLabelsA, kInnerCasesA, kQa);
    }
    case kStateB: {
      const u32 state = g[Guest<StageController>{g.Load<u32>(kTrackStateObjectB)}].stage();
      return Inner(goal, kTrackInnerTableB, state, kInnerLabelsB, kInnerCasesB, kQb);
    }
    case kStateC: {
      const s32 state = g[Guest<AngleSlotRecord>{g.Load<u32>(kTrackStateObjectC)}].state();
      // States 2 and 3 ignore the actor and use kQc with a changed y; state 4 keeps the actor's
      // side of kQc; other states leave the goal.
      if (state == 2 || state == 3) {
        const f32 y = (Load(g, kQc[1]) - Load(g, g[kPatchWeight10])).Single();
        StoreVec3(g, goal.p, {Load(g, kQc[0]), Load(g, y), Load(g, kQc[2])});
      } else if (state == 4) {
        goal.OffsetFrom(Fixed(g, kQc), kBoxSoundTimeFactor);
      }
      break;
    }
    case kFlaggedObject: {
      const Guest<LevelRecord> object = CurrentLevelRecord(g);
      const u32 x = GetFlaggedEmbedded(g, object);
      const LevelRecord o = g[object];
      // The mode is asked only for a signalled record of kind 13, and here any nonzero mode will
      // do, while the next two cases need mode 1.
      if (static_cast<u32>(s32{o.stage()}) == kFlaggedKind && o.signalled() != 0 &&
          g.Call(sym::game::CameraGetMode, c.Address()) != 0 && x != 0) {
        goal.Pull(EmbeddedPoint(g, x), kPatchWeight25);
      }
      break;
    }
    case kGatedObject: {
      const u32 object = g.Load<u32>(kTrackGatedObject);
      const u32 x = GetStateGatedEmbedded(g, Guest<GatedObject>{object});
      if (x == 0 || g.Call(sym::game::CameraGetMode, c.Address()) != 1) break;
      const Real s = goal.PullLength(EmbeddedPoint(g, x));
      // Up to the cap the goal moves by the whole length. Beyond it the flag byte decides: 0 moves
      // it by the cap, any other value leaves it at the actor's position.
      if (!(s.value() > g[kSplitBucketNumerator])) {
        goal.Advance(s);
      } else if (g.Call(sym::game::GetFlagByte, object) == 0) {
        goal.Advance(Load(g, g[kSplitBucketNumerator]));
      }
      break;
    }
    case kFreeObject: {
      const u32 x = g.Call(sym::game::GetEmbeddedIfFree, g.Load<u32>(kTrackFreeObject));
      if (x != 0 && g.Call(sym::game::CameraGetMode, c.Address()) == 1) {
        goal.Pull(EmbeddedPoint(g, x), kTrackFreePullCap);
      }
      break;
    }
    case kNoLevelCase:
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

void CameraTrackStep(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  const ActorRecord t = g[CurrentActor(g)];
  // Each previous value is saved before its field is overwritten; in the other order both would
  // hold this frame's vector.
  Copy3(c.previous_tracked(), c.tracked());
  Copy3(c.tracked(), t.vector_a());
  Copy3(c.tracked_side(), t.at());
  Copy3(c.direction(), t.direction());
  Copy3(c.previous_test_point(), c.test_point());
  Copy3(c.test_point(), t.position());
  Copy3(c.previous_look_goal(), c.look_goal());
  // One block holds p, then dir, then the frame buffer, so it has to stay in scope until the step
  // ends.
  constexpr u32 kLocals = 2 * Vec3::kSize + CameraFrame::kSize;
  GuestFrame locals(g, self.address, kLocals);
  const Goal goal{g, self, Guest<Vec3>{locals.Local(kLocals + 4, kLocals)},
                  Guest<Vec3>{locals.Local(kLocals + 4, kLocals) + Vec3::kSize}};
  const u32 frame = locals.Local(kLocals + 4, kLocals) + 2 * Vec3::kSize;
  StoreVec3(g, goal.p, Values(g, t.position()));
  // Leaving here keeps arrived set, so the request is still there for the next step.
  if (!LevelCaseStep(goal, c)) return;
  // The flag makes look_goal jump to the goal once, without easing or fetching the frame.
  if (c.arrived() != 0) {
    Store3(c.look_goal(), LoadVec3(g, goal.p));
    c.arrived() = 0;
    return;
  }
  g.Call(sym::game::CameraGetFrame, self.address, frame);
  const Vec3Value a = LoadVec3(g, Guest<Vec3>{frame + CameraFrame::kLookAt});
  const f32 d = goal.Distance(a);
  // The test is strict, so a distance equal to the threshold still eases.
  if (d < g[kTrackSnapDistance]) {
    Store3(c.look_goal(), LoadVec3(g, goal.p));
    return;
  }
  UnitDirection(g, goal.dir, a, LoadVec3(g, goal.p));
  // Easing starts at the frame's look-at point, not the old look_goal: with a divisor of 4 and a
  // distance of 8, the result lies 2 from a.
  Store3(c.look_goal(), a + LoadVec3(g, goal.dir) * (Load(g, d) / Load(g, g[kSpotEaseDivisor])));
}

u32 GetStateGatedEmbedded(Env& g, Guest<GatedObject> self) {
  const GatedObject o = g[self];
  // State 99 withholds the point whatever the gate holds, and state 5 only while the gate is 0.
  // State 6 with gate 0 still gives the address.
  if (o.state() == kGatedOff || (o.state() == kGatedWaiting && o.gate() == 0)) return 0;
  return self.address + GatedObject::kEmbedded;
}

u32 GetFlaggedEmbedded(Env& g, Guest<LevelRecord> self) {
  return g[self].state() != 0 ? self.address + LevelRecord::kDisplayPosition : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraTrackStep),
    QV_SYMBOL_ROW(Thiscall, game::GetStateGatedEmbedded),
    QV_SYMBOL_ROW(Thiscall, game::GetFlaggedEmbedded),
};

}  // namespace
}  // namespace qv::game
