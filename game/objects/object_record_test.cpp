// The clip entry's initialiser and equality, the record initialisers, the pair and the
// object's destructor body.

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::object_record_test {
namespace {

using testing::Fake;
using testing::GameFixture;

using Method0 = Fake<u32(u32), Convention::kThiscall>;

// Fixture that replaces the two timing record routines with fakes, so the tests see just what the
// clip entry code does itself. The reset fake writes nothing and logs its calls; the equality fake
// returns timing_answer, which a test may change between calls.
class ObjectRecords : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The fakes go in after the base fixture is up and come out before it is torn down.
    timing_init.emplace(sym::game::ClipPlayRecordReset.address, [](u32 self) { return self; });
    timing_equals.emplace(sym::game::ClipPlayRecordEqual.address,
                          [this](u32, u32) { return timing_answer; });
  }
  void TearDown() override {
    timing_init.reset();
    timing_equals.reset();
    GameFixture::TearDown();
  }
  // The result is a view, so assigning through it writes the entry in guest memory.
  ClipEntry Entry(u32 at) { return env()[Guest<ClipEntry>{at}]; }

  std::optional<Method0> timing_init;
  std::optional<Fake<u32(u32, u32)>> timing_equals;
  u32 timing_answer = 1;
};

TEST_F(ObjectRecords, ClipEntryInitSetsItsWordsAndTheTimingRecord) {
  const u32 entry = Allocate(ClipEntry::kSize);
  // Every word starts as a pattern that is neither 0 nor 1, so a field the initialiser skips shows
  // up in the checks below.
  for (u32 i = 0; i < ClipEntry::kSize; i += 4) env().Store<u32>(entry + i, 0xCDCDCDCD);
  EXPECT_EQ(CallThiscall(sym::game::ClipEntryInit.address, entry), entry);
  const ClipEntry e = Entry(entry);
  EXPECT_EQ(e.resource(), 0u);
  EXPECT_EQ(e.word4(), 1u);
  EXPECT_EQ(e.word40(), 1u);
  EXPECT_EQ(e.float44(), 0.0f);
  EXPECT_EQ(e.word48(), 1u);
  EXPECT_EQ(e.float52(), 0.0f);
  ASSERT_EQ(timing_init->calls().size(), 1u);
  // The timing record sits at +8 in the entry, and that address must be what the reset receives.
  EXPECT_EQ(std::get<0>(timing_init->calls()[0].args), entry + 8);
}

TEST_F(ObjectRecords, ClipEntryEqualsComparesFloatsAsFloats) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 a, b;
    u32 equal;
  };
  // The first and last pairs tell float comparison from bit comparison: 0.0 and -0.0 differ in
  // bits yet are equal, and one NaN has the same bits on both sides yet is unequal.
  const Case cases[] = {{0.0f, -0.0f, 1}, {1.5f, 1.5f, 1}, {1.0f, 2.0f, 0}, {nan, nan, 0}};
  const u32 a = Allocate(ClipEntry::kSize);
  const u32 b = Allocate(ClipEntry::kSize);
  // Both entries start from the same words, so the float under test alone decides each case.
  CallThiscall(sym::game::ClipEntryInit.address, a);
  CallThiscall(sym::game::ClipEntryInit.address, b);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    Entry(a).float44() = c.a;
    Entry(b).float44() = c.b;
    EXPECT_EQ(CallThiscall(sym::game::ClipEntryEquals.address, a, b) & 0xFF, c.equal);
  }
  // The loop ends on NaN, which would make every later comparison fail, so +44 is set back before
  // +52 is tried.
  Entry(a).float44() = 0.0f;
  Entry(b).float44() = 0.0f;
  Entry(b).float52() = -0.0f;
  EXPECT_EQ(CallThiscall(sym::game::ClipEntryEquals.address, a, b) & 0xFF, 1u);
  timing_answer = 0x100;  // the timing records' answer counts by its low byte
  EXPECT_EQ(CallThiscall(sym::game::ClipEntryEquals.address, a, b) & 0xFF, 0u);
  // Back to a matching timing answer, so the 0 expected next can come from word48 alone.
  timing_answer = 1;
  Entry(b).word48() = 2;
  EXPECT_EQ(CallThiscall(sym::game::ClipEntryEquals.address, a, b) & 0xFF, 0u);
}

TEST_F(ObjectRecords,
       ClipPlayRecordInitScrollLayerInitPartQueryInitRecordCInitPartVisitorRecordInit) {
  // This fake leaves the record as it is, so RecordCInit must show no cleared words in the table.
  Method0 record_c(sym::game::QuadClear.address, [](u32 self) { return self; });
  struct Case {
    const char* name;
    u32 entry;
    u32 cleared_a;  // words the routine clears, 0 for none
    u32 cleared_b;
  };
  const Case cases[] = {
      {"ClipPlayRecordInit", sym::game::ClipPlayRecordInit.address, 0, 0},
      {"ScrollLayerInit", sym::game::ScrollLayerInit.address, 8, 12},
      {"PartQueryInit", sym::game::PartQueryInit.address, 12, 0},
      {"RecordCInit", sym::game::RecordCInit.address, 0, 0},
      {"PartVisitorRecordInit", sym::game::PartVisitorRecordInit.address, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The word at offset n starts as n / 4 + 1, so +8 holds 3. The fifth word, at +16, lies past a
    // 16-byte scroll layer and must survive its reset.
    const u32 record = PlantWords({1, 2, 3, 4, 5});
    EXPECT_EQ(CallThiscall(c.entry, record), record);
    for (u32 at = 0; at < 20; at += 4) {
      // Offset 0 is shut out because 0 in the table means no cleared word.
      const bool cleared = at != 0 && (at == c.cleared_a || at == c.cleared_b);
      EXPECT_EQ(env().Load<u32>(record + at), cleared ? 0u : at / 4 + 1) << at;
    }
  }
  // One call each over the whole table: the other three initialisers must not reach either fake.
  EXPECT_EQ(timing_init->calls().size(), 1u);
  EXPECT_EQ(record_c.calls().size(), 1u);
}

TEST_F(ObjectRecords, PairInitAndObjectDestroy) {
  const u32 pair = PlantWords({7, 7});
  EXPECT_EQ(CallThiscall(sym::game::PairInit.address, pair), pair);
  EXPECT_EQ(env().Load<u32>(pair), 0u);
  EXPECT_EQ(env().Load<u32>(pair + 4), 1u);

  std::vector<u32> seen;
  // Logs the virtual table found on entry, then writes another one as a base destructor would.
  // That proves both the order of the two steps and that nothing is stored after the base call.
  Method0 base(sym::game::ResourceBaseDestroy.address, [&](Env& g, u32 self) {
    seen.push_back(g.Load<u32>(self));
    g.Store<u32>(self, kElementBaseVtable.address);
    return self;
  });
  const u32 object = PlantRecord<Object>().address;
  EXPECT_EQ(CallThiscall(sym::game::ObjectDestroy.address, object), object);
  EXPECT_EQ(seen, (std::vector<u32>{kObjectVtable.address}));
  EXPECT_EQ(env().Load<u32>(object), kElementBaseVtable.address);
}

}  // namespace
}  // namespace qv::game::object_record_test
