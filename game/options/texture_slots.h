#pragma once
// The numbered texture slots of the front end's pictures, loaded on demand and released
// one at a time or by the group the image's registry gives each slot, and the short
// scrolling log of every load, failed load and release, with its overlay.

#include "runtime/guest.h"

namespace qv::game {

// A slot: the registry's flags (the low byte goes to a loaded texture's filtering byte),
// its file name inside the registry (0: none) and its loaded texture (0: none).
struct TexSlot : GuestRecord<12> {
  auto flags() const { return Field<u32, 0>(); }
  auto name() const { return Field<u32, 4>(); }
  auto texture() const { return Field<u32, 8>(); }
};
// An entry of the image's registry; slot id 0 marks an empty one.
struct TextureRegistryEntry : GuestRecord<40> {
  auto slot_id() const { return Field<u32, 0>(); }
  auto group() const { return Field<u8, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto name() const { return Field<u8[28], 12>(); }
};
// A log entry, oldest first: slot id -1 and kind 255 when empty.
struct TexSlotLogEntry : GuestRecord<8> {
  auto slot_id() const { return Field<s32, 0>(); }
  auto kind() const { return Field<u8, 4>(); }
};

inline constexpr u32 kTexSlotCount = 32;
inline constexpr u32 kTexSlotRegistrySize = 32;
inline constexpr u32 kTexSlotLogSize = 160;
enum TexSlotLogKind : u8 {
  kSlotLoaded = 1,
  kSlotLoadFailed = 2,
  kSlotReleased = 3,
  kSlotLogEmpty = 255,
};

// The slot of an id, indexed as the game does (past slot 31 only the image tells what lies).
Guest<TexSlot> TexSlotOf(s32 id);

void TexSlotsInit(Env& g);
void TexSlotsShutdown(Env& g);
u32 TexSlotGet(Env& g, s32 id);
u32 TexSlotIsLoaded(Env& g, s32 id);
u32 TexSlotGetOrLoad(Env& g, s32 id);
// 1 for an empty slot, else the texture release's result.
u32 TexSlotRelease(Env& g, s32 id);
// Group 31 also covers slots 8, 3 and 4, after the registry's entries. Both give 1.
u32 TexGroupRelease(Env& g, u8 group);
u32 TexGroup1Release(Env& g);
u32 TexGroupLoad(Env& g, u8 group, u32 show_progress);
void TexSlotLogShift(Env& g);
void TexSlotLogAdd(Env& g, s32 id, u8 kind);
void DrawTexSlotLog(Env& g);

}  // namespace qv::game
