#pragma once
// What the assembly controller's routines share: the routines of other changes and the
// controller's own later steps they call at their entries, the game context's object
// table, child-list owner and camera, and the focus record.

#include "engine/transforms/matrix.h"
#include "game/behaviour/assembly_records.h"
#include "game/behaviour/stage_calls.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"

namespace qv::game::assembly {

// The controller's own steps, called at their entries.

inline constexpr u32 kNoHandleWord = 0xFFFFFFFF;
inline constexpr u32 kHeldByCamera = 0xFFFF;

// The game context (the world record) and its members; 0 without one.
inline u32 Table(Env& g) {
  return g[CurrentWorldRoot(g)].object_table().Get().address;
}
inline u32 ChildOwner(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}
inline u32 Now(Env& g) {
  return g.Call(sym::game::GetTimeMs);
}
inline u32 HandleOf(Env& g, Guest<AssemblyController> self, u32 part) {
  return g[self].handles()[part];
}
inline void SetInWorld(Env& g, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetInWorld, Table(g), handle, on, 0u);
}
inline void StopAnimation(Env& g, u32 handle) {
  g.Call(sym::game::HandleStopAnimation, Table(g), handle);
}
inline void SetMatrix(Env& g, u32 handle, u32 matrix) {
  g.Call(sym::game::HandleSetMatrix, Table(g), handle, matrix);
}
inline bool FlagSet(Env& g, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g), handle) == 1;
}
inline void SetFlag4(Env& g, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetFlag4, Table(g), handle, on);
}
// The shake's first amplitude: 0 while no shake runs.
inline bool Shaking(Env& g, Guest<AssemblyController> self) {
  return g.Call(sym::game::GetMember1B, self.address + AssemblyController::kShake) != 0;
}
inline void Shake(Env& g, Guest<AssemblyController> self, u32 amplitude) {
  g.Call(sym::game::SetMember1, self.address + AssemblyController::kShake, amplitude);
}
// The home matrix's position row.
inline u32 HomePosition(Guest<AssemblyController> self) {
  return self.address + AssemblyController::kHome + Matrix::kPosition;
}
// The camera moved to the point, then its three values set against its frame's last three.
void MoveCamera(Env& g, Guest<AssemblyController> self, u32 camera, const f32 point[3], f32 yaw,
                f32 pitch, f32 zoom);
// A view of the scene from the point, boxed around the focus record; the camera's view
// records cleared first when asked. A refused shot record skips only the hand-over.
void FrameScene(Env& g, u32 camera, const f32 point[3], const f32 words[4], bool clear_first);
inline void CopyMatrix(Env& g, u32 to, u32 from) {
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}

}  // namespace qv::game::assembly
