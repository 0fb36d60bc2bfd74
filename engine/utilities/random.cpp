/*
 * Keeps 31 words of state in a block of its own and draws by adding the word at rear into the word
 * at front, three words ahead. Registration stores the offset through which State finds the record
 * at each call. Opening must set the block and its end before seeding, because seeding itself
 * draws values.
 */
#include "engine/utilities/random.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr u32 kDiscardedAfterSeeding = 310;

RandomState State(Env& g) {
  return g[Guest<RandomState>{kEngineGlobals + g.Load<u32>(kRandomOffset)}];
}

}  // namespace

u32 RandomRegister(Env& g) {
  const s32 offset =
      EngineRegisterPlugin(g, RandomState::kSize, kRandomPlugin, {sym::game::RandomOpen.address},
                           {sym::game::RandomClose.address});
  // Stored even when refused: -1 becomes 0xFFFFFFFF, and State must not be used until a valid
  // offset is back.
  g.Store<u32>(kRandomOffset, static_cast<u32>(offset));
  return offset >= 0 ? 1 : 0;
}

u32 RandomOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const RandomState s = State(g);
  const u32 state = g.Call(EngineMemory(g).allocate(), 4 * kRandomWords);
  // Stored before the test, so a failed allocation leaves 0 and RandomClose frees nothing.
  s.state() = state;
  if (state == 0) return 0;
  s.front() = state + 12;
  s.rear() = state;
  s.end() = state + 4 * kRandomWords;
  SeedRandom(g, kRandomStartSeed);
  return object;
}

u32 RandomClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const RandomState s = State(g);
  if (s.state() != 0) {
    g.Call(EngineMemory(g).free(), u32{s.state()});
    s.state() = 0;
  }
  return object;
}

void SeedRandom(Env& g, u32 seed) {
  const RandomState s = State(g);
  const u32 state = s.state();
  u32 word = seed;
  g.Store<u32>(state, word);
  for (u32 i = 1; i < kRandomWords; ++i) {
    word = word * 1103515245u + 12345u;
    g.Store<u32>(state + 4 * i, word);
  }
  s.front() = state + 12;
  s.rear() = state;
  for (u32 i = 0; i < kDiscardedAfterSeeding; ++i) Random(g);
}

u32 Random(Env& g) {
  const RandomState s = State(g);
  const u32 front = s.front();
  const u32 rear = s.rear();
  const u32 sum = g.Load<u32>(front) + g.Load<u32>(rear);
  g.Store<u32>(front, sum);
  // Both pointers cannot wrap in one draw: when front leaves word 30, rear goes from 27 to 28.
  if (front + 4 >= s.end()) {
    s.front() = u32{s.state()};
    s.rear() = rear + 4;
  } else {
    s.front() = front + 4;
    s.rear() = rear + 4 >= s.end() ? u32{s.state()} : rear + 4;
  }
  return sum >> 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RandomRegister), QV_SYMBOL_ROW(Cdecl, game::RandomOpen),
    QV_SYMBOL_ROW(Cdecl, game::RandomClose),    QV_SYMBOL_ROW(Cdecl, game::SeedRandom),
    QV_SYMBOL_ROW(Cdecl, game::Random),
};

}  // namespace
}  // namespace qv::game
