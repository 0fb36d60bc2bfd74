#pragma once
// What the assembly controller's routines share: the routines of other changes and the
// controller's own later steps they call at their entries, the game context's object
// table, child-list owner and camera, and the focus record.

#include "engine/symbols.h"
#include "game/behaviour/assembly_records.h"
#include "game/behaviour/stage_calls.h"
#include "game/records/world_root.h"

namespace qv::game::assembly {

using stage::Method;

inline constexpr Method<u32(u32)> kComponentRefBaseCtor{
    SymbolAddress("game::ComponentRefBaseCtor")};
inline constexpr Method<u32(u32)> kComponentRefBaseDtor{
    SymbolAddress("game::ComponentRefBaseDtor")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefCreate{
    SymbolAddress("game::ComponentRefCreate")};
inline constexpr Method<u32(u32)> kComponentShakeCtor{SymbolAddress("game::ComponentShakeCtor")};
inline constexpr Method<u32(u32)> kComponentShakeDtor{SymbolAddress("game::ComponentShakeDtor")};
inline constexpr Method<void(u32)> kComponentShakeClear{SymbolAddress("game::ComponentShakeClear")};
inline constexpr Method<void(u32)> kComponentShakeUpdate{
    SymbolAddress("game::ComponentShakeUpdate")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimationModes{
    SymbolAddress("game::HandleSetAnimationModes")};
inline constexpr Method<u32(u32, u32, u32, u32, u32)> kHandleSetTimedMode{
    SymbolAddress("game::HandleSetTimedMode")};
inline constexpr Method<void(u32, u32, u32)> kHandleSetFlag4{SymbolAddress("game::HandleSetFlag4")};
inline constexpr Method<void(u32, u32)> kHandleParkAnimation{
    SymbolAddress("game::HandleParkAnimation")};
inline constexpr Method<f64(u32, u32, u32)> kHandleGetFloatValue{
    SymbolAddress("game::HandleGetFloatValue")};
inline constexpr GuestFn<void(u32, u32, u32, f32)> kComputeMotionVectorsC{
    SymbolAddress("game::ComputeMotionVectorsC")};

inline constexpr Method<u32(u32, u32, u32, u32)> kComputeMotionVectorsA{
    SymbolAddress("game::ComputeMotionVectorsA")};
inline constexpr Method<u32(u32, u32, u32)> kComputeMotionVectorsB{
    SymbolAddress("game::ComputeMotionVectorsB")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefSetPosition{
    SymbolAddress("game::ComponentRefSetPosition")};
inline constexpr Method<void(u32, f32, f32, f32, u32)> kComponentRefMoveTo{
    SymbolAddress("game::ComponentRefMoveTo")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefSetMatrix{
    SymbolAddress("game::ComponentRefSetMatrix")};
inline constexpr Method<void(u32, f32, f32, f32)> kComponentRefShiftTo{
    SymbolAddress("game::ComponentRefShiftTo")};
inline constexpr Method<void(u32)> kComponentRefDetach{SymbolAddress("game::ComponentRefDetach")};
inline constexpr Method<void(u32)> kComponentRefRelease{SymbolAddress("game::ComponentRefRelease")};
inline constexpr Method<u32(u32)> kGetMember1B{SymbolAddress("game::GetMember1B")};
inline constexpr Method<u32(u32, u32)> kSetMember1{SymbolAddress("game::SetMember1")};
inline constexpr Method<void(u32, u32, u32)> kHandleResumeAnimation{
    SymbolAddress("game::HandleResumeAnimation")};
inline constexpr Method<void(u32, u32, u32, u32)> kHandleSetChannelBit2{
    SymbolAddress("game::HandleSetChannelBit2")};
inline constexpr Method<u32(u32, u32, u32, u32, u32, u32, u32, u32)> kHandleSetChannel{
    SymbolAddress("game::HandleSetChannel")};
inline constexpr Method<u32(u32, u32, u32)> kHandleModelTreeForAllParts{
    SymbolAddress("game::HandleModelTreeForAllParts")};
inline constexpr Method<u32(u32, u32, u32, u32, u32, u32)> kHandleRefreshNode{
    SymbolAddress("game::HandleRefreshNode")};
inline constexpr Method<u32(u32, u32, u32, u32, u32)> kHandleUpdateTransform{
    SymbolAddress("game::HandleUpdateTransform")};
inline constexpr Method<u32(u32, u32, u32, u32)> kChildPartBox{SymbolAddress("game::ChildGetBox")};
inline constexpr GuestFn<u32()> kGetTimeMs{SymbolAddress("game::GetTimeMs")};

// The controller's own steps, called at their entries.
inline constexpr Method<void(u32)> kEngage{SymbolAddress("game::AssemblyEngage")};
inline constexpr Method<void(u32)> kEngagedUpdate{
    SymbolAddress("game::AssemblyControllerEngagedUpdate")};
inline constexpr Method<void(u32)> kStepHome{SymbolAddress("game::AssemblyStepHome")};
inline constexpr Method<void(u32)> kUpdateSectionB{SymbolAddress("game::AssemblyUpdateSectionB")};
inline constexpr Method<void(u32)> kUpdateSectionC{SymbolAddress("game::AssemblyUpdateSectionC")};
inline constexpr Method<void(u32)> kUpdateCinematic{SymbolAddress("game::AssemblyUpdateCinematic")};
inline constexpr Method<void(u32, u32)> kSelectPart{SymbolAddress("game::AssemblySelectPart")};
inline constexpr Method<void(u32, u32)> kSetSlots{SymbolAddress("game::AssemblySetSlots")};
inline constexpr Method<void(u32, u32, u32)> kSetSlot{SymbolAddress("game::AssemblySetSlot")};

inline constexpr u32 kNoHandleWord = 0xFFFFFFFF;
inline constexpr u32 kHeldByCamera = 0xFFFF;

// The game context (the world record) and its members; 0 without one.
inline u32 Table(Env& g) {
  return g[CurrentWorldRoot(g)].object_table();
}
inline u32 ChildOwner(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner();
}
inline u32 Now(Env& g) {
  return g.Call(kGetTimeMs);
}
inline u32 HandleOf(Env& g, u32 self, u32 part) {
  return g.Load<u32>(self + 144 + 4 * part);
}
inline void SetInWorld(Env& g, u32 handle, u32 on) {
  g.Call(stage::kHandleSetInWorld, Table(g), handle, on, 0u);
}
inline void StopAnimation(Env& g, u32 handle) {
  g.Call(stage::kHandleStopAnimation, Table(g), handle);
}
inline void SetMatrix(Env& g, u32 handle, u32 matrix) {
  g.Call(stage::kHandleSetMatrix, Table(g), handle, matrix);
}
inline bool FlagSet(Env& g, u32 handle) {
  return g.Call(stage::kHandleIsFlagSet, Table(g), handle) == 1;
}
inline void SetFlag4(Env& g, u32 handle, u32 on) {
  g.Call(kHandleSetFlag4, Table(g), handle, on);
}
// The shake's first amplitude: 0 while no shake runs.
inline bool Shaking(Env& g, u32 self) {
  return g.Call(kGetMember1B, self + AssemblyController::kShake) != 0;
}
inline void Shake(Env& g, u32 self, u32 amplitude) {
  g.Call(kSetMember1, self + AssemblyController::kShake, amplitude);
}
// The home matrix's position row.
inline u32 HomePosition(u32 self) {
  return self + AssemblyController::kHome + 48;
}
// The camera moved to the point, then its three values set against its frame's last three.
void MoveCamera(Env& g, u32 self, u32 camera, const f32 point[3], f32 yaw, f32 pitch, f32 zoom);
// A view of the scene from the point, boxed around the focus record; the camera's view
// records cleared first when asked. A refused shot record skips only the hand-over.
void FrameScene(Env& g, u32 camera, const f32 point[3], const f32 words[4], bool clear_first);
inline void CopyMatrix(Env& g, u32 to, u32 from) {
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}

}  // namespace qv::game::assembly
