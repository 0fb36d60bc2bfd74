// The audio layer's image values in the game ledger.

#include <cstring>

#include "game/audio/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Words(const std::vector<uint32_t>& words) {
  Bytes b(4 * words.size());
  std::memcpy(b.data(), words.data(), b.size());
  return b;
}

// A switch's case labels are words of the routine's code that only its table names: ours
// are distinct words, label k at `base` + 16 k.
uint32_t Label(uint32_t base, uint32_t k) {
  return base + 16 * k;
}

constexpr uint32_t kCommandLabels = 0x7900;

// The commands' cases by number as the posts use them: the routine lists the cases of
// commands 0 to 3, 5 to 20 and 22 to 27, then the stop of player 0 (command 21), the music
// state (28) and the exit, which 4 and 29, posted by no routine, take.
Bytes AudioCommandTable() {
  constexpr uint32_t kExitCase = game::kAudioCommandCaseCount - 1;
  std::vector<uint32_t> cases;
  for (uint32_t n = 0; n < game::kAudioCommandCount; ++n) {
    uint32_t c;
    if (n == 4 || n == 29) {
      c = kExitCase;
    } else if (n == 21) {
      c = kExitCase - 2;
    } else if (n == 28) {
      c = kExitCase - 1;
    } else {
      c = n < 4 ? n : n < 21 ? n - 1 : n - 2;
    }
    cases.push_back(Label(kCommandLabels, c));
  }
  return Words(cases);
}

Bytes CaseLabels(uint32_t base, uint32_t count) {
  std::vector<uint32_t> labels;
  for (uint32_t k = 0; k < count; ++k) labels.push_back(Label(base, k));
  return Words(labels);
}

}  // namespace

void AddAudioEntries(std::vector<LedgerEntry>& l) {
  l.push_back({"kAudioCommandTable", game::kAudioCommandTable, "code[30]", AudioCommandTable(),
               LedgerSource::kInferred});
  l.push_back({"kAudioCommandCases", game::kAudioCommandCases, "code[29]",
               CaseLabels(kCommandLabels, game::kAudioCommandCaseCount), LedgerSource::kOurs});
}

}  // namespace qv::testing
