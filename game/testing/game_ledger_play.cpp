// The image values the way from the front end into play reads that no other part of the
// ledger holds: the values the level's sounds, its load and its first frames need. No text
// gives any of them but the empty text.

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/common/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The ambient sound sources' areas: area n takes the routine's case n (the cases in the
// order it lists them), and the areas past its 24 filled cases the empty one.
Bytes AmbientAreaCases() {
  constexpr uint32_t kCases[] = {
      0x121A39, 0x121B2F, 0x121B9B, 0x121C4B, 0x121CD6, 0x121D04, 0x121D51, 0x121DD9, 0x121E86,
      0x121F9A, 0x122044, 0x122072, 0x122189, 0x1221F8, 0x122229, 0x12239D, 0x12242B, 0x12259C,
      0x122674, 0x12270B, 0x122822, 0x122853, 0x1228E4, 0x122912, 0x12299B,
  };
  constexpr uint32_t kAreas = 31;
  Bytes b(4 * kAreas);
  for (uint32_t area = 0; area < kAreas; ++area) {
    const uint32_t label = kCases[std::min<size_t>(area, std::size(kCases) - 1)];
    std::memcpy(b.data() + 4 * area, &label, 4);
  }
  return b;
}

}  // namespace

void AddPlayEntries(std::vector<LedgerEntry>& l) {
  l.push_back({"kAmbientAreaJumpTable", game::kAmbientAreaJumpTable, "code[31]", AmbientAreaCases(),
               LedgerSource::kOurs});
  // "An empty text marks a row that is not in use."
  l.push_back(
      {"kEmptyPathText", game::kEmptyPathText, "text[1]", Bytes(1, 0), LedgerSource::kGiven});
  // The mode the shake resumes, 1 to 4, by the blocks of those modes' handlers in the same
  // order.
  l.push_back({"kCameraResumeTable", game::kCameraResumeTable, "code[4]",
               Words({0x62513, 0x6251A, 0x62521, 0x62528}), LedgerSource::kInferred});
}

}  // namespace qv::testing
