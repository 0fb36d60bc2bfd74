#pragma once
// What level machine A's stages, carrier and slots call, and their shared helpers.

#include "game/machines/level_machine_a.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"

namespace qv::game::level_a {

// The extent query is the animation-time routine.

// The lifetime of both level machines: their slots and targets are member arrays, built and
// destroyed by the image's array routines with the element's constructor and destructor.
struct MachineArray {
  u32 base;
  u32 size;
  u32 count;
  u32 constructor;
  u32 destructor;
};
inline void BuildMachineArray(Env& g, u32 self, const MachineArray& a) {
  g.Call(sym::game::ConstructMemberArray, self + a.base, a.size, a.count, a.constructor,
         a.destructor);
}
inline void DestroyMachineArray(Env& g, u32 self, const MachineArray& a) {
  g.Call(sym::game::DestroyMemberArray, self + a.base, a.size, a.count, a.destructor);
}
// A built slot holds no node and no object, and is free.
template <typename Machine>
void ClearLevelSlots(Env& g, Guest<Machine> self) {
  for (u32 i = 0; i < Machine::kSlots; ++i) {
    const LevelSlot slot =
        g[Guest<LevelSlot>{self.address + Machine::kSlotBase + LevelSlot::kSize * i}];
    slot.node() = 0;
    slot.handle() = 0xFFFFFFFF;
    slot.state() = 0;
  }
}

// Child nodes and their entry records.
inline constexpr u32 kNodeMatrix = 80;
inline constexpr u32 kNodeAxis = 112;
inline constexpr u32 kNodePosition = 128;
inline constexpr u32 kNodeEntry = 212;
inline constexpr u32 kNodeParked = 224;
inline constexpr u32 kNodeTarget = 232;
inline constexpr u32 kEntryId = 0;
inline constexpr u32 kEntryFlags = 4;
inline constexpr u32 kEntryElapsed = 28;
inline constexpr u32 kEntryTime = 48;
inline constexpr u32 kEntryActive = 140;
inline constexpr u32 kEntryRunning = 1;
inline constexpr f32 kProbeReach = 5.0f;

inline u32 Table(Env& g) {
  return g[CurrentWorldRoot(g)].object_table().Get().address;
}
inline f64 Round(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}
inline u32 EntryOf(Env& g, u32 node) {
  return node == 0 ? 0 : g.Load<u32>(node + kNodeEntry);
}
inline void SetEntryRunning(Env& g, u32 entry, bool running) {
  const u32 flags = g.Load<u32>(entry + kEntryFlags);
  g.Store<u32>(entry + kEntryFlags, running ? flags | kEntryRunning : flags & ~kEntryRunning);
}

// The node's steering point into `out`: its second path vector less its first scaled by
// `lead`.
inline void SteeringPoint(Env& g, u32 node, f64 lead, u32 out) {
  for (u32 k = 0; k < 3; ++k) {
    const f64 axis = Round(g, f64{g.Load<f32>(node + kNodeAxis + 4 * k)} * lead);
    g.Store<f32>(out + 4 * k,
                 static_cast<f32>(Round(g, f64{g.Load<f32>(node + kNodePosition + 4 * k)} - axis)));
  }
}

// Whether the node's box, taken at its placed matrix, meets the box with the id; a child or
// box the level lacks meets nothing. `boxes` holds two six-float boxes.
inline bool NodeTouches(Env& g, u32 node, u32 other_id, u32 boxes) {
  if (node == 0) return false;
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  const u32 a = boxes;
  const u32 b = boxes + 24;
  if (g.Call(sym::game::ChildGetBox, owner, other_id, a, 0u) == 0) return false;
  if (g.Call(sym::game::ChildGetBox, owner, g.Load<u32>(node), b, 0u) == 0) return false;
  return g.Call(sym::game::CollisionProbe, owner, b, node + kNodeMatrix, a, 0u, 0u, kProbeReach) !=
         0;
}

// The slot positions along x, in slot order.
inline constexpr f64 kSlotX[LevelMachineA::kSlots] = {-5.1, 14.9, 34.9, 54.9,
                                                      4.9,  24.9, 44.9, 64.9};

}  // namespace qv::game::level_a
