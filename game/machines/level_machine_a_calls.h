#pragma once
// What level machine A's stages, carrier and slots call, and their shared helpers.

#include "engine/symbols.h"
#include "game/machines/level_machine_a.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"

namespace qv::game::level_a {

template <class S>
using Method = GuestFn<S, Convention::kThiscall>;

inline constexpr Method<u32(u32, u32, u32, u32)> kHandleSetInWorld{
    SymbolAddress("game::HandleSetInWorld")};
inline constexpr Method<void(u32, u32)> kHandleStopAnimation{
    SymbolAddress("game::HandleStopAnimation")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetMatrix{
    SymbolAddress("game::HandleSetMatrix")};
inline constexpr Method<void(u32, u32, u32, f32)> kHandleSetLinkedValue{
    SymbolAddress("game::HandleSetLinkedValue")};
inline constexpr Method<u32(u32, u32)> kHandleIsFlagSet{SymbolAddress("game::HandleIsFlagSet")};
// The extent query is the animation-time routine.
inline constexpr Method<f64(u32, u32)> kHandleGetExtent{
    SymbolAddress("game::HandleGetAnimationTime")};
inline constexpr Method<f64(u32, u32, u32)> kHandleGetFloatValue{
    SymbolAddress("game::HandleGetFloatValue")};
inline constexpr Method<u32(u32, u32, f32)> kHandleCompareValue{
    SymbolAddress("game::HandleCompareValue")};
inline constexpr Method<u32(u32, u32, u32, u32, u32)> kHandleSetTimedMode{
    SymbolAddress("game::HandleSetTimedMode")};
inline constexpr Method<void(u32, u32, u32)> kHandleSetFlag4{SymbolAddress("game::HandleSetFlag4")};
inline constexpr GuestFn<u32(u32)> kMatrixMarkChanged{SymbolAddress("game::MatrixMarkChanged")};
// The lifetime of both level machines.
inline constexpr GuestFn<void(u32, u32, u32, u32, u32)> kConstructMemberArray{
    SymbolAddress("game::ConstructMemberArray")};
inline constexpr GuestFn<void(u32, u32, u32, u32)> kDestroyMemberArray{
    SymbolAddress("game::DestroyMemberArray")};
inline constexpr Method<u32(u32)> kComponentRefConstruct{
    SymbolAddress("game::ComponentRefBaseCtor")};
inline constexpr Method<u32(u32)> kComponentRefDestruct{
    SymbolAddress("game::ComponentRefBaseDtor")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefCreate{
    SymbolAddress("game::ComponentRefCreate")};
inline constexpr Method<u32(u32, u32)> kSetMember4{SymbolAddress("game::SetMember4")};
inline constexpr Method<u32(u32)> kShakeCtor{SymbolAddress("game::ComponentShakeCtor")};
inline constexpr Method<u32(u32)> kShakeDtor{SymbolAddress("game::ComponentShakeDtor")};
inline constexpr Method<void(u32)> kShakeClear{SymbolAddress("game::ComponentShakeClear")};
inline constexpr Method<u32(u32, u32)> kChildListFindById{SymbolAddress("game::ChildListFindById")};
inline constexpr Method<void(u32)> kShakeUpdate{SymbolAddress("game::ComponentShakeUpdate")};
inline constexpr Method<u32(u32, u32)> kSetMember1{SymbolAddress("game::SetMember1")};
inline constexpr Method<void(u32)> kComponentRefDetach{SymbolAddress("game::ComponentRefDetach")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefSetPosition{
    SymbolAddress("game::ComponentRefSetPosition")};
inline constexpr Method<void(u32, f32, f32, f32, u32)> kComponentRefMoveTo{
    SymbolAddress("game::ComponentRefMoveTo")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefCreateAt{
    SymbolAddress("game::ComponentRefCreateAt")};
inline constexpr Method<void(u32, u32)> kComponentRefBodyToPoint{
    SymbolAddress("game::ComponentRefBodyToPoint")};
inline constexpr Method<u32(u32, u32)> kApplyObjectAction{SymbolAddress("game::ApplyObjectAction")};
inline constexpr GuestFn<u32()> kFocusIndexInRange{SymbolAddress("game::FocusIndexInRange")};
inline constexpr GuestFn<u32()> kGetTimeMs{SymbolAddress("game::GetTimeMs")};
inline constexpr Method<u32(u32, u32, u32, u32)> kChildGetBox{SymbolAddress("game::ChildGetBox")};
inline constexpr Method<u32(u32, u32, u32, u32, u32, u32, f32)> kCollisionProbe{
    SymbolAddress("game::CollisionProbe")};
inline constexpr Method<f64(u32, u32)> kEntryGetFloats{SymbolAddress("game::EntryGetFloats")};
inline constexpr Method<u32(u32, u32)> kFindActiveEntryById{
    SymbolAddress("game::FindActiveEntryById")};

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
  return g[CurrentWorldRoot(g)].object_table();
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
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner();
  const u32 a = boxes;
  const u32 b = boxes + 24;
  if (g.Call(kChildGetBox, owner, other_id, a, 0u) == 0) return false;
  if (g.Call(kChildGetBox, owner, g.Load<u32>(node), b, 0u) == 0) return false;
  return g.Call(kCollisionProbe, owner, b, node + kNodeMatrix, a, 0u, 0u, kProbeReach) != 0;
}

// The slot positions along x, in slot order.
inline constexpr f64 kSlotX[LevelMachineA::kSlots] = {-5.1, 14.9, 34.9, 54.9,
                                                      4.9,  24.9, 44.9, 64.9};

}  // namespace qv::game::level_a
