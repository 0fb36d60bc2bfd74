/*
 * Runs the collision tree plugin's guest functions by name and checks what they leave in guest
 * memory, in the live block count and in the recorded error. Trees are written down as host
 * values, turned into payload words and then bytes, read through a memory stream into the record
 * slot of a small object, and read back for comparison. A test that reads a payload successfully
 * releases it before it compares the block count again. Tests that swap the engine's free hook put
 * CrtFree back before they end.
 */
#include "engine/collision/collision_data.h"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/collision_fixture.h"
#include "engine/testing/registry_calls.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::collision_data_test {
namespace {

using testing::Bits;
using testing::CoreError;
using testing::HostLeaf;
using testing::HostNode;
using testing::HostTree;
using testing::RegistryCall;

// The least significant byte comes first, as the streams store words: 0x00030000 becomes 00 00 03
// 00.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// The payload words of a tree: n, m, the nodes, the leaves and the map.
std::vector<uint32_t> PayloadWords(const HostTree& t) {
  std::vector<uint32_t> words{static_cast<uint32_t>(t.leaves.size()),
                              static_cast<uint32_t>(t.map.size())};
  for (const HostNode& n : t.nodes) {
    // The axis takes the high half and the two kinds the low bytes, so axis 4 with kinds 2 and 1
    // gives 0x00040201. Its bytes in the stream are in another order than the fields of
    // CollisionTreeNode.
    words.push_back(uint32_t{n.axis} << 16 | uint32_t{n.left_kind} << 8 | n.right_kind);
    words.push_back(uint32_t{n.left_index} << 16 | n.right_index);
    words.push_back(Bits(n.left_bound));
    words.push_back(Bits(n.right_bound));
  }
  // The count takes the high half, though it is the first field in memory: a leaf {1, 2} gives
  // 0x00010002.
  for (const HostLeaf& l : t.leaves) words.push_back(uint32_t{l.count} << 16 | l.first);
  for (uint16_t e : t.map) words.push_back(e);
  return words;
}

// Two nodes, three leaves, five triangles.
HostTree DeeperTree() {
  // The root splits on y into node 1 and leaf 2, and node 1 splits on z into leaves 0 and 1. The
  // leaf ranges 0-1, 2 and 3-4 cover the map without a gap.
  return {{{4, 2, 1, 1, 2, 1.5f, -0.25f}, {8, 1, 1, 0, 1, 3.0f, 2.0f}},
          {{2, 0}, {1, 2}, {2, 3}},
          {4, 3, 2, 1, 0}};
}

// A chain of `nodes` nodes, each with the next as its left child and a leaf on its right.
HostTree Chain(uint16_t nodes) {
  HostTree t;
  for (uint16_t k = 0; k < nodes; ++k) {
    // Node k gives its right side to leaf k, and the last node takes the two leaves left over:
    // Chain(2) is node 0 over node 1 and leaf 0, then node 1 over leaves 1 and 2. All indices are
    // valid, so depth alone decides whether the reader takes the tree.
    if (k + 1 < nodes) {
      t.nodes.push_back({0, 2, 1, static_cast<uint16_t>(k + 1), k, 1.0f, 0.0f});
    } else {
      t.nodes.push_back({0, 1, 1, k, nodes, 1.0f, 0.0f});
    }
  }
  for (uint16_t j = 0; j <= nodes; ++j) {
    t.leaves.push_back({1, j});
    t.map.push_back(j);
  }
  return t;
}

u32 FreeAndAnswer(Env& g, u32 block) {
  g.Call(sym::game::CrtFree, block);
  return 0x5A;
}

// Each method logs its arguments under a name and answers the next scripted result, so one list
// shows the order of calls across all registries.
struct Registries : testing::RegistryScript {
  s32 Sector(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    return Next("sector", {static_cast<uint32_t>(size), id, ctor, dtor, copy});
  }
  s32 SectorStreams(u32 id, u32 read, u32 write, u32 size) {
    return Next("sector streams", {id, read, write, size});
  }
  s32 Part(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    return Next("part", {static_cast<uint32_t>(size), id, ctor, dtor, copy});
  }
  s32 Geometry(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    return Next("geometry", {static_cast<uint32_t>(size), id, ctor, dtor, copy});
  }
  s32 GeometryStreams(u32 id, u32 read, u32 write, u32 size) {
    return Next("geometry streams", {id, read, write, size});
  }
};

class CollisionData : public testing::CollisionFixture {
 protected:
  static constexpr uint32_t kOffset = 8;

  void SetUp() override {
    CollisionFixture::SetUp();
    object = Allocate(16);
    // The stream module's first stream makes the blocks its later ones reuse.
    Close(OpenMemoryRead(Bytes({0})));
  }

  uint32_t Record() { return env().Load<u32>(object + kOffset); }

  // The stream function's result for the payload read from a memory stream.
  uint32_t ReadPayload(const std::vector<uint8_t>& bytes, uint32_t length = 1,
                       uint32_t failing_allocation = 0) {
    // The stream is opened before the failure is armed, so a failing_allocation of 1 hits the
    // reader's own first allocation. A length of 1 is enough for payloads of many words, since the
    // amount read follows from the counts in the payload.
    const uint32_t stream = OpenMemoryRead(bytes);
    FailAllocation(failing_allocation);
    const uint32_t result =
        CallNamed("game::CollisionDataStreamRead", {stream, length, object, kOffset, 4});
    EXPECT_TRUE(result == 0 || result == stream);
    Close(stream);
    return result;
  }
  std::vector<uint8_t> WritePayload() {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::CollisionDataStreamWrite", {stream, 0, object, kOffset, 4}), stream);
    return CloseMemory(stream);
  }
  // A record over a planted tree, as the builder leaves one (flags 0).
  uint32_t PlantRecord(const HostTree& t) {
    const uint32_t map = Allocate(2 * static_cast<uint32_t>(t.map.size()) + 2);
    for (uint32_t i = 0; i < t.map.size(); ++i) env().Store<u16>(map + 2 * i, t.map[i]);
    return PlantWords({0, PlantTree(t), static_cast<uint32_t>(t.map.size()), map});
  }
  void Release() { CallNamed("game::CollisionDataRelease", {object, kOffset, 4}); }

  uint32_t object = 0;
  Registries registries;
};

TEST_F(CollisionData, AttachRegistersInOrderAndStopsAtTheFirstFailure) {
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::EngineRegisterPlugin.address, &registries, &Registries::Engine);
    FakeMethodAt(sym::game::WorldSectorRegisterPlugin.address, &registries, &Registries::Sector);
    FakeMethodAt(sym::game::WorldSectorSetPluginStreamFns.address, &registries,
                 &Registries::SectorStreams);
    FakeMethodAt(sym::game::ModelPartRegisterPlugin.address, &registries, &Registries::Part);
    FakeMethodAt(sym::game::GeometryRegisterPlugin.address, &registries, &Registries::Geometry);
    FakeMethodAt(sym::game::GeometrySetPluginStreamFns.address, &registries,
                 &Registries::GeometryStreams);
  }
  const uint32_t read = sym::game::CollisionDataStreamRead.address;
  const uint32_t write = sym::game::CollisionDataStreamWrite.address;
  const uint32_t size = sym::game::CollisionDataStreamSize.address;
  const std::vector<RegistryCall> all = {
      {"engine",
       {4, 0x11D, sym::game::CollisionEngineDataInit.address,
        sym::game::CollisionEngineDataTerm.address}},
      {"sector",
       {4, 0x11D, sym::game::CollisionDataInit.address, sym::game::CollisionDataRelease.address,
        0}},
      {"sector streams", {0x11D, read, write, size}},
      {"part", {4, 0x11D, sym::game::CollisionPartDataInit.address, 0, 0}},
      {"geometry",
       {4, 0x11D, sym::game::CollisionDataInit.address, sym::game::CollisionDataRelease.address,
        0}},
      {"geometry streams", {0x11D, read, write, size}},
  };
  // Offsets: engine 0x10, sector 0x20, part 0x30, geometry 0x40.
  for (size_t failing = 0; failing <= all.size(); ++failing) {
    registries.calls.clear();
    registries.results = {0x10, 0x20, 0, 0x30, 0x40, 0};
    if (failing < all.size()) registries.results[failing] = -1;
    // The marker shows which offsets were not stored. The loop counts on the four offset words
    // lying side by side, the engine's first and the sector's last.
    for (uint32_t w = game::kCollisionEngineOffset; w <= game::kCollisionSectorOffset; w += 4) {
      env().Store<u32>(w, 0xAAAA);
    }
    EXPECT_EQ(CallNamed("game::CollisionTreeModuleAttach", {}), failing == all.size() ? 1u : 0u);
    // The failing call itself still happens. With failing at 2 three calls are made, so the engine
    // and sector offsets are stored while the part and geometry words keep 0xAAAA.
    const size_t made = failing == all.size() ? all.size() : failing + 1;
    EXPECT_EQ(registries.calls, std::vector<RegistryCall>(all.begin(), all.begin() + made))
        << "failing " << failing;
    // Every offset is stored as given, a negative one too.
    const uint32_t expected[] = {failing == 0 ? 0xFFFFFFFFu : 0x10,
                                 failing == 1 ? 0xFFFFFFFFu : (made > 1 ? 0x20u : 0xAAAAu),
                                 failing == 3 ? 0xFFFFFFFFu : (made > 3 ? 0x30u : 0xAAAAu),
                                 failing == 4 ? 0xFFFFFFFFu : (made > 4 ? 0x40u : 0xAAAAu)};
    EXPECT_EQ(env().Load<u32>(game::kCollisionEngineOffset), expected[0]) << failing;
    EXPECT_EQ(env().Load<u32>(game::kCollisionSectorOffset), expected[1]) << failing;
    EXPECT_EQ(env().Load<u32>(game::kCollisionPartOffset), expected[2]) << failing;
    EXPECT_EQ(env().Load<u32>(game::kCollisionGeometryOffset), expected[3]) << failing;
  }
}

TEST_F(CollisionData, PluginDataStartsEmpty) {
  // The argument 0x999 below differs from the stored offset 0x200, and the word cleared is at
  // 0x200, so the engine's constructor goes by the module's offset.
  env().Store<u32>(game::kCollisionEngineOffset, 0x200);
  env().Store<u32>(game::kEngineGlobals + 0x200, 0x55);
  env().Store<u32>(game::kCollisionModuleCount, 7);
  EXPECT_EQ(CallNamed("game::CollisionEngineDataInit", {game::kEngineGlobals, 0x999, 4}),
            game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kEngineGlobals + 0x200), 0u);
  EXPECT_EQ(env().Load<u32>(game::kCollisionModuleCount), 8u);
  EXPECT_EQ(CallNamed("game::CollisionEngineDataTerm", {game::kEngineGlobals, 0x200, 4}),
            game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kCollisionModuleCount), 7u);

  // The part's constructor takes the module's offset, the others their argument.
  const uint32_t part = PlantWords({0x11, 0x22, 0x33, 0x44});
  env().Store<u32>(game::kCollisionPartOffset, 8);
  EXPECT_EQ(CallNamed("game::CollisionPartDataInit", {part, 4, 4}), part);
  EXPECT_EQ(env().Load<u32>(part + 4), 0x22u);
  EXPECT_EQ(env().Load<u32>(part + 8), 0u);
  EXPECT_EQ(CallNamed("game::CollisionDataInit", {part, 12, 4}), part);
  EXPECT_EQ(env().Load<u32>(part + 12), 0u);
  // Nothing to release.
  EXPECT_EQ(CallNamed("game::CollisionDataRelease", {part, 12, 4}), part);
}

TEST_F(CollisionData, TreeHeaderTakesItsNodesOnlyFromTwoLeavesUp) {
  // The expected column follows n - 1 taken as a signed number: for 0x80000000 it is 0x7FFFFFFF
  // and the tree gets nodes, for 0x80000001 it turns negative and the header is set up as for a
  // single leaf.
  const struct {
    uint32_t n;
    bool nodes;
  } cases[] = {{0, false},         {1, false},          {2, true},          {3, true},
               {0x80000000, true}, {0x80000001, false}, {0xFFFFFFFF, false}};
  const uint32_t tree = Allocate(16);
  for (const auto& c : cases) {
    EXPECT_EQ(CallNamed("game::CollisionTreeInitHeader", {tree, c.n}), tree);
    EXPECT_EQ(env().Load<u32>(tree), c.n);
    EXPECT_EQ(env().Load<u32>(tree + 4), c.nodes ? tree + 16 : 0u) << c.n;
    // The header and n - 1 nodes come to 16 n bytes, 48 for three leaves. The product wraps in 32
    // bits, so for 0x80000000 the leaves land on the tree's own address.
    EXPECT_EQ(env().Load<u32>(tree + 8), c.nodes ? tree + 16 * c.n : tree + 16) << c.n;
  }
  EXPECT_EQ(CallNamed("game::CollisionTreeBytes", {7}), 140u);
  env().Store<u32>(tree, 3);
  // The streamed tree has no header: two nodes of 16 bytes and three leaves of 4 make 44. The
  // counts in front belong to the record's payload.
  EXPECT_EQ(CallNamed("game::CollisionTreeStreamBytes", {tree}), 44u);
  const uint32_t made = CallNamed("game::CollisionTreeCreate", {5});
  ASSERT_NE(made, 0u);
  EXPECT_EQ(BlockSize(made), 100u);
  EXPECT_EQ(env().Load<u32>(made + 8), made + 80);
  // The free hook's result comes back: the routine calls the table's free word as one that
  // answers, where the table's other callers take no answer from it.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(CallNamed("game::CollisionFreeIfSet", {0}), 0u);
  const auto answering_free = InstallFake(Cdecl<FreeAndAnswer>).As<GuestFn<u32(u32)>>();
  game::EngineMemory(env()).free() = {answering_free.address};
  EXPECT_EQ(CallNamed("game::CollisionFreeIfSet", {made}), 0x5Au);
  EXPECT_EQ(LiveBlocks(), live - 1);
  game::EngineMemory(env()).free() = {sym::game::CrtFree.address};
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::CollisionTreeCreate", {5}), 0u);
}

TEST_F(CollisionData, PayloadsAreWrittenAsTabled) {
  const HostTree one{{}, {{3, 0}}, {0, 1, 2}};
  const HostTree deeper = DeeperTree();
  const struct {
    const HostTree& tree;
    std::vector<uint32_t> golden;
  } cases[] = {
      {one, {1, 3, 0x00030000, 0, 1, 2}},
      {deeper,
       {3, 5, 0x00040201, 0x00010002, 0x3FC00000, 0xBE800000, 0x00080101, 0x00000001, 0x40400000,
        0x40000000, 0x00020000, 0x00010002, 0x00020003, 4, 3, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    env().Store<u32>(object + kOffset, PlantRecord(c.tree));
    // For the deeper tree this is 72 bytes: 8 for the counts, 44 for nodes and leaves and 20 for
    // five map words.
    EXPECT_EQ(CallNamed("game::CollisionDataStreamSize", {object, kOffset, 4}),
              4 * c.golden.size());
    EXPECT_EQ(WritePayload(), Bytes(c.golden));
    EXPECT_EQ(PayloadWords(c.tree), c.golden);

    // Read back: one block with the tree and the map inside, freed as one.
    env().Store<u32>(object + kOffset, 0);
    const uint32_t live = LiveBlocks();
    ASSERT_NE(ReadPayload(Bytes(c.golden)), 0u);
    const uint32_t record = Record();
    EXPECT_EQ(LiveBlocks(), live + 1);
    // For the deeper tree this is 16 + 60 + 10 = 86 bytes, with the map at +76.
    EXPECT_EQ(BlockSize(record), 16 + 20 * c.tree.leaves.size() + 2 * c.tree.map.size());
    EXPECT_EQ(env().Load<u32>(record), 1u);
    EXPECT_EQ(env().Load<u32>(record + 4), record + 16);
    EXPECT_EQ(env().Load<u32>(record + 12), record + 16 + 20 * c.tree.leaves.size());
    EXPECT_EQ(ReadData(record), c.tree);
    Release();
    EXPECT_EQ(Record(), 0u);
    EXPECT_EQ(LiveBlocks(), live);
  }
}

TEST_F(CollisionData, AnObjectWithoutDataWritesNothing) {
  // Even the two counts are left out, which fits the reader: it makes no record from a length of
  // zero.
  EXPECT_EQ(CallNamed("game::CollisionDataStreamSize", {object, kOffset, 4}), 0u);
  EXPECT_EQ(WritePayload(), std::vector<uint8_t>{});
}

TEST_F(CollisionData, ReadingKeepsTheLowHalfOfMapWordsAndNothingOnALengthOfZero) {
  // One leaf over two map words. Their high halves 0x0007 and 0xFFFF are dropped, which leaves
  // 0x1234 and 0x0001.
  const std::vector<uint8_t> bytes = Bytes({1, 2, 0x00020000, 0x00071234, 0xFFFF0001});
  // A length of zero counts as success, so the stream comes back although no record is made.
  EXPECT_NE(ReadPayload(bytes, 0), 0u);
  EXPECT_EQ(Record(), 0u);
  ASSERT_NE(ReadPayload(bytes), 0u);
  EXPECT_EQ(ReadData(Record()).map, (std::vector<uint16_t>{0x1234, 0x0001}));
  Release();
}

TEST_F(CollisionData, ReadFailuresKeepNothing) {
  const std::vector<uint32_t> words = PayloadWords(DeeperTree());
  const uint32_t live = LiveBlocks();
  // The cuts fall after n, after both counts, inside the first node, after the first of three
  // leaves and before the last map word, so each stage of the read runs dry once.
  for (size_t cut : {size_t{1}, size_t{2}, size_t{5}, size_t{11}, words.size() - 1}) {
    const std::vector<uint32_t> part(words.begin(), words.begin() + cut);
    EXPECT_EQ(ReadPayload(Bytes(part)), 0u) << cut;
    EXPECT_EQ(Record(), 0u);
    EXPECT_EQ(LiveBlocks(), live);
  }
  // Drops what the short reads recorded, so the next error taken belongs to the failed allocation.
  TakeError();
  EXPECT_EQ(ReadPayload(Bytes(words), 1, 1), 0u);
  EXPECT_EQ(TakeError(), CoreError(game::kErrorOutOfMemory));
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(CollisionData, TreesTheWalksCouldNotFollowAreRefused) {
  HostTree past_nodes{{{0, 2, 1, 1, 0, 1, 0}}, {{1, 0}, {1, 1}}, {0, 1}};
  HostTree leaf_past_leaves{{{0, 1, 1, 2, 0, 1, 0}}, {{1, 0}, {1, 1}}, {0, 1}};
  // All child indices lie inside their arrays here; the tree is refused because node 1 names node
  // 0, which would send a walk round in a circle.
  HostTree back_to_parent{
      {{0, 2, 1, 1, 0, 1, 0}, {0, 2, 1, 0, 1, 1, 0}}, {{1, 0}, {1, 1}, {1, 2}}, {0, 1, 2}};
  HostTree self{{{0, 2, 1, 0, 0, 1, 0}}, {{1, 0}, {1, 1}}, {0, 1}};
  HostTree past_map{{}, {{2, 1}}, {0, 1}};
  HostTree node_leaf_past_map{{{0, 1, 1, 0, 1, 1, 0}}, {{1, 0}, {2, 1}}, {0, 1}};
  // The count 0x0CCCCCCD times 20 is 0x100000004, which would shrink to 4 in 32 bits. Chains of 32
  // and 33 nodes, and leaves ending at and past the map's end, sit on either side of their limits.
  const struct {
    const char* what;
    std::vector<uint32_t> words;
    bool refused;
  } cases[] = {
      {"no leaf", {0, 0}, true},
      {"a block past 32 bits", {0x0CCCCCCD, 0}, true},
      {"a node child of index n - 1", PayloadWords(past_nodes), true},
      {"a leaf child of index n", PayloadWords(leaf_past_leaves), true},
      {"a node pointing back at its parent", PayloadWords(back_to_parent), true},
      {"a node pointing at itself", PayloadWords(self), true},
      {"a path of 33 nodes", PayloadWords(Chain(33)), true},
      {"a path of 32 nodes", PayloadWords(Chain(32)), false},
      {"a leaf past the map", PayloadWords(past_map), true},
      {"a leaf ending at the map's end", PayloadWords(HostTree{{}, {{2, 0}}, {0, 1}}), false},
      {"a node's leaf past the map", PayloadWords(node_leaf_past_map), true},
  };
  const uint32_t live = LiveBlocks();
  for (const auto& c : cases) {
    TakeError();
    const uint32_t result = ReadPayload(Bytes(c.words));
    EXPECT_EQ(result == 0, c.refused) << c.what;
    if (c.refused) {
      EXPECT_EQ(Record(), 0u) << c.what;
      EXPECT_EQ(TakeError(), CoreError(game::kErrorBadCollisionTree)) << c.what;
    } else {
      Release();
    }
    EXPECT_EQ(LiveBlocks(), live) << c.what;
  }
}

TEST_F(CollisionData, TranslationMovesBothBoundsAlongEachNodesAxis) {
  const uint32_t offset = PlantWords({Bits(10), Bits(20), Bits(30)});
  const uint32_t tree = PlantTree(DeeperTree());
  // Each pass moves the same planted tree again, so the expected bounds start from a fresh read
  // and not from the first values.
  ForEachPrecision([&] {
    const HostTree before = ReadTree(tree, 0, 0);
    EXPECT_EQ(CallNamed("game::CollisionTreeTranslate", {tree, offset}), tree);
    HostTree expected = before;
    // The root splits on y and node 1 on z, so they take 20 and 30 from the offset and the x part
    // of 10 must appear nowhere. On the first pass the root's left bound goes from 1.5 to 21.5.
    expected.nodes[0].left_bound += 20;
    expected.nodes[0].right_bound += 20;
    expected.nodes[1].left_bound += 30;
    expected.nodes[1].right_bound += 30;
    EXPECT_EQ(ReadTree(tree, 0, 0), expected);
  });
  const uint32_t one = PlantTree({{}, {{3, 0}}, {}});
  // A one-leaf tree has no bounds to move; its whole block is 16 + 4 = 20 bytes and stays as it
  // was.
  const std::vector<uint8_t> bytes = GuestBytes(one, 20);
  EXPECT_EQ(CallNamed("game::CollisionTreeTranslate", {one, offset}), one);
  EXPECT_EQ(GuestBytes(one, 20), bytes);
}

TEST_F(CollisionData, DestroyFreesABuiltTreeBeforeItsRecord) {
  const testing::PlantedMesh mesh = PlantMesh(testing::GridMesh(3, 3, 1));
  const uint32_t live = LiveBlocks();
  const uint32_t data = CreateData(mesh);
  ASSERT_NE(data, 0u);
  EXPECT_EQ(env().Load<u32>(data), 0u);
  EXPECT_EQ(LiveBlocks(), live + 2);
  env().Store<u32>(object + kOffset, data);
  std::vector<uint32_t> freed;
  const testing::Fake<void(u32)> free_and_record([&freed](Env& g, u32 block) {
    freed.push_back(block);
    g.Call(sym::game::CrtFree, block);
  });
  game::EngineMemory(env()).free() = free_and_record.fn();
  // Read before the release, since the record that holds the pointer is gone afterwards.
  const uint32_t tree = env().Load<u32>(data + 4);
  Release();
  EXPECT_EQ(freed, (std::vector<uint32_t>{tree, data}));
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Record(), 0u);
  CallNamed("game::CollisionDataDestroy", {0});
  game::EngineMemory(env()).free() = sym::game::CrtFree;
}

}  // namespace
}  // namespace qv::collision_data_test
