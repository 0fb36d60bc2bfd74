/*
 * Scans a child-list node's point records for the first that lands near a position in x and z. One
 * entry takes the node id, one derives it from the level's mode, and the third first needs a lane
 * on the actor's node, then searches around the actor's own position. All three share one scan and
 * answer 1 or 0, two of them also writing the record's index to a guest address.
 */
#include "game/levels/level_searches.h"

#include <optional>

#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_lanes.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kModeOneNode = 0x40000AB;
constexpr u32 kModeTwoNode = 0x40000AC;
constexpr u32 kPointLocal = 16;
constexpr u32 kActorPointLocal = 16;

u32 FindNode(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById,
                g[CurrentWorldRoot(g)].child_list_owner().Get().address, id);
}
// The node of the mode's ring, 0 in the modes without one.
u32 ModeNodeId(s32 mode) {
  return mode == 1 ? kModeOneNode : mode == 2 ? kModeTwoNode : 0;
}

// The number of the node's first point record that lies near the position in x and z.
std::optional<u32> SearchNode(Env& g, Guest<LevelRecord> self, u32 node, u32 position) {
  const u32 list = g[Guest<ChildListNode>{node}].motion();
  if (list == 0) return std::nullopt;
  const ChildMotion points = g[Guest<ChildMotion>{list}];
  const u32 first = g.Load<u32>(points.data());
  const double tolerance = g[kPatchFactorThree];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 t = frame.Local(kPointLocal, Vec3::kSize);
  for (u32 c = 0; c < points.count(); ++c) {
    const ChildKey record = g[Guest<ChildKey>{first + ChildKey::kSize * c}];
    // Each record's point goes through the node's matrix before the comparison. With a matrix that
    // moves x by 100, a record at x -95.5 lands at 4.5, within a tolerance of 1 of a position at x
    // 5.
    g.Call(sym::game::Vec3TransformPoints, t, record.point(), 1u,
           g[Guest<ChildListNode>{node}].matrix());
    if (DifferenceBelow(g, g.Load<f32>(t), g.Load<f32>(position), tolerance) &&
        DifferenceBelow(g, g.Load<f32>(t + 8), g.Load<f32>(position + 8), tolerance)) {
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace

u32 FindPointRecordNear(Env& g, Guest<LevelRecord> self, u32 node_id, u32 position, u32 out) {
  // Zeroed before any exit, so a failed search leaves the same 0 as a hit on record 0; only the
  // return value tells them apart.
  g.Store<u32>(out, 0);
  const u32 node = FindNode(g, node_id);
  if (node == 0) return 0;
  const std::optional<u32> found = SearchNode(g, self, node, position);
  if (!found) return 0;
  g.Store<u32>(out, *found);
  return 1;
}

u32 ModeNodeHasPointNear(Env& g, Guest<LevelRecord> self, u32 position) {
  const u32 id = ModeNodeId(g[self].mode());
  if (id == 0) return 0;
  const u32 node = FindNode(g, id);
  if (node == 0) return 0;
  const u32 list = g[Guest<ChildListNode>{node}].motion();
  if (list == 0) return 0;
  // With 4 points, a spot of 4 answers 0 without a scan. The scan below is not limited to that
  // spot.
  if (u32{g[CurrentActor(g)].spot()} >= g[Guest<ChildMotion>{list}].count()) return 0;
  return SearchNode(g, self, node, position) ? 1 : 0;
}

u32 LevelFindActorLanePoint(Env& g, Guest<LevelRecord> self, u32 out) {
  const LevelRecord r = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 q = frame.Local(kActorPointLocal, Vec3::kSize);
  if (g.Call(sym::game::GetPlayerNodePosition, self.address, q) == 0) return 0;
  const u32 actor_node = g[CurrentActor(g)].id();
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    if (g.Load<u32>(g[r.lane(k)].by_mode(LaneEntry::kNode, r.mode())) != actor_node) continue;
    const u32 id = ModeNodeId(r.mode());
    // The result is dropped, since a matching lane alone gives 1. Mode 0 leaves out untouched; in
    // modes 1 and 2 a failed search leaves 0 in it.
    if (id != 0) FindPointRecordNear(g, self, id, q, out);
    return 1;
  }
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::FindPointRecordNear),
    QV_SYMBOL_ROW(Thiscall, game::ModeNodeHasPointNear),
    QV_SYMBOL_ROW(Thiscall, game::LevelFindActorLanePoint),
};

}  // namespace
}  // namespace qv::game
