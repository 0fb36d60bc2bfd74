// The handle lookup through the cache and the list walk, the cache store, and the two id
// allocators' edges.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/list_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::object_table_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::ListFakes;

constexpr u32 kFromHandle = sym::game::ObjectFromHandle.address;
constexpr u32 kCacheSet = sym::game::ObjectTableCacheSet.address;
constexpr u32 kNext = sym::game::IdAllocatorNext.address;
constexpr u32 kRaise = sym::game::IdAllocatorRaise.address;
constexpr u32 kInsertBefore = sym::game::ObjectListInsertBefore.address;
constexpr u32 kRemoveAll = sym::game::ObjectListRemoveAll.address;

// Plants one object table with a working list and cache behind it. Tests reach the code through
// its guest addresses, and the fakes count list steps and cache reads, which is how a cache hit is
// told from a walk.
class ObjectTables : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    fakes.emplace(g, Allocate(16));
    table = PlantRecord<ObjectTable>().address;
    ListFakes::BuildTable(g, table);
  }
  // The list is emptied while the fakes are still in place, and the fakes are released before the
  // base teardown because they were built on the fixture's environment.
  void TearDown() override {
    CallThiscall<void>(kRemoveAll, Table().objects().Address());
    fakes.reset();
    GameFixture::TearDown();
  }

  ObjectTable Table() { return env()[Guest<ObjectTable>{table}]; }
  // An object with the handle, inserted at the end of the table's object list.
  u32 AddObject(u32 handle) {
    const u32 object = Allocate(Object::kSize);
    Env g = env();
    fakes->MakeElement(g, object);
    g[Guest<Object>{object}].handle() = handle;
    const ObjectList objects = Table().objects();
    // Inserting before the end node appends, so the list keeps the order in which the test adds
    // objects.
    CallThiscall(kInsertBefore, objects.Address(), object, u32{objects.end()}, 0u);
    return object;
  }
  u32 Lookup(u32 handle) { return CallThiscall(kFromHandle, table, handle); }
  u32 Cached(u32 slot) { return Table().cache()[slot]; }
  // Counts reads of a node's object. The walk makes one for each node it visits, so an unchanged
  // count means that no walk took place.
  u32 Steps() { return fakes->logs().node_object_calls; }
  ObjectListNode Node(u32 node) { return env()[Guest<ObjectListNode>{node}]; }

  // Optional because the fakes need the environment and guest memory, which are ready only after
  // the base SetUp has run.
  std::optional<ListFakes> fakes;
  u32 table = 0;
};

TEST_F(ObjectTables, ObjectFromHandleFindsByTheWalkThenFromTheCache) {
  const u32 first = AddObject(0x2000002);
  const u32 second = AddObject(0x2000004);
  EXPECT_EQ(Lookup(0x2000004), second);
  EXPECT_EQ(Cached(2), second) << "the walk caches what it finds";
  EXPECT_EQ(Cached(1), 0u);
  const u32 steps = Steps();
  EXPECT_EQ(Lookup(0x2000004), second);
  EXPECT_EQ(Steps(), steps) << "the second lookup does not walk";
  EXPECT_EQ(Lookup(0x2000002), first);
  // The object added first is at the head of the list, so its walk ends after one node.
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Lookup(0x2000006), 0u) << "no object has it";
}

TEST_F(ObjectTables, ObjectFromHandleSlotsAtTheCachesEdges) {
  struct Case {
    u32 handle;
    std::optional<u32> slot;  // none: never cached
  };
  // The last cached handle is 0x20007FE: 0x7FE >> 1 is 1023. The next even one, 0x2000800, gives
  // 1024 and falls just outside. Handle 0 lies below the first handle, and the subtraction wraps
  // it to slot 0x7F000000.
  const Case cases[] = {
      {0x2000000, 0}, {0x20007FE, 1023}, {0x2000800, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    const u32 object = AddObject(c.handle);
    EXPECT_EQ(Lookup(c.handle), object);
    if (c.slot) {
      EXPECT_EQ(Cached(*c.slot), object);
    } else {
      // Scans the whole cache, so a store that landed in a wrong slot would be caught as well as
      // one in the expected place.
      for (u32 s = 0; s < ObjectTable::kCacheSlots; ++s) ASSERT_NE(Cached(s), object) << s;
      const u32 steps = Steps();
      EXPECT_EQ(Lookup(c.handle), object);
      EXPECT_GT(Steps(), steps) << "found by the walk again";
    }
  }
}

TEST_F(ObjectTables, ObjectFromHandleTrustsTheCacheAndIgnoresMinusOne) {
  const u32 object = AddObject(0x2000000);
  EXPECT_EQ(Lookup(0x2000000), object);
  // No object has handle 0x2000001, yet (0x2000001 - 0x2000000) >> 1 is 0, the slot the first
  // lookup filled.
  EXPECT_EQ(Lookup(0x2000001), object) << "a handle sharing the slot hits the cache";
  const u32 steps = Steps();
  const u32 reads = fakes->logs().cache_reads;
  EXPECT_EQ(Lookup(0xFFFFFFFF), 0u);
  EXPECT_EQ(fakes->logs().cache_reads, reads);
  EXPECT_EQ(Steps(), steps) << "-1 touches neither the cache nor the list";
}

TEST_F(ObjectTables, ObjectFromHandleAssertsANullElement) {
  PlantTextAt(kHandleLookupAssertText, "pObject != NULL");
  PlantTextAt(kObjectTableFileText, "d:\\game\\objecttable.cpp");
  PlantGameData(std::vector<testing::GameDatum>{
      testing::DatumWords(kObjectTableLineBase, {300}, "the object table's line base")});
  AddObject(0x2000002);
  // The list holds a single object, so its first node is the one the walk meets, and the assert
  // fires before any handle is compared.
  Node(Table().objects().first()).element() = 0;
  try {
    Lookup(0x2000002);
    ADD_FAILURE() << "the lookup went on past a null element";
  } catch (const testing::GuestAssertion& failed) {
    EXPECT_EQ(failed.expression, "pObject != NULL");
    EXPECT_EQ(failed.file, "d:\\game\\objecttable.cpp");
    EXPECT_EQ(failed.line, 364u);
  }
  CallThiscall<void>(kRemoveAll, Table().objects().Address());
}

TEST_F(ObjectTables, ObjectTableCacheSetStoresBelow1024Only) {
  const u32 cache = Table().cache().Address();
  CallThiscall<void>(kCacheSet, cache, 1023u, 0x5000u);
  // The method returns nothing, so the caller's EAX is expected to survive the call.
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(Cached(1023), 0x5000u);
  // Slot 1024 would write at cache + 4096, the first word past the cache, which is where
  // load_state lies.
  CallThiscall<void>(kCacheSet, cache, 1024u, 0x6000u);
  EXPECT_EQ(Table().load_state(), 0u) << "the word after the cache is untouched";
}

TEST_F(ObjectTables, IdAllocatorNextIssuesRefusesAndPassesItsHighEnd) {
  struct Case {
    u32 last;
    u32 step;
    u32 expected;
  };
  // The rows cover a plain step, a step beyond the high field, a result equal to the refusal
  // value, a wrap to 0, and a step of 0 that would issue the same id twice.
  const Case cases[] = {
      {0x2000000, 2, 0x2000002},   {0x27FFFFE, 2, 0x2800000},    // the high end is not consulted
      {0xFFFFFFFD, 2, 0xFFFFFFFF}, {0xFFFFFFFE, 2, 0xFFFFFFFF},  // wraps
      {0x2000000, 0, 0xFFFFFFFF},
  };
  const u32 allocator = Table().handles().Address();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    const IdAllocator a = Table().handles();
    a.low() = 0x2000000;
    a.high() = 0x27FFFFF;
    a.step() = c.step;
    a.issued() = 5;
    a.last() = c.last;
    EXPECT_EQ(CallThiscall(kNext, allocator), c.expected);
    const bool issued = c.expected != 0xFFFFFFFF;
    // A refusal must leave both the last id and the issued count alone; a success moves them
    // together.
    EXPECT_EQ(a.last(), issued ? c.expected : c.last);
    EXPECT_EQ(a.issued(), issued ? 6u : 5u);
  }
}

TEST_F(ObjectTables, IdAllocatorRaiseComparesUnsigned) {
  struct Case {
    u32 last;
    u32 id;
    u32 raised;
  };
  // The first two ids have the top bit set and would be negative in a signed comparison, so only
  // an unsigned one raises them. An equal id is not a raise.
  const Case cases[] = {{0x7FFFFFFF, 0x80000000, 1},
                        {0x7FFFFFFF, 0xFFFFFFFF, 1},
                        {0xFFFFFFFF, 0xFFFFFFFF, 0},
                        {0x2000010, 0x2000004, 0},
                        {0x2000010, 0x2000010, 0}};
  const u32 allocator = Table().resource_ids().Address();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Table().resource_ids().last() = c.last;
    // Only the low byte of the result is compared.
    EXPECT_EQ(CallThiscall(kRaise, allocator, c.id) & 0xFF, c.raised);
    EXPECT_EQ(Table().resource_ids().last(), c.raised != 0 ? c.id : c.last);
  }
}

}  // namespace
}  // namespace qv::game::object_table_test
