// The image values of the level's ring effect in the game ledger: the texture it is drawn
// with, the heights and rate of its columns, the turn its closing ring is divided over, the
// alpha numerator of that ring and the jump table of its colour rule by state. The placement
// of the actor starts the effect, and the actor's control waits until it has run its course,
// so level 1 is played only once these let the effect's states follow each other.

#include <cstring>
#include <string_view>
#include <vector>

#include "game/common/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

void AddRingEntries(std::vector<LedgerEntry>& l) {
  // The texture's name: level 1's dictionary holds one texture, "spark", and the effect's
  // read finds it there before it looks on the disc. The image's own name is not known.
  Bytes name(8, 0);
  std::memcpy(name.data(), "spark", 5);
  l.push_back({"kRingEffectTextureName", game::kRingEffectTextureName, "text[8]", name,
               LedgerSource::kOurs});
  // The closing ring's vertices are 90 steps of "the full turn", the angles in radians.
  l.push_back({"kRingEffectFullTurn", game::kRingEffectFullTurn.address, "f32", Float(6.2831855f),
               LedgerSource::kInferred});
  // Alpha is the low byte of this over the radius, which closes from 36 to 6: 1500 keeps it
  // inside a byte, from 41 to 250, the ring growing more opaque as it closes.
  l.push_back({"kRingEffectAlphaNumerator", game::kRingEffectAlphaNumerator.address, "f32",
               Float(1500.0f), LedgerSource::kOurs});
  // The column sinks from 47 to 10 by (rate / h) * dt / 25 a millisecond: 20 takes it down in
  // about 1.3 s; the narrow column then sinks from 10 to 2 at 2 / 25 a millisecond.
  l.push_back({"kRingEffectColumnRate", game::kRingEffectColumnRate.address, "f32", Float(20.0f),
               LedgerSource::kOurs});
  l.push_back({"kRingEffectNarrowEnd", game::kRingEffectNarrowEnd.address, "f32", Float(2.0f),
               LedgerSource::kOurs});
  // States 1 to 4 pick the four colour rules in the order the text lists them: the closing
  // ring's alpha from its radius, the column's stripes, the narrow column's fade, and nothing.
  Bytes cases(4 * 4);
  for (uint32_t i = 0; i < 4; ++i)
    std::memcpy(cases.data() + 4 * i, &game::kRingEffectColourCases[i], 4);
  l.push_back({"kRingEffectColourTable", game::kRingEffectColourTable, "code[4]", cases,
               LedgerSource::kInferred});
}

}  // namespace qv::testing
