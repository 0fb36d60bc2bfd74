#pragma once
// What the stage controller's routines share: the entries of the routines of other changes
// they call, the handle commands on the controller's object table, the world record and the
// focus record, the area children and their spots (each looked up and checked against the
// list's count), and the x87 precision of intermediate results.

#include "engine/core/guest_locals.h"
#include "game/behaviour/stage_records.h"
#include "game/common/guest_text.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game::stage {

// Handle commands on the object table.

// Children, level objects and their bodies.

// Audio.

// The camera object.

// The focus record and the game's state machines.

// The engine's maths, boxes, segment test and immediate mode.

inline constexpr u32 kCueMarker = 0x2000021;
inline constexpr u32 kCueAreaDone = 0x200001B;
inline constexpr u32 kCueLiftDown = 0x200001C;
inline constexpr u32 kCueLevelEnd = 0x200001D;
inline constexpr u32 kCueLaunch = 0x200001E;
inline constexpr u32 kCueLanding = 0x200001F;
inline constexpr u32 kCueCycleEnd = 0x200001A;
inline constexpr u32 kHeldByCamera = 0xFFFF;

inline u32 Clock(Env& g) {
  return g[CurrentWorldRoot(g)].time();
}
// The focus record's index in 19 to 32, where it is busy.
inline bool FocusBusy(Env& g) {
  const u32 index = static_cast<u32>(s32{g[CurrentActor(g)].index()});
  return index - 19 <= 13;
}
inline f64 Precise(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

inline void SetInWorld(Env& g, Guest<StageController> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetInWorld, u32{g[self].table()}, handle, on, 0u);
}
inline void StopAnimation(Env& g, Guest<StageController> self, u32 handle) {
  g.Call(sym::game::HandleStopAnimation, u32{g[self].table()}, handle);
}
inline bool FlagSet(Env& g, Guest<StageController> self, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, u32{g[self].table()}, handle) != 0;
}
inline u32 GetMatrix(Env& g, Guest<StageController> self, u32 handle) {
  return g.Call(sym::game::HandleGetMatrix, u32{g[self].table()}, handle);
}
inline u32 GetPosition(Env& g, Guest<StageController> self, u32 handle) {
  return g.Call(sym::game::HandleGetPosition, u32{g[self].table()}, handle);
}
inline void SetModelPosition(Env& g, Guest<StageController> self, u32 handle, u32 position) {
  g.Call(sym::game::HandleSetModelPosition, u32{g[self].table()}, handle, position);
}
inline void SetClipValue(Env& g, Guest<StageController> self, u32 handle, f32 value) {
  g.Call(sym::game::HandleSetCurrentClipValue, u32{g[self].table()}, handle, value);
}
inline void RotateAboutUp(Env& g, Guest<StageController> self, u32 handle, f32 angle) {
  g.Call(sym::game::HandleRotateAboutUp, u32{g[self].table()}, handle, angle);
}
inline void SetScale(Env& g, Guest<StageController> self, u32 handle, u32 scale) {
  g.Call(sym::game::HandleSetScale, u32{g[self].table()}, handle, scale);
}
inline void Cue(Env& g, u32 cue) {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}
inline void AudioState(Env& g, u32 state) {
  g.Call(sym::game::UpdateAudioState, state);
}
inline u32 FindChild(Env& g, Guest<StageController> self, u32 id) {
  return g.Call(sym::game::ChildListFindById, u32{g[self].child_owner()}, id);
}
inline void SetTransform(Env& g, Guest<StageController> self, u32 node, u32 point) {
  g.Call(sym::game::LevelObjectSetTransform, u32{g[self].holder()}, node, point);
}
inline void Show(Env& g, Guest<StageController> self, u32 shown, u32 hidden) {
  SetInWorld(g, self, shown, 1);
  SetInWorld(g, self, hidden, 0);
}
inline u32 NextRandom(Env& g) {
  return g.Call(sym::game::Random);
}

// An area child: its matrix at +80, the word +224 the stage switches, its point list at +236
// (the count at +4, at +12 the address of the word holding the first spot).
struct AreaChild : GuestRecord<240> {
  static constexpr u32 kMatrix = 80;
  auto parked() const { return Field<u32, 224>(); }
  auto points() const { return Field<u32, 236>(); }
};
struct SpotList : GuestRecord<16> {
  auto count() const { return Field<u32, 4>(); }
  auto first() const { return Field<u32, 12>(); }
};

// The number of spots in the child's list; 0 without a child or list.
u32 SpotCount(Env& g, u32 child);
// Spot k of the area (its id +436 or +452) as the controller's spot words address it, or 0
// past the child's count or without the child.
u32 SpotAddress(Env& g, Guest<StageController> self, u32 area_id, u32 k);
// Spot k moved through the area child's matrix into out; false (out untouched) without the
// child or past its count.
bool SpotWorldPosition(Env& g, Guest<StageController> self, u32 area_id, u32 k, u32 out);
// Sets (1) or clears (0) the flag bytes of area A's spots 40 to 79 whose words are -1.
void SetSpotFlags(Env& g, Guest<StageController> self, u8 value);
// Copies the object's 64-byte matrix into the matrix of its child, when both exist.
// Inline: the pieces step makes it for every flying piece.
inline void CopyMatrixToChild(Env& g, Guest<StageController> self, u32 handle, u32 child_id) {
  const u32 matrix = GetMatrix(g, self, handle);
  const u32 child = FindChild(g, self, child_id);
  if (matrix == 0 || child == 0) return;
  const u32 to = child + AreaChild::kMatrix;
  // One block move; CopyGuest traps a range that leaves the 4 GB space.
  if (to > 0xFFFFFFC0u || matrix > 0xFFFFFFC0u) return CopyGuest(g, to, matrix, 64);
  GuestMemmove(g, to, matrix, 64);
}
// The frame-time factor: the rate constant times the frame's clock difference (unsigned, as
// a float) over the milliseconds of a second.
f32 FrameFactor(Env& g);
// The first free piece (state 0) from index 0, or kNoPiece.
inline constexpr u32 kNoPiece = 0xFFFFFFFF;
u32 FirstFreePiece(Env& g, Guest<StageController> self);

}  // namespace qv::game::stage
