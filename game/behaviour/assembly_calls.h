#pragma once
// What the assembly controller's routines share: the routines of other changes and the
// controller's own later steps they call at their entries, the game context's object
// table, child-list owner and camera, and the focus record.

#include "engine/symbols.h"
#include "game/behaviour/assembly_records.h"
#include "game/behaviour/stage_calls.h"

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

// The controller's steps built apart from the frame's.
inline constexpr Method<void(u32)> kEngage{SymbolAddress("game::AssemblyEngage")};
inline constexpr Method<void(u32)> kEngagedUpdate{
    SymbolAddress("game::AssemblyControllerEngagedUpdate")};
inline constexpr Method<void(u32)> kStepHome{SymbolAddress("game::AssemblyStepHome")};
inline constexpr Method<void(u32)> kUpdateSectionB{SymbolAddress("game::AssemblyUpdateSectionB")};
inline constexpr Method<void(u32)> kUpdateSectionC{SymbolAddress("game::AssemblyUpdateSectionC")};
inline constexpr Method<void(u32)> kUpdateCinematic{SymbolAddress("game::AssemblyUpdateCinematic")};
inline constexpr Method<void(u32, u32)> kSelectPart{SymbolAddress("game::AssemblySelectPart")};
inline constexpr Method<void(u32, u32)> kSetSlots{SymbolAddress("game::AssemblySetSlots")};

inline AssemblyController Record(Env& g, u32 self) {
  return g[Guest<AssemblyController>{self}];
}
// The game context (the world record) and its members; 0 without one.
inline u32 Context(Env& g) {
  return g[kWorldRecordPointer];
}
inline u32 Table(Env& g) {
  return g[Guest<WorldRecord>{Context(g)}].object_table();
}
inline u32 ChildOwner(Env& g) {
  return g[Guest<WorldRecord>{Context(g)}].child_list_owner();
}

}  // namespace qv::game::assembly
