#pragma once
// The game's one random-number generator: the additive feedback generator of 4.3BSD's
// random() with 31 words of state and separation 3, whose sequence for a seed the game
// relies on bit for bit. Its state is a plugin of the engine globals, made at engine start
// and seeded the same way every time.

#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct RandomState : GuestRecord<16> {
  auto state() const { return Field<u32, 0x00>(); }  // 31 words, or 0
  auto front() const { return Field<u32, 0x04>(); }
  auto rear() const { return Field<u32, 0x08>(); }
  auto end() const { return Field<u32, 0x0C>(); }
};

constexpr u32 kRandomPlugin = 0x10C;
constexpr u32 kRandomWords = 31;
constexpr u32 kRandomStartSeed = 0x9A319039;

u32 RandomRegister(Env& g);
u32 RandomOpen(Env& g, u32 object, u32 offset, u32 size);
u32 RandomClose(Env& g, u32 object, u32 offset, u32 size);
void SeedRandom(Env& g, u32 seed);
u32 Random(Env& g);

}  // namespace qv::game
