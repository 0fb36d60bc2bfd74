/*
 * Walks the world's child list once and keeps the best path node in a small record, whose id is
 * returned and whose quad index is stored at the end. A node with a point table is placed by a
 * copied matrix, probed for a quad and judged by the height of that quad's point; a curve node is
 * judged by its nearest sample. The two kinds follow different height limits and replacement
 * rules, so list order can decide the outcome.
 */
#include "game/machines/path_search.h"

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/child_point_queries.h"
#include "game/machines/image_data.h"
#include "game/machines/level_geometry.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// Means no node, no quad, and a node without a handle.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPathNode = 1;
constexpr u32 kPointTable = 1;
constexpr u32 kCurveEntry = 0;
// The action whose base point is always the node's position.
constexpr u32 kActionAtNode = 53;
// The look-ahead along a node's curve by action; later actions look nowhere ahead.
constexpr std::array<f32, 3> kLookAhead = {0.14333f, 0.46667f, 0.54447f};

f32 LookAhead(u32 action) {
  return action < kLookAhead.size() ? kLookAhead[action] : 0.0f;
}

// While id is kNone the other fields mean nothing; a winning curve leaves index at kNone.
struct Best {
  u32 id = kNone;
  u32 index = kNone;
  bool is_point = false;
  f32 y = 0.0f;
};

}  // namespace

u32 ProbePathNodes(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, f32 h, u32 out_index,
                   u32 out_param, u32 action, u32 include_current) {
  // Cleared once, then handed to every curve sampled, so the value left need not belong to the
  // returned node: a curve that loses to a point still leaves its parameter here.
  g.Store<f32>(out_param, 0.0f);
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 owner = w.child_list_owner().Get().address;
  const u32 table = w.object_table().Get().address;
  const u32 paths = w.path_list().Get().address;
  const u32 current = g[self].id();
  constexpr u32 kLocals = Matrix::kSize + 3 * Vec3::kSize;
  GuestFrame frame(g, self.address, kLocals);
  const u32 m = frame.Local(kLocals + 4, Matrix::kSize);
  const u32 base = m + Matrix::kSize;
  const u32 placed = base + Vec3::kSize;
  const u32 sample = placed + Vec3::kSize;
  const Real px = Load(g, x);
  const Real py = Load(g, y);
  const Real pz = Load(g, z);
  const Real ph = Load(g, h);
  const f32 d = g[kGridPitchMargin];
  const std::array<std::array<f32, 3>, 4> probes = {{
      {(px + d).Single(), y, z},
      {x, y, (pz + d).Single()},
      {x, y, (pz - d).Single()},
      {(px - d).Single(), y, z},
  }};
  Best best;
  for (u32 node = g.Call(sym::game::ChildListFirst, owner); node != 0;
       node = g.Call(sym::game::ChildListNext, owner, node)) {
    const ChildListNode n = g[Guest<ChildListNode>{node}];
    const u32 id = n.id();
    if (include_current == 0 && id == current) continue;
    if (n.motion_flag() == 0 || n.motion_kind() != kPathNode) continue;
    const u32 handle = n.target();
    if (handle != kNone && g.Call(sym::game::HandleRefreshInWorld, table, handle, 0u) == 0) {
      continue;
    }
    if (n.motion() == 0) continue;
    const ChildMotion attr = g[Guest<ChildMotion>{n.motion()}];
    if (attr.type() == kPointTable) {
      bool at_curve = false;
      // The table sits at the curve's point ahead, or at the node's position when the mover gives
      // none.
      if (action != kActionAtNode && n.has_mover() != 0) {
        const f32 ahead = (Load(g, g[kClockDivisor]) * Load(g, LookAhead(action))).Single();
        at_curve = g.Call(sym::game::ChildMoverLookAhead, paths, node, ahead, base) != 0;
      }
      if (!at_curve) CopyGuest(g, base, n.position().Address(), Vec3::kSize);
      // Works on a copy, so the node's own matrix keeps its position.
      CopyGuest(g, m, n.matrix(), Matrix::kSize);
      CopyGuest(g, m + Matrix::kPosition, base, Vec3::kSize);
      g.Call(sym::game::MatrixMarkChanged, m);
      const u32 array = attr.data() == 0 ? 0 : u32{g[Guest<ChildKeyBlock>{attr.data()}].keys()};
      u32 quad = kNone;
      // The first probe that hits decides, even if a later one would find a higher quad.
      for (const auto& probe : probes) {
        quad = FindQuadUnderPoint(g, self, probe[0], probe[1], probe[2], array, attr.count(), m);
        if (quad != kNone) break;
      }
      if (quad == kNone) continue;
      g.Call(sym::game::Vec3TransformPoints, placed,
             g[Guest<ChildKey>{array}].point() + ChildKey::kSize * quad, 1u, m);
      const f32 top = g.Load<f32>(placed + 4);
      // With y 0 and h 10, a top of 10 passes and 11 does not.
      if ((Load(g, top) - py).value() > h) continue;
      // A point replaces a curve of any height, but another point only when strictly higher, so
      // the first of equals stays.
      if (best.id != kNone && best.is_point && !(top > best.y)) continue;
      best = {id, quad, true, top};
    } else if (attr.type() == kCurveEntry) {
      // For a curve, the count field carries the curve's entry.
      if (NearestPathSample(g, self, attr.count(), x, y, z, out_param, sample) == 0) continue;
      const f32 top = g.Load<f32>(sample + 4);
      // Curves are limited from below instead: with y 0 and h 10 the sample must lie above -10.
      if (!(top > (py - ph).value())) continue;
      // The actor's current curve can be the first candidate but never replaces one.
      if (best.id != kNone && !(top > best.y && id != current)) continue;
      best = {id, kNone, false, top};
    }
  }
  g.Store<u32>(out_index, best.index);
  return best.id;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ProbePathNodes),
};

}  // namespace
}  // namespace qv::game
