// The ledger of the image's values: one entry an address, no two overlapping, each inside
// the image's data or the placeholder block, and every routine word naming a built function.

#include "engine/testing/image_ledger.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/image_fixture.h"
#include "symbols/table.h"

namespace qv::image_ledger_test {
namespace {

using testing::ImageLedger;
using testing::LedgerEntry;

uint32_t WordAt(const LedgerEntry& e, uint32_t at) {
  uint32_t w = 0;
  std::memcpy(&w, e.value.data() + at, 4);
  return w;
}

TEST(ImageLedger, EntriesAreInAddressOrderAndNoTwoOverlap) {
  const auto ledger = ImageLedger();
  ASSERT_FALSE(ledger.empty());
  for (size_t i = 1; i < ledger.size(); ++i) {
    const LedgerEntry& before = ledger[i - 1];
    const LedgerEntry& e = ledger[i];
    EXPECT_LE(before.address + before.value.size(), e.address)
        << before.roles << " runs into " << e.roles;
  }
}

TEST(ImageLedger, EachEntryLiesInTheImageDataOrThePlaceholderBlock) {
  for (const LedgerEntry& e : ImageLedger()) {
    SCOPED_TRACE(std::string(e.roles));
    EXPECT_FALSE(e.value.empty());
    EXPECT_FALSE(e.type.empty());
    const uint64_t end = uint64_t{e.address} + e.value.size();
    const bool placeholder = e.address >= game::kPlaceholderBlock && end <= game::kPlaceholderEnd;
    const bool image = e.address >= testing::kGameCodeStart && end <= game::kPlaceholderBlock;
    EXPECT_TRUE(placeholder || image) << std::hex << e.address;
  }
}

// Words of the image that the engine calls or jumps through: each names a function whose row
// is built, or a case inside the game's code, so that a typo in a name cannot plant a word
// that traps only when a scene reaches it.
TEST(ImageLedger, RoutineWordsNameBuiltFunctionsOrGameCode) {
  for (const LedgerEntry& e : ImageLedger()) {
    const bool routines = e.type.starts_with("code[");
    const bool definition = e.type == "node definition";
    if (!routines && !definition) continue;
    SCOPED_TRACE(std::string(e.roles));
    std::vector<uint32_t> words;
    if (routines) {
      for (uint32_t at = 0; at < e.value.size(); at += 4) words.push_back(WordAt(e, at));
    } else {
      ASSERT_EQ(e.value.size(), game::NodeDefinition::kSize);
      words.push_back(WordAt(e, 0x04));
      ASSERT_NE(words.back(), 0u) << "a node definition without a body";
      if (WordAt(e, 0x10) != 0) words.push_back(WordAt(e, 0x10));
    }
    for (uint32_t w : words) {
      if (w == 0) continue;  // a hook the set leaves empty
      const game::Symbol* symbol = game::FindSymbol(w);
      if (symbol == nullptr) {
        EXPECT_TRUE(w >= testing::kGameCodeStart && w < testing::kGameCodeEnd) << std::hex << w;
        continue;
      }
      EXPECT_TRUE(symbol->built) << symbol->name << " is not built";
    }
  }
}

// Roles that read one word of the image share its entry, so a fixture cannot plant two
// values at one address.
TEST(ImageLedger, RolesThatShareAnAddressShareOneEntry) {
  struct Shared {
    uint32_t address;
    std::string_view role;
  };
  // Each value has one name now; the patch module's quad marker is a second role of the zero.
  const Shared cases[] = {
      {game::kFloatZero.address, "kFloatZero"},
      {game::kPatchQuadMarker, "kPatchQuadMarker"},
      {game::kPatchQuadMarker, "kFloatZero"},
  };
  for (const Shared& c : cases) {
    const LedgerEntry& e = testing::LedgerAt(c.address);
    EXPECT_NE(e.roles.find(c.role), std::string_view::npos) << c.role << " at " << e.roles;
  }
}

}  // namespace
}  // namespace qv::image_ledger_test
