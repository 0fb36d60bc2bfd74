#pragma once
// What the group controller's routines share: the entries of the routines of other changes
// they call, the handle commands on the controller's object table, the world record, the
// focus record and the clock, and the guest frame of three-float locals.

#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/stage_calls.h"

namespace qv::game::group {

using stage::Method;

inline constexpr Method<u32(u32, u32)> kSetMember4{SymbolAddress("game::SetMember4")};
inline constexpr Method<void(u32, u32)> kObjectAddToWorldWithParts{
    SymbolAddress("game::ObjectAddToWorldWithParts")};
inline constexpr Method<u32(u32, u32)> kObjectFromHandle{SymbolAddress("game::ObjectFromHandle")};
inline constexpr Method<u32(u32, u32, u32)> kHandleRefreshInWorld{
    SymbolAddress("game::HandleRefreshInWorld")};
inline constexpr Method<u32(u32)> kViewRecordB{SymbolAddress("game::ViewRecordB")};
inline constexpr GuestFn<void(u32, u32, u32)> kPostSoundPosition{
    SymbolAddress("game::PostSoundPosition")};

// The group steps and the launch, called at their entries.
inline constexpr Method<void(u32)> kStepLifts{SymbolAddress("game::GroupControllerStepLifts")};
inline constexpr Method<void(u32)> kStepSpinners{
    SymbolAddress("game::GroupControllerStepSpinners")};
inline constexpr Method<void(u32)> kStepCycle{SymbolAddress("game::GroupControllerStepCycle")};
inline constexpr Method<void(u32)> kStepPads{SymbolAddress("game::GroupControllerStepPads")};
inline constexpr Method<void(u32)> kStepBouncers{
    SymbolAddress("game::GroupControllerStepBouncers")};
inline constexpr Method<void(u32)> kStepRunners{SymbolAddress("game::GroupControllerStepRunners")};
inline constexpr Method<void(u32)> kStepPiecesAB{
    SymbolAddress("game::GroupControllerStepPiecesAB")};
inline constexpr Method<void(u32)> kStepPiecesC{SymbolAddress("game::GroupControllerStepPiecesC")};
inline constexpr Method<void(u32, u32)> kLaunch{SymbolAddress("game::GroupControllerLaunch")};

inline constexpr u32 kNoSound = 0xFFFFFFFF;
inline constexpr u32 kHeldByCamera = 0xFFFF;

inline GroupController Record(Env& g, u32 self) {
  return g[Guest<GroupController>{self}];
}
using stage::Camera;
using stage::Clock;
using stage::Focus;
using stage::FocusAddress;
using stage::FocusBusy;
using stage::Precise;
using stage::World;

inline u32 Table(Env& g, u32 self) {
  return Record(g, self).table();
}
inline u32 Main(Env& g, u32 self, u32 k) {
  return Record(g, self).mains()[k];
}
inline void SetInWorld(Env& g, u32 self, u32 handle, u32 on) {
  g.Call(stage::kHandleSetInWorld, Table(g, self), handle, on, 0u);
}
inline void StopAnimation(Env& g, u32 self, u32 handle) {
  g.Call(stage::kHandleStopAnimation, Table(g, self), handle);
}
inline bool FlagSet(Env& g, u32 self, u32 handle) {
  return g.Call(stage::kHandleIsFlagSet, Table(g, self), handle) != 0;
}
inline u32 GetMatrix(Env& g, u32 self, u32 handle) {
  return g.Call(stage::kHandleGetMatrix, Table(g, self), handle);
}
inline u32 GetPosition(Env& g, u32 self, u32 handle) {
  return g.Call(stage::kHandleGetPosition, Table(g, self), handle);
}
inline void SetModelPosition(Env& g, u32 self, u32 handle, u32 position) {
  g.Call(stage::kHandleSetModelPosition, Table(g, self), handle, position);
}
inline void RotateAboutUp(Env& g, u32 self, u32 handle, f32 angle) {
  g.Call(stage::kHandleRotateAboutUp, Table(g, self), handle, angle);
}
inline void SetChannelBit2Clear(Env& g, u32 self, u32 handle) {
  g.Call(assembly::kHandleSetChannelBit2, Table(g, self), handle, 1u, 0u);
}
inline void VisitParts(Env& g, u32 self, u32 handle) {
  const GroupController c = Record(g, self);
  const u32 model = g.Call(stage::kHandleGetModel, Table(g, self), handle);
  const u32 part = g.Load<u32>(self + 52 + 4 * static_cast<u32>(s32{c.escalation()}));
  g.Call(stage::kModelTreeForAllParts, u32{World(g).model_tree_owner()}, model, part);
}
inline void Cue(Env& g, u32 cue) {
  g.Call(stage::kPlaySoundCue, cue, 0u);
}
inline u32 NextRandom(Env& g) {
  return g.Call(stage::kRandom);
}
inline u32 Copy3(Env& g, u32 to, u32 from) {
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(to + 4 * k, g.Load<u32>(from + 4 * k));
  return to;
}
inline f32 F32(Env& g, Guest<f32> constant) {
  return g[constant];
}
inline f64 F64(Env& g, Guest<f64> constant) {
  return g[constant];
}

}  // namespace qv::game::group
