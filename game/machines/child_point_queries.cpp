/*
 * Answers questions about a child's points and a path's samples, and draws the child the actor
 * stands on. Children are looked up by id and their points are stored in the child's own space, so
 * the child's matrix has to be applied before they are compared with or drawn among world
 * positions. Vectors handed to engine calls are kept in guest frames, since those calls take guest
 * addresses.
 */
#include "game/machines/child_point_queries.h"

#include <cmath>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kNoObject = 0xFFFFFFFF;
constexpr u32 kNoChild = 0xFFFFFFFF;
// Start value for the best distance, above the range in which samples are expected to be accepted.
constexpr f32 kNoSampleYet = 1000000.0f;
constexpr u32 kWalkable = 1;
constexpr u32 kEdges = 4;
constexpr u32 kRed = 0xFF0000FF;    // the bytes 255, 0, 0, 255
constexpr u32 kGreen = 0xFF00FF00;  // the bytes 0, 255, 0, 255

}  // namespace

// Measures from a world position to a point of a child. Each failure has its own stored float: one
// for an unknown id, one for a child without a motion record and one for a missing point, so the
// result is not always a distance.
f32 ChildPointDistance(Env& g, u32 point, u32 id, u32 index) {
  const u32 node = FindChildById(g, id);
  if (node == 0) return g[kStateFloatNoRecord];
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion() == 0) return g[kStateFloatNotOne];
  // The level's warps and button steps can leave an index past the table.
  const u32 element = ChildPointElement(g, node, index);
  if (element == 0) return g[kStateFloatNoLink];
  constexpr u32 kLocals = 2 * Vec3::kSize;
  GuestFrame frame(g, 0, kLocals);
  const u32 placed = frame.Local(kLocals + 4, Vec3::kSize);
  const u32 offset = placed + Vec3::kSize;
  u32 q = g[Guest<ChildKey>{element}].point();
  // Without a target the stored point is used as it is. Otherwise it is transformed into a local
  // and q is redirected there, which leaves the child's record unchanged.
  if (c.target() != kNoObject) {
    g.Call(sym::game::Vec3TransformPoints, placed, q, 1u, c.matrix());
    q = placed;
  }
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{point});
  const Vec3Value w = LoadVec3(g, Guest<Vec3>{q});
  StoreVec3(g, Guest<Vec3>{offset}, {p.x - w.x, p.y - w.y, p.z - w.z});
  return g.Call(sym::game::Vec3Length, offset);
}

// Walks along a path entry in fixed steps and keeps the closest sample within reach. Returns 1 if
// there was one; otherwise it returns 0 and leaves out_t and out_point untouched.
u32 NearestPathSample(Env& g, Guest<ActorRecord> self, u32 entry, f32 x, f32 y, f32 z, u32 out_t,
                      u32 out_point) {
  const u32 paths = g[CurrentWorldRoot(g)].path_list().Get().address;
  const f64 length = g.Call(sym::game::EntryGetFloats, paths, entry);
  // A length without end would sample for ever.
  if (!std::isfinite(length)) return 0;
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 sample = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  const Real len = Real(g.ctx, length);
  // The number of samples grows with the length. A zero or negative length gives no passes at all,
  // and so the answer 0.
  const Real step = len / Load(g, g[kGridPitchMargin]);
  const Vec3Value p = {Load(g, x), Load(g, y), Load(g, z)};
  f32 best = kNoSampleYet;
  u32 found = 0;
  for (u32 i = 0; step.value() > static_cast<f64>(static_cast<s32>(i)); ++i) {
    // The parameter is 2i / length, so a length of 8 is sampled at 0, 0.25, 0.5 and so on.
    const f32 t = (len.Constant(2.0 * static_cast<s32>(i)) / len).Single();
    g.Call(sym::game::EntryOperationA, paths, entry, t, sample);
    const Vec3Value s = LoadVec3(g, Guest<Vec3>{sample});
    const Vec3Value d = {s.x - p.x, s.y - p.y, s.z - p.z};
    const Real distance = Sqrt(Dot(d, d));
    // A sample must be within the fixed reach and also closer than the best so far; the outputs
    // are rewritten at each improvement and end with the closest.
    if (distance.value() < g[kPatchWeight10] && distance.value() < best) {
      found = 1;
      best = distance.Single();
      g.Store<f32>(out_t, t);
      CopyGuest(g, out_point, sample, Vec3::kSize);
    }
  }
  return found;
}

// Draws nothing when the actor stands on no child, the child is not found, or it is not a walkable
// one with its motion flag set.
void DrawStandingChild(Env& g) {
  const u32 id = g[MotionActor(g)].id();
  if (id == kNoChild) return;
  const u32 node = FindChildById(g, id);
  if (node == 0) return;
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion_flag() == 0 || c.motion() == 0 || c.motion_kind() != kWalkable) return;
  const ChildMotion attr = g[Guest<ChildMotion>{c.motion()}];
  const u32 paths = g[CurrentWorldRoot(g)].path_list().Get().address;
  if (attr.type() == 0) {
    // For type 0 the count field is not a count: it is passed on as the path entry to draw.
    g.Call(sym::game::EntryDraw, paths, u32{attr.count()});
    return;
  }
  constexpr u32 kLocals = 8 + Vec3::kSize;
  GuestFrame frame(g, 0, kLocals);
  const u32 red = frame.Local(kLocals + 4, 4);
  const u32 green = red + 4;
  const u32 tip = green + 4;
  // The draw calls take the address of a colour, so both colours are written to guest memory
  // first.
  g.Store<u32>(red, kRed);
  g.Store<u32>(green, kGreen);
  // A missing key block makes the count 0, so the loop is skipped whatever count the record holds.
  const u32 array = attr.data() == 0 ? 0 : u32{g[Guest<ChildKeyBlock>{attr.data()}].keys()};
  const u32 count = array == 0 ? 0 : u32{attr.count()};
  for (u32 i = 0; i < count; ++i) {
    const ChildKey e = g[Guest<ChildKey>{array + ChildKey::kSize * i}];
    // The whole outline goes first in green, so the blocked edges drawn next in red lie on top of
    // it.
    g.Call(sym::game::DrawQuadOutline, e.corners(), green, c.matrix());
    for (u32 k = 0; k < kEdges; ++k) {
      if (e.edge_blocked()[k] != 1) continue;
      // Edge k joins corner k to the next one, and the remainder closes the quad: edge 3 runs from
      // corner 3 back to corner 0.
      g.Call(sym::game::DrawLine3D, e.corners() + Vec3::kSize * k,
             e.corners() + Vec3::kSize * ((k + 1) % kEdges), red, c.matrix());
    }
    const Vec3Value n = LoadVec3(g, Guest<Vec3>{e.normal()});
    const Vec3Value q = LoadVec3(g, Guest<Vec3>{e.point()});
    const Real s = Load(g, g[kPatchWeight10]);
    // The tip is the point plus the scaled normal, still in the child's space; the matrix passed
    // to DrawLine3D places both ends.
    StoreVec3(g, Guest<Vec3>{tip}, n * s + q);
    g.Call(sym::game::DrawLine3D, e.point(), tip, 0u, c.matrix());
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ChildPointDistance),
    QV_SYMBOL_ROW(Thiscall, game::NearestPathSample),
    QV_SYMBOL_ROW(Cdecl, game::DrawStandingChild),
};

}  // namespace
}  // namespace qv::game
