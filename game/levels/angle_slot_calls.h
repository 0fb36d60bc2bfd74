#pragma once
// What the angle-slot level's routines share: the handle commands on the record's object
// table, its child nodes by id and the words of a node they read and write.

#include "engine/transforms/engine_float.h"
#include "game/levels/angle_slot.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game::angle_slot {

inline constexpr u32 kMatrixBytes = 64;
inline constexpr u32 kNodeMatrix = 80;

inline u32 Table(Env& g, Guest<AngleSlotRecord> self) {
  return g[self].table();
}
inline void SetInWorld(Env& g, Guest<AngleSlotRecord> self, u32 handle, u32 attach) {
  g.Call(sym::game::HandleSetInWorld, Table(g, self), handle, attach, 0u);
}
inline u32 Position(Env& g, Guest<AngleSlotRecord> self, u32 handle) {
  return g.Call(sym::game::HandleGetPosition, Table(g, self), handle);
}
inline void MoveTo(Env& g, Guest<AngleSlotRecord> self, u32 handle, u32 position) {
  g.Call(sym::game::HandleSetModelPosition, Table(g, self), handle, position);
}
inline void Turn(Env& g, Guest<AngleSlotRecord> self, u32 handle, f32 angle) {
  g.Call(sym::game::HandleRotateAboutUp, Table(g, self), handle, angle);
}
inline void SetLinkedValue(Env& g, Guest<AngleSlotRecord> self, u32 handle, u32 which, f32 v) {
  g.Call(sym::game::HandleSetLinkedValue, Table(g, self), handle, which, v);
}
inline u32 FindNode(Env& g, Guest<AngleSlotRecord> self, u32 id) {
  return g.Call(sym::game::ChildListFindById, u32{g[self].child_owner()}, id);
}
// The node's active word, when the level has the node.
inline void SetNodeActive(Env& g, Guest<AngleSlotRecord> self, u32 id, u32 value) {
  const u32 node = FindNode(g, self, id);
  if (node != 0) g[Guest<ChildListNode>{node}].motion_flag() = value;
}
// Copies the position the handle's object has into out; false, out untouched, without it.
inline bool CopyPosition(Env& g, Guest<AngleSlotRecord> self, u32 handle, Guest<Vec3> out) {
  const u32 p = Position(g, self, handle);
  if (p == 0) return false;
  for (u32 k = 0; k < 3; ++k) g[out].words()[k] = u32{g[Guest<Vec3>{p}].words()[k]};
  return true;
}
// The object's 64-byte matrix into the node's, when both exist.
inline void CopyMatrixToNode(Env& g, Guest<AngleSlotRecord> self, u32 handle, u32 id) {
  const u32 node = FindNode(g, self, id);
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (node == 0 || matrix == 0) return;
  for (u32 k = 0; k < kMatrixBytes; k += 4) {
    g.Store<u32>(node + kNodeMatrix + k, g.Load<u32>(matrix + k));
  }
}
// from + (to - from) * k, each component rounded to a float.
inline Vec3Value Toward(Env& g, Guest<Vec3> from, Guest<Vec3> to, Guest<f64> k) {
  const Vec3Value a = LoadVec3(g, from);
  const Vec3Value b = LoadVec3(g, to);
  const Real f = a.x.Constant(g[k]);
  return {Load(g, (a.x + (b.x - a.x) * f).Single()), Load(g, (a.y + (b.y - a.y) * f).Single()),
          Load(g, (a.z + (b.z - a.z) * f).Single())};
}
// The value 3 x stage + 10 as a float.
inline f32 StageValue(s32 stage) {
  return static_cast<f32>(static_cast<s32>(3u * static_cast<u32>(stage) + 10u));
}

}  // namespace qv::game::angle_slot
