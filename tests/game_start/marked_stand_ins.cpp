#include "tests/game_start/marked_stand_ins.h"

#include <cmath>

#include "base/log.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/image.h"
#include "symbols/table.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {

// Each stand-in's first answer is logged once, by the name of the image's routine it answers
// for: the run's log names every one it needed.
void Marked(Env& g, u32 index, u32 entry) {
  const u32 word = kStandInsSeen + 4 * (index / 32);
  const u32 bit = 1u << (index % 32);
  const u32 seen = g.Load<u32>(word);
  if ((seen & bit) != 0) return;
  g.Store<u32>(word, seen | bit);
  const game::Symbol* symbol = game::FindSymbol(entry);
  if (symbol == nullptr) {
    log::Write(log::Severity::kInfo, "game start: marked stand-in %08X answers for the image",
               entry);
    return;
  }
  log::Write(log::Severity::kInfo, "game start: marked stand-in %.*s answers for the image",
             static_cast<int>(symbol->name.size()), symbol->name.data());
}

// The C runtime's generator: its seed, 1 until the game seeds it, steps as the library's
// does and gives bits 16 to 30.
u32 Rand(Env& g) {
  Marked(g, 40, sym::game::CrtRand.address);
  const u32 seed = g.Load<u32>(kRandSeed) * 214013u + 2531011u;
  g.Store<u32>(kRandSeed, seed);
  return (seed >> 16) & 0x7FFF;
}

// The C runtime's rounding routine, by which a clip counts the passes it has played: the whole
// number of lengths in its time, the whole number at or below it.
f64 Round(Env& g, f64 value) {
  Marked(g, 27, sym::game::CrtRound.address);
  return std::floor(value);
}

void ViewLinkFrame(Env& g, u32) {
  Marked(g, 44, sym::game::ViewLinkFrame.address);
}
void PlayerFrame(Env& g, u32) {
  Marked(g, 45, sym::game::PlayerFrame.address);
  g.Store<u32>(kPlayerFrames, g.Load<u32>(kPlayerFrames) + 1);
}
void UpdateLevelPanels(Env& g) {
  Marked(g, 46, sym::game::UpdateLevelPanels.address);
}

u32 ObjectTypeQuery(Env& g, u32) {
  Marked(g, 28, sym::game::ObjectTypeQuery.address);
  return 2;
}
u32 ClipTypeQuery(Env& g, u32) {
  Marked(g, 29, sym::game::ClipTypeQuery.address);
  return 1;
}

}  // namespace qv::game_start
