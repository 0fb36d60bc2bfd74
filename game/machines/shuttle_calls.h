#pragma once
// What the shuttle controller's routines share: the entries of other changes' routines,
// the handle commands on the controller's object table, and the focus record.

#include "engine/symbols.h"
#include "game/behaviour/stage_calls.h"
#include "game/components/component_records.h"
#include "game/machines/shuttle_records.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"

namespace qv::game::shuttle {

using stage::Method;

inline constexpr Method<void(u32, u32, u32)> kHandleSetFlag4{SymbolAddress("game::HandleSetFlag4")};
inline constexpr Method<f64(u32, u32, u32)> kHandleGetFloatValue{
    SymbolAddress("game::HandleGetFloatValue")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimationModes{
    SymbolAddress("game::HandleSetAnimationModes")};
inline constexpr Method<u32(u32, u32, u32, u32, u32)> kHandleSetTimedMode{
    SymbolAddress("game::HandleSetTimedMode")};
inline constexpr Method<u32(u32, u32, u32)> kHandleModelTreeForAllParts{
    SymbolAddress("game::HandleModelTreeForAllParts")};
inline constexpr Method<u32(u32, u32)> kObjectFromHandle{SymbolAddress("game::ObjectFromHandle")};
inline constexpr GuestFn<u32(u32)> kModelRender{SymbolAddress("game::ModelRender")};
inline constexpr Method<u32(u32, u32, u32, u32)> kChildGetBox{SymbolAddress("game::ChildGetBox")};

inline constexpr Method<u32(u32)> kComponentRefBaseCtor{
    SymbolAddress("game::ComponentRefBaseCtor")};
inline constexpr Method<u32(u32)> kComponentRefBaseDtor{
    SymbolAddress("game::ComponentRefBaseDtor")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefCreate{
    SymbolAddress("game::ComponentRefCreate")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefCreateAt{
    SymbolAddress("game::ComponentRefCreateAt")};
inline constexpr Method<void(u32, f32, f32, f32, u32)> kComponentRefCreateAtXyz{
    SymbolAddress("game::ComponentRefCreateAtXyz")};
inline constexpr Method<void(u32, u32, u32)> kComponentRefSetPosition{
    SymbolAddress("game::ComponentRefSetPosition")};
inline constexpr Method<void(u32, f32, f32, f32, u32)> kComponentRefSetPositionXyz{
    SymbolAddress("game::ComponentRefSetPositionXyz")};
inline constexpr Method<void(u32, u32)> kComponentRefReset{
    SymbolAddress("game::ComponentRefReset")};
inline constexpr Method<void(u32)> kComponentRefDetach{SymbolAddress("game::ComponentRefDetach")};
inline constexpr Method<void(u32, u32)> kComponentRefBodyToPoint{
    SymbolAddress("game::ComponentRefBodyToPoint")};
inline constexpr Method<u32(u32, u32)> kSetMember4{SymbolAddress("game::SetMember4")};
inline constexpr Method<u32(u32, u32)> kSetMember1{SymbolAddress("game::SetMember1")};
inline constexpr Method<u32(u32)> kComponentShakeCtor{SymbolAddress("game::ComponentShakeCtor")};
inline constexpr Method<u32(u32)> kComponentShakeDtor{SymbolAddress("game::ComponentShakeDtor")};
inline constexpr Method<void(u32)> kComponentShakeClear{SymbolAddress("game::ComponentShakeClear")};
inline constexpr Method<void(u32)> kComponentShakeUpdate{
    SymbolAddress("game::ComponentShakeUpdate")};
inline constexpr Method<void(u32, u32)> kComponentShakeSetTimer{
    SymbolAddress("game::ComponentShakeSetTimer")};
inline constexpr Method<void(u32, u32)> kComponentShakeSetMode{
    SymbolAddress("game::ComponentShakeSetMode")};
inline constexpr GuestFn<void(u32, u32, u32, u32, u32)> kConstructMemberArray{
    SymbolAddress("game::ConstructMemberArray")};
inline constexpr GuestFn<void(u32, u32, u32, u32)> kDestroyMemberArray{
    SymbolAddress("game::DestroyMemberArray")};

inline constexpr GuestFn<u32()> kFocusIndexInRange{SymbolAddress("game::FocusIndexInRange")};
inline constexpr GuestFn<u32()> kFocusMarkerCleared{SymbolAddress("game::FocusMarkerCleared")};
inline constexpr GuestFn<u32()> kFocusOnSpot{SymbolAddress("game::FocusOnSpot")};
inline constexpr GuestFn<void(u32, u32, u32, f32)> kComputeMotionVectorsC{
    SymbolAddress("game::ComputeMotionVectorsC")};
inline constexpr GuestFn<void(u32, u32), Convention::kStdcall> kMatrixAimAt{
    SymbolAddress("game::MatrixAimAt")};
inline constexpr Method<void(u32)> kLauncherBStep{SymbolAddress("game::LauncherBStep")};
inline constexpr Method<void(u32, u32)> kLauncherBPlaceTrail{
    SymbolAddress("game::LauncherBPlaceTrail")};
inline constexpr GuestFn<u32()> kGetTimeMs{SymbolAddress("game::GetTimeMs")};

inline constexpr u32 kNoHandle = 0xFFFFFFFF;

inline ShuttleStation StationOf(Env& g, Guest<ShuttleController> self, u32 k) {
  return g[Guest<ShuttleStation>{self.address + ShuttleController::kStations +
                                 ShuttleStation::kSize * k}];
}
inline u32 MoverAddress(Guest<ShuttleController> self, u32 i) {
  return self.address + ShuttleController::kMovers + ShuttleMover::kSize * i;
}
inline ShuttleMover MoverOf(Env& g, Guest<ShuttleController> self, u32 i) {
  return g[Guest<ShuttleMover>{MoverAddress(self, i)}];
}
inline u32 Table(Env& g, Guest<ShuttleController> self) {
  return g[self].table();
}
inline u32 Now(Env& g) {
  return g.Call(kGetTimeMs);
}
inline f64 Precise(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

inline void SetInWorld(Env& g, Guest<ShuttleController> self, u32 handle, u32 on) {
  g.Call(stage::kHandleSetInWorld, Table(g, self), handle, on, 0u);
}
inline void SetFlag4(Env& g, Guest<ShuttleController> self, u32 handle, u32 on) {
  g.Call(kHandleSetFlag4, Table(g, self), handle, on);
}
inline void StopAnimation(Env& g, Guest<ShuttleController> self, u32 handle) {
  g.Call(stage::kHandleStopAnimation, Table(g, self), handle);
}
inline void SetMatrix(Env& g, Guest<ShuttleController> self, u32 handle, u32 matrix) {
  g.Call(stage::kHandleSetMatrix, Table(g, self), handle, matrix);
}
inline void SetModelPosition(Env& g, Guest<ShuttleController> self, u32 handle, u32 position) {
  g.Call(stage::kHandleSetModelPosition, Table(g, self), handle, position);
}
// The object shown, put to its clip's start and its flag 4 set.
inline void ShowFresh(Env& g, Guest<ShuttleController> self, u32 handle) {
  SetFlag4(g, self, handle, 1);
  SetInWorld(g, self, handle, 1);
  StopAnimation(g, self, handle);
}
inline void Hide(Env& g, Guest<ShuttleController> self, u32 handle) {
  SetFlag4(g, self, handle, 0);
  SetInWorld(g, self, handle, 0);
}
inline void CopyWords(Env& g, u32 to, u32 from, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}

}  // namespace qv::game::shuttle
