/*
 * Looks up, in the ledger's raw bytes, which actions have a named object or animation entry and
 * how long a clip lasts, with one slot test serving both name tables.
 */
#include "tests/game_start/game_disc_player.h"

#include <cstring>

#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/testing/game_ledger.h"

namespace qv::game_start {
namespace {

constexpr uint32_t kNameSize = 40;
constexpr uint32_t kMainActions = 29;

bool Named(uint32_t table, uint32_t action) {
  const uint32_t at = table + kNameSize * action;
  for (const testing::LedgerEntry& e : testing::FullLedger()) {
    // Only an entry starting exactly at the slot counts, so action 3 needs one at table + 120.
    if (e.address == at) return !e.value.empty() && e.value[0] != 0;
  }
  return false;
}

}  // namespace

std::vector<uint32_t> PlayerModelActions() {
  const std::vector<uint8_t>& list = testing::FullLedgerAt(game::kActionListMain).value;
  std::vector<uint32_t> actions;
  // The size test drops a trailing partial word: 10 bytes give two actions.
  for (uint32_t i = 0; i < kMainActions && 4 * i + 4 <= list.size(); ++i) {
    // Little-endian; the cast keeps a top byte of 0x80 or more out of int's sign bit.
    const uint32_t action = list[4 * i] | list[4 * i + 1] << 8 | list[4 * i + 2] << 16 |
                            static_cast<uint32_t>(list[4 * i + 3]) << 24;
    if (Named(game::kActionObjectNames, action)) actions.push_back(action);
  }
  return actions;
}

bool ActionHasEntry(uint32_t action) {
  return Named(game::kActionEntryNames, action);
}

float PlayerClipLength() {
  float span = 0;
  // The entry must hold at least 4 bytes, since the copy checks no size.
  std::memcpy(&span, testing::FullLedgerAt(game::kSpanStep.address).value.data(), 4);
  return span;
}

}  // namespace qv::game_start
