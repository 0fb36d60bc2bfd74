#pragma once
// The game's code and key mappings over small tables of the image, and the small
// animations some records step: a carousel of values and an eight-slot wave.

#include "game/records/ribbon.h"
#include "runtime/guest.h"

namespace qv::game {

struct Targeted : GuestRecord<0xA74> {
  auto value() const { return Field<f32, 0xA60>(); }
  auto target_id() const { return Field<u32, 0xA70>(); }
};
struct Waving : GuestRecord<0x14> {
  auto state() const { return Field<u8, 0x0D>(); }
  auto timer() const { return Field<s32, 0x10>(); }
};

// 0 to 30, or 127 for a code above 30.
u32 MapCodeToValue(Env& g, u8 code);
// The value of the first equal key; 0xFFFFFFFF (A) or 0 (B, C, D) when none is.
u32 MapKeyA(Env& g, u32 key);
u32 UnmapKeyA(Env& g, u32 value);
u32 MapKeyB(Env& g, u32 key);
u32 MapKeyC(Env& g, u32 key);
u32 MapKeyD(Env& g, u32 key);
u32 ValueForFirstSetBit(Env& g, u8 mask);
u8 PickByteTable(Env& g, u8 index, u32 which);
// The ribbon's length factor of its frame while it grows, else 0.
f32 CycleFloat(Env& g, Guest<Ribbon> self);
f32 StateFloatConstant(Env& g, u32 self, u32 record, u32, u32);
// The window the float at +0xA60 lies in, 0 to 7, or -1.
s32 FindTargetWindow(Env& g, Guest<Targeted> self);
u32 TargetIfSet(Env& g, Guest<Targeted> self);
void StepCarousel(Env& g, u32 self, u32 n);
void StepWave(Env& g, Guest<Waving> self);

}  // namespace qv::game
