// The world record's manager constructors on used blocks: the table and the listed words,
// every other byte kept; and a fresh child-list owner with no child to find.

#include "game/levels/manager_constructors.h"

#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/image_data.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game::manager_constructors_test {
namespace {

// What one constructor should do to its block. A byte that vtable, words and cleared_halves do not
// cover must come through unchanged, so a missing entry here fails the test just as a wrong value
// does.
struct Constructed {
  const char* name;
  u32 entry;
  u32 size;
  u32 vtable;
  std::vector<std::pair<u32, u32>> words;  // offset, value
  std::vector<u32> cleared_halves;         // 16-bit words cleared
};

std::vector<std::pair<u32, u32>> CameraWords() {
  std::vector<std::pair<u32, u32>> words;
  // Each start offset stands for three words: 32 gives 32, 36 and 40. The constructor's two
  // snapshot vectors and its final pair are not in this list but among the single zero words
  // below.
  for (const u32 v : {32u, 44u, 96u, 108u, 120u, 132u, 144u, 156u, 168u, 180u}) {
    for (u32 k = 0; k < 3; ++k) words.push_back({v + 4 * k, 0});
  }
  for (const u32 at : {56u, 216u, 220u}) words.push_back({at, 0xFFFFFFFF});
  for (const u32 at : {4u, 16u, 20u}) words.push_back({at, 1});
  for (const u32 at : {8u,   12u,  24u,  28u,  60u,  68u,  72u,  76u,  80u,  84u,  92u,
                       192u, 204u, 208u, 212u, 224u, 228u, 232u, 236u, 240u, 244u, 248u}) {
    words.push_back({at, 0});
  }
  return words;
}

// For the child-list owner, offset 8 is listed as a half: bytes 8 and 9 are cleared, while 10 and
// 11 must keep the fill.
std::vector<Constructed> Constructors() {
  return {
      {"ChildListOwnerCtor",
       sym::game::ChildListOwnerCtor.address,
       428,
       0x2BAE4C,
       {{416, 0}, {420, 0}, {424, 0x4000000}, {4, 0}, {12, 0}},
       {8}},
      {"CameraRecordCtor", sym::game::CameraRecordCtor.address, 256, 0x2BAF24, CameraWords(), {}},
      {"PathEntryManagerCtor", sym::game::PathEntryManagerCtor.address, 48, 0x2BB060, {}, {}},
      {"ModelPartVisitorCtor", sym::game::ModelPartVisitorCtor.address, 16, 0x2BA020, {}, {}},
      {"ContactTriggerRecordCtor",
       sym::game::ContactTriggerRecordCtor.address,
       16,
       0x2BADE8,
       {},
       {}},
      {"ShadowCasterConstruct",
       sym::game::ShadowCasterConstruct.address,
       20,
       0x2C0C74,
       {{4, 0}, {8, 0}},
       {}},
      {"RibbonCtor", sym::game::RibbonCtor.address, 132, 0x2BED8C, {}, {}},
  };
}

class ManagerConstructorsTest : public testing::GameFixture {};

TEST_F(ManagerConstructorsTest, ConstructorsStoreTheirWordsAndKeepEveryOtherByte) {
  Env g = env();
  for (const Constructed& c : Constructors()) {
    // Eight bytes more than the object, so that a write past its end is seen.
    const u32 block = Allocate(c.size + 8);
    // A non-zero fill tells a byte that was cleared from one that was never written.
    for (u32 i = 0; i < c.size + 8; ++i) g.Store<u8>(block + i, 0xCD);
    EXPECT_EQ(CallThiscall(c.entry, block), block) << c.name;
    // The table's own four bytes count as written from the start.
    std::set<u32> written = {0, 1, 2, 3};
    EXPECT_EQ(g.Load<u32>(block), c.vtable) << c.name;
    for (const auto& [offset, value] : c.words) {
      EXPECT_EQ(g.Load<u32>(block + offset), value) << c.name << " +" << offset;
      for (u32 b = 0; b < 4; ++b) written.insert(offset + b);
    }
    for (const u32 offset : c.cleared_halves) {
      EXPECT_EQ(g.Load<u16>(block + offset), 0u) << c.name << " +" << offset;
      written.insert(offset);
      written.insert(offset + 1);
    }
    // Runs over the eight extra bytes as well, since no expected offset reaches them.
    for (u32 i = 0; i < c.size + 8; ++i) {
      if (written.count(i) == 0) {
        EXPECT_EQ(g.Load<u8>(block + i), 0xCDu) << c.name << " +" << i;
      }
    }
  }
}

// With the block filled beforehand, a first-child word left alone would send the search to
// 0xCDCDCDCD. The ids tried are the fill pattern itself and the first id a new owner would give
// out; an empty list answers 0 to both.
TEST_F(ManagerConstructorsTest, ChildListOwnerCtorLeavesNoChildToFind) {
  const u32 owner = Allocate(428);
  for (u32 i = 0; i < 428; ++i) env().Store<u8>(owner + i, 0xCD);
  CallThiscall(sym::game::ChildListOwnerCtor.address, owner);
  EXPECT_EQ(CallThiscall(sym::game::ChildListFindById.address, owner, 0xCDCDCDCDu), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ChildListFindById.address, owner, 0x4000000u), 0u);
}

}  // namespace
}  // namespace qv::game::manager_constructors_test
