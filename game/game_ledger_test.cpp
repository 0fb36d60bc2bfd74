// The game's ledger beside the engine's: one entry an address across both, none overlapping
// another, each inside the image's data or the placeholder block.

#include "game/testing/game_ledger.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/image_fixture.h"

namespace qv {
namespace {

using testing::FullLedger;
using testing::LedgerEntry;

TEST(GameLedger, BothLedgersTogetherAreInAddressOrderAndNoTwoEntriesOverlap) {
  const auto ledger = FullLedger();
  ASSERT_EQ(ledger.size(), testing::ImageLedger().size() + testing::GameLedger().size());
  for (size_t i = 1; i < ledger.size(); ++i) {
    const LedgerEntry& before = ledger[i - 1];
    const LedgerEntry& e = ledger[i];
    EXPECT_LE(before.address + before.value.size(), e.address)
        << before.roles << " runs into " << e.roles;
  }
}

TEST(GameLedger, EachGameEntryLiesInTheImageDataOrThePlaceholderBlock) {
  for (const LedgerEntry& e : testing::GameLedger()) {
    SCOPED_TRACE(std::string(e.roles));
    EXPECT_FALSE(e.value.empty());
    EXPECT_FALSE(e.type.empty());
    const uint64_t end = uint64_t{e.address} + e.value.size();
    const bool placeholder = e.address >= game::kPlaceholderBlock && end <= game::kPlaceholderEnd;
    const bool image = e.address >= testing::kGameCodeStart && end <= game::kPlaceholderBlock;
    EXPECT_TRUE(placeholder || image) << std::hex << e.address;
  }
}

}  // namespace
}  // namespace qv
