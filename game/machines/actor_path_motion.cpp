// The motion record's steps over the quad points of the world's children: walking on a path
// point along its best free direction, free motion until the actor lands, the move that a
// blocked edge stops, the steering along the free directions and the stop on a point that
// is not a path.

#include <array>
#include <utility>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor_motion.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// The point searches give this as the index when they find nothing, and an element holds it in
// place of a neighbour it does not have.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPointTable = 1;
constexpr u32 kPathFlag = 1;
constexpr u32 kWalking = 1;
constexpr u32 kFreeMotion = 2;
constexpr u32 kStandAction = 0;
constexpr u32 kPointSet = 1;
constexpr u32 kEdges = ChildKey::kCorners;
// One past the last edge, returned by the steering when all four are blocked. As an index into the
// block it falls on the first corner, which follows the four directions.
constexpr u32 kNoFreeEdge = 4;
constexpr f32 kBendFraction = 0.1f;
// The direction-and-corner block: the four directions, then the four corners.
constexpr u32 kBlockBytes = 2 * kEdges * Vec3::kSize;
constexpr u32 kBlockCorners = kEdges * Vec3::kSize;

u32 Velocity(const Env& g, Guest<ActorMotion> self) {
  return g[self].velocity().Address();
}

u32 Component(Guest<ActorMotion> self) {
  return self.address + ActorMotion::kComponent;
}

u32 Position(const ActorRecord& a) {
  return a.position().Address();
}

// The frame time in the steps' unit, rounded to single as the game stores it.
Real FrameStep(const Env& g, Guest<ActorMotion> self) {
  // The time passes through a double, which holds each u32 exactly. In the tests 16 makes one unit
  // and 32 makes two.
  const Real ms(g.ctx, static_cast<f64>(u32{g[self].frame_time()}));
  return Load(g, (ms / Real(g.ctx, g[kPairTimeFactor])).Single());
}

// The actor's child and its point as the level has them; element 0 when the child, its
// attribute record or the point is missing.
struct CurrentPoint {
  u32 node = 0;
  u32 element = 0;
};

// The actor's id and spot are read at the call, so a caller must ask again after changing them. An
// element other than 0 implies the node and its attribute record, which IsPath reads without a
// test.
CurrentPoint FindCurrentPoint(Env& g, const ActorRecord& a) {
  CurrentPoint p;
  p.node = FindChildById(g, a.id());
  if (p.node != 0) p.element = ChildPointElement(g, p.node, a.spot());
  return p;
}

bool IsPath(const Env& g, u32 node) {
  const u32 attr = g[Guest<ChildListNode>{node}].motion();
  const ChildMotion m = g[Guest<ChildMotion>{attr}];
  // The word is compared as a whole, not tested for a bit: a value of 2 or 3 is no path.
  return m.type() == kPointTable && m.word() == kPathFlag;
}

// The element's four directions and four corners as the child places them.
void BuildBlock(Env& g, u32 node, u32 element, u32 block) {
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  const ChildKey e = g[Guest<ChildKey>{element}];
  // Without a target the stored vectors are used as they are. Otherwise the directions go through
  // the matrix as vectors, which leaves out its translation, and the corners as points, which
  // takes it in.
  if (c.target() == kNoTarget) {
    CopyGuest(g, block, e.directions(), kBlockCorners);
    CopyGuest(g, block + kBlockCorners, e.corners(), kBlockCorners);
    return;
  }
  g.Call(sym::game::Vec3TransformVectors, block, e.directions(), kEdges, c.matrix());
  g.Call(sym::game::Vec3TransformPoints, block + kBlockCorners, e.corners(), kEdges, c.matrix());
}

void CopyMatrix(Env& g, u32 to, u32 from) {
  CopyGuest(g, to, from, Matrix::kSize);
  g.Call(sym::game::MatrixMarkChanged, to);
}

// The previous and the target copies of the actor's matrix take it again.
void CopyActorMatrices(Env& g, const ActorRecord& a) {
  CopyMatrix(g, a.matrix_a().Address(), a.transform().Address());
  CopyMatrix(g, a.matrix_b().Address(), a.transform().Address());
}

void Land(Env& g, Guest<ActorMotion> self, const ActorRecord& a) {
  const ActorMotion m = g[self];
  const f64 h = Load(g, m.height()).value();
  // Both bounds are excluded, and a height that is not a number fails the comparison, so neither
  // lands. The caller must store the fresh height before calling. Only the vertical velocity is
  // cleared, so the actor walks on at its flat speed.
  if (!(h < g[kHitSpeedStep] && h > g[kQuadHeightThreshold]) || m.mode() != kFreeMotion) return;
  m.mode() = kWalking;
  m.velocity()[1] = 0.0f;
  g.Call(sym::game::ComponentRefSetPosition, Component(self), Position(a), 1u);
  g.Call(sym::game::AudioCommandScript, 0u);
}

bool EdgeCrossed(Env& g, u32 element, u32 from, u32 to) {
  const ChildKey e = g[Guest<ChildKey>{element}];
  for (u32 k = 0; k < kEdges; ++k) {
    if (e.edge_blocked()[k] == 0) continue;
    const u32 a = e.corners() + Vec3::kSize * k;
    // Edge k runs from corner k to the next one; edge 3 closes back to corner 0.
    const u32 b = e.corners() + Vec3::kSize * ((k + 1) % kEdges);
    if (g.Call(sym::game::SegmentsCrossFlat, a, b, from, to) == 1) return true;
  }
  return false;
}

// The number of points of the actor's child; 0 when the level has no such child or table.
u32 CurrentPointCount(Env& g) {
  const u32 node = FindChildById(g, g[MotionActor(g)].id());
  if (node == 0) return 0;
  const u32 attr = g[Guest<ChildListNode>{node}].motion();
  return attr == 0 ? 0 : u32{g[Guest<ChildMotion>{attr}].count()};
}

}  // namespace

// The order matters: settle which point carries the actor, stop if it is no path, steer, move
// along the slope, then drop onto the plane. Steering comes before the step is computed, so a bent
// velocity already counts in this call.
void ActorMotionMode1Step(Env& g, Guest<ActorMotion> self) {
  const ActorRecord a = g[MotionActor(g)];
  const ActorMotion m = g[self];
  const u32 p = Position(a);
  constexpr u32 kLocals = kBlockBytes + 2 * Vec3::kSize + 8;
  GuestFrame frame(g, self.address, kLocals);
  const u32 block = frame.Local(kLocals + 4, kBlockBytes);
  const u32 flat = frame.Local(2 * Vec3::kSize + 12, Vec3::kSize);
  const u32 step = frame.Local(Vec3::kSize + 12, Vec3::kSize);
  const u32 out_id = frame.Local(12, 4);
  const u32 out_index = frame.Local(8, 4);
  if (g.Call(sym::game::ActorOnCurrentQuad, self.address, u32{a.id()}, u32{a.spot()}, p) == 0) {
    g.Call(sym::game::FindChildPointInRange, self.address, p, out_id, out_index);
    if (g.Load<u32>(out_index) == kNone) {
      const f32 d = g.Call(sym::game::ChildPointDistance, p, u32{a.id()}, u32{a.spot()});
      // Off every point but still near its last one, the actor goes on walking on that one. Beyond
      // the limit it changes to free motion with its velocity kept, and does not move in this
      // call.
      if (d > g[kWaveRiseDivisor]) {
        m.mode() = kFreeMotion;
        g.Call(sym::game::ComponentRefRelease, Component(self));
        g.Call(sym::game::AudioCommandScript, 1u);
        return;
      }
    } else {
      a.id() = g.Load<u32>(out_id);
      a.spot() = g.Load<u32>(out_index);
    }
  }
  const CurrentPoint here = FindCurrentPoint(g, a);
  if (here.element == 0 || !IsPath(g, here.node)) {
    ActorMotionStopOnPoint(g, self, here.node);
    g.Call(sym::game::ComponentRefRelease, Component(self));
    return;
  }
  BuildBlock(g, here.node, here.element, block);
  const u32 k = ActorMotionSteerOnQuad(g, self, here.element, block);
  const Vec3Value dir = LoadVec3(g, Guest<Vec3>{block + Vec3::kSize * k});
  StoreVec3(g, Guest<Vec3>{flat}, {dir.x, Load(g, 0.0f), dir.z});
  // The rise for one unit of flat travel: a direction of (0, 1, 1) gives 1 / 1 = 1.
  const Real slope = dir.y / Load(g, g.Call(sym::game::Vec3Length, flat));
  const Real dt = FrameStep(g, self);
  const Vec3 s = g[Guest<Vec3>{step}];
  s.x() = (Load(g, m.velocity()[0]) * dt).Single();
  // The height must be 0 until the length below is taken, so that only flat travel is multiplied
  // by the slope.
  s.y() = 0.0f;
  s.z() = (Load(g, m.velocity()[2]) * dt).Single();
  s.y() = (slope * Load(g, g.Call(sym::game::Vec3Length, step))).Single();
  ActorMoveWithinQuads(g, self, step, here.element);
  g.Call(sym::game::OrientActorMatrixFromVectors, self.address, step,
         g[Guest<ChildKey>{here.element}].normal(), 0u);
  // Measured after the move, this takes out what the slope left over: a height of 3 + 1 with 0.25
  // to the plane ends at 3.75. The component follows later because it is placed at the corrected
  // position.
  const Real lift = Load(g, g.Call(sym::game::ActorHeightAboveQuad, self.address));
  a.position()[1] = (Load(g, a.position()[1]) - lift).Single();
  g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
  g.Call(sym::game::ComponentRefBodyToPoint, Component(self), p);
  CopyActorMatrices(g, a);
}

void ActorMotionMode2Step(Env& g, Guest<ActorMotion> self) {
  const ActorRecord a = g[MotionActor(g)];
  const ActorMotion m = g[self];
  const u32 p = Position(a);
  constexpr u32 kLocals = kBlockBytes + Vec3::kSize + 8;
  GuestFrame frame(g, self.address, kLocals);
  const u32 block = frame.Local(kLocals + 4, kBlockBytes);
  const u32 step = frame.Local(Vec3::kSize + 12, Vec3::kSize);
  const u32 out_id = frame.Local(12, 4);
  const u32 out_index = frame.Local(8, 4);
  const Real dt = FrameStep(g, self);
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(step + 4 * i, (Load(g, m.velocity()[i]) * dt).Single());
  const CurrentPoint here = FindCurrentPoint(g, a);
  if (here.element != 0) {
    BuildBlock(g, here.node, here.element, block);
    // The step was computed before this call, so a bend changes the facing now but the travel only
    // in the next step. The returned edge is not needed, as free motion follows no direction of
    // the quad.
    ActorMotionSteerOnQuad(g, self, here.element, block);
    ActorMoveWithinQuads(g, self, step, here.element);
  }
  g.Call(sym::game::OrientActorToVelocity, self.address, Velocity(g, self), 0u);
  if (g.Call(sym::game::ActorOnCurrentQuad, self.address, u32{a.id()}, u32{a.spot()}, p) == 1) {
    m.height() = g.Call(sym::game::ActorHeightAboveQuad, self.address);
    Land(g, self, a);
  } else {
    g.Call(sym::game::FindBestChildPointUnder, self.address, p, out_id, out_index);
    if (g.Load<u32>(out_index) == kNone) {
      const f32 d = g.Call(sym::game::ChildPointDistance, p, u32{a.id()}, u32{a.spot()});
      // The walking step leaves the ground only above this same limit. At exactly the limit
      // neither test holds: a walk goes on, and so does free motion.
      if (d < g[kWaveRiseDivisor]) {
        m.height() = g.Call(sym::game::ActorHeightAboveQuad, self.address);
        Land(g, self, a);
      }
    } else {
      a.id() = g.Load<u32>(out_id);
      a.spot() = g.Load<u32>(out_index);
      // Taking over a path point does not land the actor; that is left to a later step. A stop has
      // already set and copied the matrices, so the step ends here.
      if (ActorMotionStopOnPoint(g, self, 0) == 1) return;
    }
  }
  g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
  CopyActorMatrices(g, a);
}

// The step is taken whole or not at all, with no sliding along an edge. The goal is built in a
// local, so the position stays untouched until the last edge test has passed.
void ActorMoveWithinQuads(Env& g, Guest<ActorMotion> self, u32 step, u32 element) {
  const f32 zero = g[kFloatZero];
  const Vec3 d = g[Guest<Vec3>{step}];
  if (element == 0 || (d.x() == zero && d.y() == zero && d.z() == zero)) return;
  const ActorRecord a = g[MotionActor(g)];
  const u32 p = Position(a);
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 q = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  StoreVec3(g, Guest<Vec3>{q}, LoadVec3(g, Guest<Vec3>{p}) + LoadVec3(g, Guest<Vec3>{step}));
  if (EdgeCrossed(g, element, p, q)) return;
  const ChildKey e = g[Guest<ChildKey>{element}];
  const u32 own = e.own_index();
  const u32 count = CurrentPointCount(g);
  // Elements lie in one array, so going back own_index elements gives element 0, and neighbour 2
  // is then two element sizes on. This holds only while both indices are below the count, which
  // the loop checks before it uses the address.
  const u32 array = element - ChildKey::kSize * own;
  for (u32 n = 0; n < kEdges; ++n) {
    const u32 index = e.neighbours()[n];
    if (index == kNone || own >= count || index >= count) continue;
    if (EdgeCrossed(g, array + ChildKey::kSize * index, p, q)) return;
  }
  CopyGuest(g, p, q, Vec3::kSize);
}

u32 ActorMotionSteerOnQuad(Env& g, Guest<ActorMotion> self, u32 element, u32 block) {
  const ChildKey e = g[Guest<ChildKey>{element}];
  const u32 velocity = Velocity(g, self);
  const auto direction = [block](u32 k) { return block + Vec3::kSize * k; };
  std::array<std::pair<f64, u32>, kEdges> sorted;
  for (u32 k = 0; k < kEdges; ++k) {
    sorted[k] = {g.Call(sym::game::ComputeMotionVectorsE, velocity, direction(k)), k};
  }
  for (u32 i = 0; i + 1 < kEdges; ++i) {
    for (u32 j = i + 1; j < kEdges; ++j) {
      // Sorts by falling cosine. The strict comparison does not swap equals: cosines of 1, 0, -1,
      // 0 give the order 0, 1, 3, 2.
      if (sorted[j].first > sorted[i].first) std::swap(sorted[i], sorted[j]);
    }
  }
  u32 free = kNoFreeEdge;
  for (const auto& [cosine, k] : sorted) {
    if (e.edge_blocked()[k] == 0) {
      free = k;
      break;
    }
  }
  for (const auto& [cosine, k] : sorted) {
    if (e.edge_blocked()[k] == 0) continue;
    // The cosine is computed again because each blend in this loop writes the velocity, and the
    // next blocked edge must be judged against the result.
    if (g.Call(sym::game::ComputeMotionVectorsE, velocity, direction(k)) > g[kRetreatStep]) {
      g.Call(sym::game::BlendDirectionFlat, velocity, direction(free), velocity, kBendFraction);
    }
  }
  const u32 p = Position(g[MotionActor(g)]);
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 away = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  for (u32 l = 0; l < kEdges; ++l) {
    if (e.edge_blocked()[l] == 0) continue;
    const u32 from = block + kBlockCorners + Vec3::kSize * l;
    const u32 to = block + kBlockCorners + Vec3::kSize * ((l + 1) % kEdges);
    // This pass looks at the position and not the heading, so a velocity parallel to a near
    // blocked side is bent away from it as well.
    if (g.Call(sym::game::PointLineDistanceFlat, from, to, p) < g[kStageLandHeight]) {
      const Vec3Value dir = LoadVec3(g, Guest<Vec3>{direction(l)});
      StoreVec3(g, Guest<Vec3>{away}, {-dir.x, Load(g, 0.0f), -dir.z});
      g.Call(sym::game::BlendDirectionFlat, velocity, away, velocity, kBendFraction);
    }
  }
  return free;
}

u8 ActorMotionStopOnPoint(Env& g, Guest<ActorMotion> self, u32 node) {
  const ActorRecord a = g[MotionActor(g)];
  if (node == 0) node = FindChildById(g, a.id());
  // The element test has to come before IsPath, which reads the attribute record without checking
  // that there is one.
  if (node != 0 && ChildPointElement(g, node, a.spot()) != 0 && IsPath(g, node)) return 0;
  const ActorMotion m = g[self];
  m.velocity()[2] = 0.0f;
  m.velocity()[1] = 0.0f;
  m.velocity()[0] = 0.0f;
  m.mode() = 0;
  m.height() = 0.0f;
  ActorMotionApplyAction(g, self, kStandAction);
  a.flags() = a.flags() | kPointSet;
  g.Call(sym::game::AudioCommandScript, 1u);
  const u32 matrix = a.transform().Address();
  g.Call(sym::game::GetActorFacingMatrix, self.address, matrix, 0u);
  // The facing matrix now in the transform supplies its own forward and up rows as input. The
  // copies come after this call, so that both take the final matrix.
  g.Call(sym::game::OrientActorMatrixFromVectors, self.address, matrix + Matrix::kAt,
         matrix + Matrix::kUp, 1u);
  CopyActorMatrices(g, a);
  g.Call(sym::game::ComponentRefRelease, Component(self));
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionMode1Step),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionMode2Step),
    QV_SYMBOL_ROW(Thiscall, game::ActorMoveWithinQuads),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionSteerOnQuad),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionStopOnPoint),
};

}  // namespace
}  // namespace qv::game
