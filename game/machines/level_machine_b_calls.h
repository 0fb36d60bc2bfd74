#pragma once
// What level machine B's per-frame machines call beyond machine A's calls, the image's
// tables and values they read in place, and their shared helpers.

#include "game/common/guest_calls.h"
#include "game/machines/image_data.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/machines/level_machine_b.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game::level_b {

inline constexpr u32 kSlotFree = 0;
inline constexpr u32 kSlotLaunched = 1;
inline constexpr u32 kSlotArmed = 2;
inline constexpr u32 kSlotVolley = 4;
inline constexpr u32 kNoPick = 9;
inline constexpr u32 kPairCodes = 10;
inline constexpr u32 kFreeMarker = 0;
inline constexpr u32 kHeldMarker = 0xFFFF;
inline constexpr u32 kChildHandle = 52;
inline constexpr u32 kNodeWord = 144;
inline constexpr u32 kNodePoints = 236;

inline LevelSlot SlotB(Env& g, Guest<LevelMachineB> self, u32 i) {
  return g[Guest<LevelSlot>{self.address + LevelMachineB::kSlotBase + LevelSlot::kSize * i}];
}
inline BoundEntryB EntryB(Env& g, Guest<LevelMachineB> self, u32 e) {
  return g[Guest<BoundEntryB>{LevelMachineBEntry(self, e)}];
}
inline bool SlotFree(Env& g, Guest<LevelMachineB> self, u32 i) {
  return SlotB(g, self, i).state() == kSlotFree;
}
// The current state's object; the state indexes the handles as the image does.
inline u32 StateHandle(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  return g.Load<u32>(m.state_handles().Address() + 4 * u32(s32{m.state()}));
}
inline bool ShakeFree(Env& g, Guest<LevelMachineB> self) {
  return g.Call(sym::game::GetMember1B, self.address + LevelMachineB::kShake) == 0;
}
inline void PoseToState(Env& g, Guest<LevelMachineB> self) {
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineB::kPose);
  g.Call(sym::game::HandleSetMatrix, level_a::Table(g), StateHandle(g, self),
         self.address + LevelMachineB::kPose);
}
inline void Cue(Env& g, u32 cue) {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}

}  // namespace qv::game::level_b
