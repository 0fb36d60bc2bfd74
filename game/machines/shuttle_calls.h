/*
 * Thin inline helpers that turn a controller address and an index into typed records, and a handle
 * into commands on the controller's object table. The table is read from the record at each call,
 * so the helpers hold no state of their own, and the controller's table word must be set before a
 * handle command is used.
 */
#pragma once
// What the shuttle controller's routines share: the entries of other changes' routines,
// the handle commands on the controller's object table, and the focus record.

#include "game/behaviour/stage_calls.h"
#include "game/components/component_records.h"
#include "game/machines/shuttle_records.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/shell.h"

namespace qv::game::shuttle {

// The constructor gives handles this value, and a failed child binding leaves it in the handle
// word.
inline constexpr u32 kNoHandle = 0xFFFFFFFF;

// Plain address arithmetic without a range check; k must be below kStationCount.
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
  return g.Call(sym::game::GetTimeMs);
}
// Brings an f64 result to the precision set in the guest context; callers do this before narrowing
// to f32, as rounding in another order could change the last bit.
inline f64 Precise(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

inline void SetInWorld(Env& g, Guest<ShuttleController> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetInWorld, Table(g, self), handle, on, 0u);
}
inline void SetFlag4(Env& g, Guest<ShuttleController> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetFlag4, Table(g, self), handle, on);
}
inline void StopAnimation(Env& g, Guest<ShuttleController> self, u32 handle) {
  g.Call(sym::game::HandleStopAnimation, Table(g, self), handle);
}
inline void SetMatrix(Env& g, Guest<ShuttleController> self, u32 handle, u32 matrix) {
  g.Call(sym::game::HandleSetMatrix, Table(g, self), handle, matrix);
}
inline void SetModelPosition(Env& g, Guest<ShuttleController> self, u32 handle, u32 position) {
  g.Call(sym::game::HandleSetModelPosition, Table(g, self), handle, position);
}
// The object shown, put to its clip's start and its flag 4 set.
inline void ShowFresh(Env& g, Guest<ShuttleController> self, u32 handle) {
  SetFlag4(g, self, handle, 1);
  SetInWorld(g, self, handle, 1);
  StopAnimation(g, self, handle);
}
// Leaves the animation alone; ShowFresh is what rewinds it.
inline void Hide(Env& g, Guest<ShuttleController> self, u32 handle) {
  SetFlag4(g, self, handle, 0);
  SetInWorld(g, self, handle, 0);
}
// The count is in words, so 16 copies 64 bytes. Copying runs upwards, so an overlapping target
// must not lie above the source.
inline void CopyWords(Env& g, u32 to, u32 from, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}

}  // namespace qv::game::shuttle
