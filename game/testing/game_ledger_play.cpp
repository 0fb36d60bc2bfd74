// The image values the way from the front end into play reads that no other part of the
// ledger holds: the values the level launch, the level's sounds and the level's first frames
// need. No text gives any of them.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "game/common/image_data.h"
#include "game/levels/image_data.h"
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

// The texture dictionaries' rows: none in use, each naming the image's empty text, under
// numbers of their own that no level's selection names.
Bytes TexDictRows() {
  constexpr uint32_t kRows = 39, kRowSize = 12;
  Bytes b(kRows * kRowSize, 0);
  for (uint32_t i = 0; i < kRows; ++i) {
    const uint32_t words[3] = {i + 1, game::kEmptyPathText, 0};
    std::memcpy(b.data() + kRowSize * i, words, sizeof words);
  }
  return b;
}

Bytes Words(const std::vector<uint32_t>& words) {
  Bytes b(4 * words.size());
  std::memcpy(b.data(), words.data(), b.size());
  return b;
}

// A level dispatcher: its case labels in the routine's order, and its byte a level for the
// 33 level numbers. Every level takes the last case, which does nothing: no text says which
// level runs which of the others, and a level of ours has none of the objects they set up.
void AddLevelDispatcher(std::vector<LedgerEntry>& l, std::string_view bytes_role, uint32_t bytes,
                        std::string_view table_role, uint32_t table,
                        const std::vector<uint32_t>& labels) {
  constexpr size_t kLevelNumbers = 33;
  l.push_back({bytes_role, bytes, "u8[33]",
               Bytes(kLevelNumbers, static_cast<uint8_t>(labels.size() - 1)), LedgerSource::kOurs});
  l.push_back({table_role, table, "code", Words(labels), LedgerSource::kOurs});
}

}  // namespace

void AddPlayEntries(std::vector<LedgerEntry>& l) {
  l.push_back({"kAmbientAreaJumpTable", game::kAmbientAreaJumpTable, "code[31]", AmbientAreaCases(),
               LedgerSource::kOurs});
  // "An empty text marks a row that is not in use."
  l.push_back(
      {"kEmptyPathText", game::kEmptyPathText, "text[1]", Bytes(1, 0), LedgerSource::kGiven});
  AddLevelDispatcher(l, "kLevelCreateBytes", game::kLevelCreateBytes, "kLevelCreateTable",
                     game::kLevelCreateTable,
                     {0xACFC5, 0xACFD6, 0xACFE7, 0xACFF8, 0xACFFF, 0xAD00D, 0xAD01B, 0xAD029,
                      0xAD037, 0xAD045, 0xAD053, 0xAD061, 0xAD06F, 0xAD07B});
  AddLevelDispatcher(
      l, "kLevelStartBytes", game::kLevelStartBytes, "kLevelStartTable", game::kLevelStartTable,
      {0xAD165, 0xAD176, 0xAD187, 0xAD198, 0xAD1A2, 0xAD1AC, 0xAD1B6, 0xAD1C4, 0xAD1D2, 0xAD1E0,
       0xAD1EE, 0xAD1FC, 0xAD20A, 0xAD218, 0xAD226, 0xAD234, 0xAD240});
  AddLevelDispatcher(
      l, "kLevelUpdateBytes", game::kLevelUpdateBytes, "kLevelUpdateTable", game::kLevelUpdateTable,
      {0xAD358, 0xAD369, 0xAD37A, 0xAD38B, 0xAD395, 0xAD39F, 0xAD3A9, 0xAD42D, 0xAD43B, 0xAD449,
       0xAD457, 0xAD465, 0xAD473, 0xAD481, 0xAD48F, 0xAD49D, 0xAD4AB, 0xAD4B7});
  AddLevelDispatcher(l, "kLevelDrawBytes", game::kLevelDrawBytes, "kLevelDrawTable",
                     game::kLevelDrawTable,
                     {0xAD5E5, 0xAD5F6, 0xAD607, 0xAD618, 0xAD622, 0xAD629, 0xAD637, 0xAD645,
                      0xAD653, 0xAD661, 0xAD66F, 0xAD67D, 0xAD68B, 0xAD699, 0xAD6A5});
  AddLevelDispatcher(l, "kLevelEndBytes", game::kLevelEndBytes, "kLevelEndTable",
                     game::kLevelEndTable,
                     {0xAD7C5, 0xAD7D6, 0xAD7E7, 0xAD7F8, 0xAD802, 0xAD809, 0xAD817, 0xAD825,
                      0xAD833, 0xAD841, 0xAD84F, 0xAD85D, 0xAD86B, 0xAD879, 0xAD885});
  // The camera's modes 0 to 5 by their case blocks, which lie in the mode order: follow, the
  // four the text numbers 1 to 4, and the shake.
  l.push_back({"kCameraModeTable", game::kCameraModeTable, "code[6]",
               Words({0x63524, 0x6352B, 0x63532, 0x63539, 0x63540, 0x63547}),
               LedgerSource::kInferred});
  // The mode the shake resumes, 1 to 4, by the blocks of those modes' handlers in the same
  // order.
  l.push_back({"kCameraResumeTable", game::kCameraResumeTable, "code[4]",
               Words({0x62513, 0x6251A, 0x62521, 0x62528}), LedgerSource::kInferred});
  // The yaw's selection word 0 to 5 by the snap's case blocks: none, the quarter-turn snap,
  // the heading less and plus a turn's part, the heading. 3 reaches the snap, which tests it
  // for the pitch that follows; the others are ours, in the blocks' order.
  l.push_back({"kCameraSelectionTable", game::kCameraSelectionTable, "code[6]",
               Words({0x5F698, 0x5F6A4, 0x5FAC6, 0x5F6A4, 0x5FADE, 0x5FAF6}), LedgerSource::kOurs});
  l.push_back({"kTexDictRows", game::kTexDictRows, "row[39]", TexDictRows(), LedgerSource::kOurs});
}

}  // namespace qv::testing
