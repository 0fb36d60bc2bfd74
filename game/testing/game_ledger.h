#pragma once
// The ledger of the image's values extended to the game: the entries of the game's own
// image_data.h files that the game's start-up reads, beside the engine's ledger
// (engine/testing/image_ledger.h), in the same form. A value a text gives is planted as
// given; a value of ours is marked, as chosen, as inferred from the flow a text describes,
// or as a stand-in word where the image holds an entry no row of ours answers. Game
// fixtures plant their defaults from here (GameFixture::PlantFromLedger); the synthetic
// game's executable carries every entry at its address.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/testing/image_ledger.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"

namespace qv::testing {

// The slots of a front-end screen's class table that no text fills hold entries of the image
// that no row answers: a stand-in of the tests' own range for each screen id and slot, which
// the synthetic game answers as a method that does nothing.
constexpr uint32_t kScreenSlotStandIns = dispatch::kFirstTestStandIn + 0xE00;
constexpr uint32_t kScreenSlots = 9;  // the slots the front end calls
constexpr uint32_t ScreenSlotStandIn(uint32_t screen_id, uint32_t slot) {
  return dispatch::StandInAddress(kScreenSlotStandIns + 16 * screen_id + slot);
}

// The game's entries, in address order.
std::span<const LedgerEntry> GameLedger();
// The engine's and the game's entries together, in address order.
std::span<const LedgerEntry> FullLedger();
// The entry of either ledger at an address; a test aborts on an address neither holds.
const LedgerEntry& FullLedgerAt(uint32_t address);
// The entries of either ledger at these addresses, as data to plant.
std::vector<ImageDatum> FullLedgerData(std::initializer_list<uint32_t> addresses);
// Plants the entries of either ledger at these addresses, as the synthetic game's
// executable carries them.
void PlantFromLedger(Env& g, std::initializer_list<uint32_t> addresses);
// The entries of both ledgers of one source.
size_t FullLedgerEntries(LedgerSource source);

}  // namespace qv::testing
