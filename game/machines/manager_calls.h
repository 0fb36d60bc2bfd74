/*
 * Wraps the engine's handle commands so that a caller passes the manager and a handle, while the
 * object table is read from the manager on each call. Station and variant views are computed from
 * the manager's address by a fixed stride, so writing through one changes the manager's own
 * memory, not a copy.
 */
#pragma once
// What the global manager's routines share: the entries of other changes' routines and the
// handle commands on the manager's object table.

#include "game/machines/manager_records.h"
#include "game/machines/shuttle_calls.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"

namespace qv::game::manager {

using shuttle::kNoHandle;

inline u32 Table(Env& g, Guest<GlobalManager> self) {
  return g[self].table();
}
// Precondition: e is below GlobalManager::kStationCount, as in the callers' loops; the stride
// arithmetic takes the index as given.
inline u32 StationAddress(Guest<GlobalManager> self, u32 e) {
  return self.address + GlobalManager::kStations + ShuttleStation::kSize * e;
}
inline ShuttleStation StationOf(Env& g, Guest<GlobalManager> self, u32 e) {
  return g[Guest<ShuttleStation>{StationAddress(self, e)}];
}
inline ManagerVariantGroup VariantOf(Env& g, Guest<GlobalManager> self, u32 e) {
  return g[Guest<ManagerVariantGroup>{self.address + GlobalManager::kVariants +
                                      ManagerVariantGroup::kSize * e}];
}
// The handle a child record holds; -1 for a record the level lacked.
inline u32 HandleOf(Env& g, u32 record) {
  return record != 0 ? g.Load<u32>(record + 52) : kNoHandle;
}
inline void SetInWorld(Env& g, Guest<GlobalManager> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetInWorld, Table(g, self), handle, on, 0u);
}
inline void SetFlag4(Env& g, Guest<GlobalManager> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetFlag4, Table(g, self), handle, on);
}
inline void StopAnimation(Env& g, Guest<GlobalManager> self, u32 handle) {
  g.Call(sym::game::HandleStopAnimation, Table(g, self), handle);
}
inline void SetMatrix(Env& g, Guest<GlobalManager> self, u32 handle, u32 matrix) {
  g.Call(sym::game::HandleSetMatrix, Table(g, self), handle, matrix);
}
// `record` is the address of a sound record, not a handle. The command's result replaces the
// record's first word, so the next use of that record works on the updated value.
inline void StopSound(Env& g, u32 record) {
  g.Store<u32>(record, g.Call(sym::game::StopSoundHandle, record, 0u));
}
inline f32 F32(Env& g, Guest<f32> at) {
  return g.Load<f32>(at.address);
}
inline f64 F64(Env& g, Guest<f64> at) {
  return g.Load<f64>(at.address);
}

}  // namespace qv::game::manager
