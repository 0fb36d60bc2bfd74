/*
 * Tests the node-definition operations by calling them by name on planted guest records and then
 * reading guest memory back. Most tests put one node in an open pipeline, run an operation, and
 * compare the node's definition word, the block sizes and the count of live blocks. A copy
 * replaces the definition its node points to, so a test must load that word again after an edit.
 * Callbacks are fixture methods that log their arguments in shared vectors. Each test ends by
 * destroying its pipelines, and that also frees a copy a node still holds.
 */
#include "engine/pipelines/node_definitions.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/editing_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"

namespace qv::node_definitions_test {
namespace {

using game::kUnconnected;
using Error = std::pair<uint32_t, uint32_t>;
// Plain words that the operations compare as identifiers. kAdded is in neither reference of the
// static definition, so asking for it calls for a third reference, while kReferenceA and
// kReferenceB count as already known.
constexpr uint32_t kReferenceA = 0x5100;
constexpr uint32_t kReferenceB = 0x5200;
constexpr uint32_t kAdded = 0x7777;

// Walk and Query become guest callbacks through FakeMethod and leave what they saw in walked and
// queried. A test that walks more than once must clear walked in between, since Walk also uses its
// size to decide when to stop.
class Definitions : public testing::EditingFixture {
 public:
  // A static definition: the name "node", callback words 0x1001 to 0x1007, two references
  // with modes 1 and 2, outputs "out" and "second" with their per-cluster and default
  // words, private table size 0x30, five users.
  uint32_t PlantStatic() {
    // Sixteen words of four bytes, the fixed part of a definition. The names and arrays lie in
    // blocks of their own here, whereas a copy carries them behind these 64 bytes.
    const uint32_t d = Allocate(64);
    // A reference takes three words, the identifier first, so the second one starts at byte 12.
    // The two further words differ per reference to show that a copy carries them over.
    const uint32_t refs = PlantWords({kReferenceA, 0x11, 0x12, kReferenceB, 0x21, 0x22});
    const uint32_t modes = PlantWords({1, 2});
    // An output is also three words: its name, the address of an array with one word per
    // reference, and a default word. The default is what an added reference receives, so 0xA3 and
    // 0xB3 turn up again at the end of the copied arrays.
    const uint32_t outputs = PlantWords({PlantString("out"), PlantWords({0xA1, 0xA2}), 0xA3,
                                         PlantString("second"), PlantWords({0xB1, 0xB2}), 0xB3});
    // The order is the record's layout. The word at 0x38 is 0 in this static definition and 1 in a
    // copy, and the last, at 0x3C, counts the users.
    const std::vector<uint32_t> words{PlantString("node"),
                                      0x1001,
                                      0x1002,
                                      0x1003,
                                      0x1004,
                                      0x1005,
                                      0x1006,
                                      0x1007,
                                      2,
                                      refs,
                                      modes,
                                      2,
                                      outputs,
                                      0x30,
                                      0,
                                      5};
    for (uint32_t i = 0; i < words.size(); ++i) env().Store<u32>(d + 4 * i, words[i]);
    return d;
  }
  // A one-node open pipeline over the definition; its node.
  uint32_t NodeOver(uint32_t definition) {
    pipeline = Open({definition});
    return NodeAddress(pipeline, 0);
  }
  // The definition's address is the first word of a node.
  uint32_t DefinitionOf(uint32_t node) { return env().Load<u32>(node); }
  std::string Text(uint32_t address) { return ReadGuestCString(mem, address, 64); }

  // With data 0 the walk is never stopped. Otherwise data is the number of visits allowed: with 1,
  // the first visit makes the size 1, 1 < 1 is false, and the walk ends.
  u32 Walk(u32 node, u32 next, u32 data) {
    walked.push_back({node, next});
    return data == 0 || walked.size() < data;
  }
  // The fourth word is read straight from the stack: at entry esp points to the return address,
  // the three declared arguments are at 4, 8 and 12, and the caller's next word is at 16. It can
  // be right only if the caller's frame was passed on untouched.
  u32 Query(Env& g, u32 node, u32 a, u32 b) {
    queried = {node, a, b, g.Load<u32>(g.ctx.esp + 16)};
    return 42;
  }

  uint32_t pipeline = 0;
  std::vector<std::pair<uint32_t, uint32_t>> walked;
  std::vector<uint32_t> queried;
};

using NodeDefinitionCopy = Definitions;
using NodeEnsureClusterRef = Definitions;
using PipelineAddClusterRef = Definitions;
using NodeAllocPrivateData = Definitions;
using NodeForEachOutput = Definitions;
using NodeQuery = Definitions;
using NodeGetClusterRef = Definitions;

TEST_F(NodeDefinitionCopy, LaysTheCopyOutInOneBlock) {
  const uint32_t d = PlantStatic();
  const uint32_t node = NodeOver(d);
  const uint32_t copy = Call("game::NodeDefinitionCopy", {node, kAdded});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(DefinitionOf(node), copy);
  // 64 for the record, 8 for "node", 3 x 12 for references, 3 x 4 for modes and 2 x 12 for outputs
  // make 144. Each output then adds 8 for its name and 3 x 4 for its words: 144 + 2 x 20 = 184.
  // Even "out", four bytes with its terminator, takes 8.
  EXPECT_EQ(BlockSize(copy), 184u);
  const uint32_t b = copy;
  // Small offsets are in hex for the fixed record and decimal for what follows it. The added
  // reference has zeros at 100, 104 and in its mode at 116, and takes each output's default at 160
  // and 180. The user count starts at 0 although the source has 5.
  const std::vector<std::pair<uint32_t, uint32_t>> words{
      {0x00, b + 64},  {0x04, 0x1001},    {0x08, 0x1002},  {0x0C, 0x1003}, {0x10, 0x1004},
      {0x14, 0x1005},  {0x18, 0x1006},    {0x1C, 0x1007},  {0x20, 3},      {0x24, b + 72},
      {0x28, b + 108}, {0x2C, 2},         {0x30, b + 120}, {0x34, 0x30},   {0x38, 1},
      {0x3C, 0},       {72, kReferenceA}, {76, 0x11},      {80, 0x12},     {84, kReferenceB},
      {88, 0x21},      {92, 0x22},        {96, kAdded},    {100, 0},       {104, 0},
      {108, 1},        {112, 2},          {116, 0},        {120, b + 144}, {124, b + 152},
      {128, 0xA3},     {132, b + 164},    {136, b + 172},  {140, 0xB3},    {152, 0xA1},
      {156, 0xA2},     {160, 0xA3},       {172, 0xB1},     {176, 0xB2},    {180, 0xB3},
  };
  for (const auto& [offset, value] : words) EXPECT_EQ(env().Load<u32>(b + offset), value) << offset;
  EXPECT_EQ(Text(b + 64), "node");
  EXPECT_EQ(Text(b + 144), "out");
  EXPECT_EQ(Text(b + 164), "second");
  EXPECT_EQ(Users(d), 5u);
  // The node owns the copy now: the destroy of the open pipeline frees it.
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeDefinitionCopy, WithoutAnIdentifierCopiesTheReferencesAsTheyAre) {
  const uint32_t d = PlantStatic();
  const uint32_t node = NodeOver(d);
  const uint32_t copy = Call("game::NodeDefinitionCopy", {node, 0});
  ASSERT_NE(copy, 0u);
  // 24 bytes less than with an added reference: 12 for the reference, 4 for its mode and 4 in each
  // of the two outputs.
  EXPECT_EQ(BlockSize(copy), 160u);
  const game::NodeDefinition c = env()[Guest<game::NodeDefinition>{copy}];
  EXPECT_EQ(c.cluster_count(), 2u);
  EXPECT_EQ(env().Load<u32>(c.clusters() + 12), kReferenceB);
  EXPECT_EQ(env().Load<u32>(c.requirements() + 4), 2u);
  const game::NodeOutput second = env()[Guest<game::NodeOutput>{c.outputs() + 12}];
  EXPECT_EQ(Text(second.name()), "second");
  EXPECT_EQ(env().Load<u32>(second.treatments() + 4), 0xB2u);
  EXPECT_EQ(second.other_treatment(), 0xB3u);
  // Two modes of four bytes end exactly where the outputs begin, so no room was left for a third.
  EXPECT_EQ(c.requirements() + 8, c.outputs());
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeDefinitionCopy, ACopyWithoutUsersIsFreedByTheNextButAStaticOneNever) {
  const uint32_t d = PlantStatic();
  // With no users either, the static definition differs from a disposable copy just in its marker
  // word, which must keep it from being freed.
  env()[Guest<game::NodeDefinition>{d}].users() = 0;
  const uint32_t node = NodeOver(d);
  const uint32_t first = Call("game::NodeDefinitionCopy", {node, 0});
  const uint32_t live = LiveBlocks();
  const uint32_t second = Call("game::NodeDefinitionCopy", {node, kAdded});
  ASSERT_NE(second, 0u);
  // One block gained and one released. The allocator may hand the released address out again, so
  // the size of first is checked against either outcome.
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(BlockSize(first), second == first ? 184u : 0u);
  // A copy still in use by a built node stays.
  env()[Guest<game::NodeDefinition>{second}].users() = 1;
  // The second copy has a user, so this call adds a block without releasing one.
  const uint32_t third = Call("game::NodeDefinitionCopy", {node, 0});
  EXPECT_EQ(LiveBlocks(), live + 1);
  EXPECT_NE(BlockSize(second), 0u);
  env()[Guest<game::NodeDefinition>{second}].users() = 0;
  // The node has moved on to the third copy, so destroying the pipeline would not reach this block
  // and the test frees it.
  env().Call(game::EngineMemory(env()).free(), second);
  EXPECT_EQ(DefinitionOf(node), third);
  // A failed allocation leaves the node as it was.
  FailAllocation(1);
  // The third copy has no users and would be released by a successful call. The allocation
  // therefore has to succeed before the old copy is given up, or the node would point to freed
  // memory.
  EXPECT_EQ(Call("game::NodeDefinitionCopy", {node, kAdded}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  EXPECT_EQ(DefinitionOf(node), third);
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeEnsureClusterRef, CopiesOnlyForANewIdentifier) {
  const uint32_t d = PlantStatic();
  const uint32_t node = NodeOver(d);
  const uint32_t allocations = Allocations();
  // A known reference answers 0, the same as a missing node, so 0 does not tell a caller that
  // something failed.
  EXPECT_EQ(Call("game::NodeEnsureClusterRef", {node, kReferenceB}), 0u);
  EXPECT_EQ(Call("game::NodeEnsureClusterRef", {0, kAdded}), 0u);
  EXPECT_EQ(Allocations(), allocations);
  EXPECT_EQ(DefinitionOf(node), d);
  // Identifier 0 still makes a copy, with the two references unchanged. The pipeline-level edit
  // below refuses 0 instead.
  const uint32_t same = Call("game::NodeEnsureClusterRef", {node, 0});
  EXPECT_EQ(env()[Guest<game::NodeDefinition>{same}].cluster_count(), 2u);
  const uint32_t added = Call("game::NodeEnsureClusterRef", {node, kAdded});
  EXPECT_EQ(env()[Guest<game::NodeDefinition>{added}].cluster_count(), 3u);
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(PipelineAddClusterRef, AddsWithModeTwoAndRenamesKnownReferencesOnly) {
  const uint32_t d = PlantStatic();
  const uint32_t node = NodeOver(d);
  const uint32_t allocations = Allocations();
  EXPECT_EQ(Call("game::PipelineAddClusterRef", {pipeline, node, 0}), 0u);
  EXPECT_EQ(Call("game::PipelineAddClusterRef", {pipeline, node, kReferenceA}), 0u);
  EXPECT_EQ(Call("game::PipelineRenameClusterRef", {pipeline, node, kAdded, 0x8888}), 0u);
  EXPECT_EQ(Call("game::PipelineRenameClusterRef", {pipeline, node, kReferenceA, 0}), 0u);
  // Comparing the allocation count shows that the refused edits made no copy, not even one freed
  // again.
  EXPECT_EQ(Allocations(), allocations);
  EXPECT_EQ(DefinitionOf(node), d);

  EXPECT_EQ(Call("game::PipelineAddClusterRef", {pipeline, node, kAdded}), pipeline);
  game::NodeDefinition c = env()[Guest<game::NodeDefinition>{DefinitionOf(node)}];
  EXPECT_EQ(c.cluster_count(), 3u);
  // Direct copying leaves an added mode at 0, so the 2 here comes from the pipeline-level call.
  EXPECT_EQ(env().Load<u32>(c.requirements() + 8), game::kAddedReferenceMode);
  EXPECT_EQ(Call("game::PipelineRenameClusterRef", {pipeline, node, kReferenceA, 0x8888}),
            pipeline);
  // Looked up again because an edit can put a new copy in the node. The rename must keep the count
  // at 3 and carry over the reference added before, found at 2 x 12 = 24.
  c = env()[Guest<game::NodeDefinition>{DefinitionOf(node)}];
  EXPECT_EQ(c.cluster_count(), 3u);
  EXPECT_EQ(env().Load<u32>(c.clusters()), 0x8888u);
  EXPECT_EQ(env().Load<u32>(c.clusters() + 24), kAdded);
  EXPECT_EQ(env().Load<u32>(c.requirements() + 8), game::kAddedReferenceMode);

  // A built pipeline takes no edits.
  const uint32_t built = Built({Def("a", {})});
  EXPECT_EQ(Call("game::PipelineAddClusterRef", {built, NodeAddress(built, 0), kAdded}), 0u);
  EXPECT_EQ(Call("game::PipelineRenameClusterRef", {built, NodeAddress(built, 0), 1, 2}), 0u);
  Call("game::PipelineDestroy", {built});
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeAllocPrivateData, ReplacesTheBlockAndClearsBothWordsWhenItFails) {
  const uint32_t node = NodeOver(Def("a"));
  const uint32_t first = Call("game::NodeAllocPrivateData", {node, 16});
  ASSERT_NE(first, 0u);
  const uint32_t live = LiveBlocks();
  const uint32_t second = Call("game::NodeAllocPrivateData", {node, 40});
  // The 40-byte block replaces the 16-byte one, so the number of live blocks stays the same.
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Call("game::NodeGetPrivateData", {node}), second);
  EXPECT_EQ(NodeAt(pipeline, 0).private_size(), 40u);
  FailAllocation(1);
  EXPECT_EQ(Call("game::NodeAllocPrivateData", {node, 64}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  EXPECT_EQ(NodeAt(pipeline, 0).private_data(), 0u);
  EXPECT_EQ(NodeAt(pipeline, 0).private_size(), 0u);
  // The old block is gone even though the new one failed, so private data does not survive a
  // failed resize, unlike a definition after a failed copy.
  EXPECT_EQ(LiveBlocks(), live - 1);
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeForEachOutput, VisitsConnectedOutputsUntilTheCallbackRefuses) {
  const uint32_t p = Open({Def("a", {"x", "y", "z", "w"}), Def("b"), Def("c", {})});
  const uint32_t a = NodeAddress(p, 0);
  const uint32_t outputs = NodeAt(p, 0).outputs();
  // Outputs hold node indices. They run 2, unconnected, 1, so the visits must follow output order
  // rather than node order and go on past the gap; 7 names none of the three nodes.
  env().Store<u32>(outputs, 2);
  env().Store<u32>(outputs + 4, kUnconnected);
  env().Store<u32>(outputs + 8, 1);
  env().Store<u32>(outputs + 12, 7);  // past the count
  const uint32_t walk = FakeMethod(&Definitions::Walk);
  EXPECT_EQ(Call("game::NodeForEachOutput", {a, p, walk, 0}), a);
  EXPECT_EQ(walked, (std::vector<std::pair<uint32_t, uint32_t>>{{a, NodeAddress(p, 2)},
                                                                {a, NodeAddress(p, 1)}}));
  walked.clear();
  // Stopping early still answers the node; 0 is kept for calls that could not walk, such as a node
  // of another pipeline or a missing callback or pipeline.
  EXPECT_EQ(Call("game::NodeForEachOutput", {a, p, walk, 1}), a);  // FALSE after the first
  EXPECT_EQ(walked.size(), 1u);
  walked.clear();
  const uint32_t other = Open({Def("o")});
  EXPECT_EQ(Call("game::NodeForEachOutput", {NodeAddress(other, 0), p, walk, 0}), 0u);
  EXPECT_EQ(Call("game::NodeForEachOutput", {a, p, 0, 0}), 0u);
  EXPECT_EQ(Call("game::NodeForEachOutput", {a, 0, walk, 0}), 0u);
  EXPECT_TRUE(walked.empty());
  Call("game::PipelineDestroy", {p});
  Call("game::PipelineDestroy", {other});
}

TEST_F(NodeQuery, GoesOnAtTheQueryCallbackWithTheCallersWords) {
  const uint32_t d = Def("a");
  const uint32_t node = NodeOver(d);
  // The two fixed answers differ: kUnconnected without a node, 0 for a node whose definition has
  // no query callback.
  EXPECT_EQ(CallWithWords("game::NodeQuery", {0, 1, 2}), kUnconnected);
  EXPECT_EQ(CallWithWords("game::NodeQuery", {node, 1, 2}), 0u);
  EXPECT_TRUE(queried.empty());
  env()[Guest<game::NodeDefinition>{d}].query() = FakeMethod(&Definitions::Query);
  EXPECT_EQ(CallWithWords("game::NodeQuery", {node, 7, 8, 9}), 42u);
  EXPECT_EQ(queried, (std::vector<uint32_t>{node, 7, 8, 9}));
  EXPECT_EQ(Call("game::NodeCallbackTrue", {}), 1u);
  Call("game::NodeCallbackNone", {});
  Call("game::PipelineDestroy", {pipeline});
}

TEST_F(NodeGetClusterRef, ReadsTheSlotReferenceThroughTheClusterMap) {
  const uint32_t node = NodeOver(Def("a", {"x"}, {{kReferenceA}, {kReferenceB}}));
  const game::PipelineNode n = NodeAt(pipeline, 0);
  // Slot 0 maps to entry 1 of the references, giving 0x6100, and slot 1 is unconnected and gives
  // 0. Index 2 is past the definition's two references and must answer 0 without using the map.
  const uint32_t map = PlantWords({1, kUnconnected});
  const uint32_t references = PlantWords({0x6000, 0x6100});
  EXPECT_EQ(Call("game::NodeGetClusterRef", {node, 0}), 0u);  // not built: no map
  n.slot_references() = references;
  EXPECT_EQ(Call("game::NodeSetClusterMap", {node, map}), node);
  EXPECT_EQ(Call("game::NodeGetClusterMap", {node}), map);
  EXPECT_EQ(Call("game::NodeGetClusterRef", {node, 0}), 0x6100u);
  EXPECT_EQ(Call("game::NodeGetClusterRef", {node, 1}), 0u);
  EXPECT_EQ(Call("game::NodeGetClusterRef", {node, 2}), 0u);
  EXPECT_EQ(Call("game::NodeGetClusterRef", {0, 0}), 0u);
  EXPECT_EQ(Call("game::NodeGetOutputCount", {node}), 1u);
  EXPECT_EQ(Call("game::NodeSetOutputCount", {node, 0}), node);
  EXPECT_EQ(Call("game::NodeGetOutputCount", {node}), 0u);
  // Without a node the count and map getters answer kUnconnected, since 0 is a valid count, while
  // the setter and the private-data getter answer 0.
  EXPECT_EQ(Call("game::NodeGetOutputCount", {0}), kUnconnected);
  EXPECT_EQ(Call("game::NodeGetClusterMap", {0}), kUnconnected);
  EXPECT_EQ(Call("game::NodeSetOutputCount", {0, 1}), 0u);
  EXPECT_EQ(Call("game::NodeGetPrivateData", {0}), 0u);
  // Both arrays are words the test planted, not the pipeline's own, so the fields are cleared
  // before the destroy.
  n.slot_references() = 0;
  n.cluster_map() = 0;
  Call("game::PipelineDestroy", {pipeline});
}

}  // namespace
}  // namespace qv::node_definitions_test
