#include "engine/pipelines/pipelines.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/node_definitions.h"
#include "engine/pipelines/pipeline_build.h"
#include "engine/testing/editing_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::pipelines_test {
namespace {

using game::kUnconnected;
using testing::BuildCallback;
using Error = std::pair<uint32_t, uint32_t>;
constexpr Error kNoError{0, 0x80000000};
constexpr uint32_t kNone = kUnconnected;
constexpr uint32_t kLimit = testing::kEditNodeLimit;

class Editing : public testing::EditingFixture {
 protected:
  static u32 NoRecord(u32 /*pool*/) { return 0; }
  // The record pool's first block, made by the first record and kept until the module
  // closes.
  void WarmUpRecordPool() { Destroy(Call("game::PipelineCreate", {})); }
  std::vector<std::vector<uint32_t>> AllConnections(uint32_t p) {
    std::vector<std::vector<uint32_t>> all;
    for (uint32_t i = 0; i < PipelineAt(p).node_count(); ++i) all.push_back(Connections(p, i));
    return all;
  }
  size_t Seen(BuildCallback kind, uint32_t definition) {
    size_t count = 0;
    for (const testing::BuildCallbackSeen& c : callbacks_seen) {
      count += c.kind == kind && c.definition == definition;
    }
    return count;
  }
  uint32_t Destroy(uint32_t p) { return Call("game::PipelineDestroy", {p}); }
  // Every node's output list and build record at its position of the edit layout.
  void ExpectEditPositions(uint32_t p) {
    const game::Pipeline r = PipelineAt(p);
    for (uint32_t i = 0; i < r.node_count(); ++i) {
      EXPECT_EQ(NodeAt(p, i).outputs(), r.nodes() + 40 * kLimit + 128 * i) << i;
      EXPECT_EQ(NodeAt(p, i).build_record(), r.nodes() + 168 * kLimit + 12 * i) << i;
    }
  }
};

using PipelineModuleOpen = Editing;
using PipelineCreate = Editing;
using PipelineAddNodes = Editing;
using PipelineFindNode = Editing;
using NodeDestroy = Editing;
using PipelineConnect = Editing;
using PipelineReplaceNode = Editing;
using PipelineInsertNode = Editing;
using PipelineClone = Editing;
using PipelineOpenForEdit = Editing;
using PipelineNodeIndex = Editing;

TEST_F(PipelineModuleOpen, SetsTheModuleUpOnceAndCloseUndoesIt) {
  const game::PipelineModule m = env()[game::PipelineModuleBlock(env())];
  EXPECT_EQ(env().Load<u32>(game::kPipelineModuleOpen), 1u);
  EXPECT_NE(heap, 0u);
  EXPECT_NE(m.pipeline_pool(), 0u);
  EXPECT_EQ(m.node_limit(), kLimit);
  EXPECT_EQ(m.default_block().address, m.Address() + 4);
  EXPECT_EQ(env()[m.default_block()].flags(), 7u);
  EXPECT_EQ(env()[m.default_block()].filter(), 2u);
  EXPECT_EQ(Call("game::PipelineModuleOpen", {}), 0u);
  EXPECT_EQ(Call("game::PipelineModuleClose", {}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kPipelineModuleOpen), 0u);
  EXPECT_EQ(env().Load<u32>(game::kClusterHeap), 0u);
  EXPECT_EQ(m.pipeline_pool(), 0u);
  EXPECT_EQ(Call("game::PipelineModuleClose", {}), 1u);
  EXPECT_EQ(LiveBlocks(), 0u);
  EXPECT_EQ(Call("game::PipelineModuleOpen", {}), 1u);
  heap = env().Load<u32>(game::kClusterHeap);
}

TEST_F(PipelineModuleOpen, EveryAllocationFailedInTurnLeavesNothingOpen) {
  ASSERT_EQ(Call("game::PipelineModuleClose", {}), 1u);
  const uint32_t live = LiveBlocks();
  for (uint32_t n = 1;; ++n) {
    FailAllocation(n);
    const uint32_t opened = Call("game::PipelineModuleOpen", {});
    FailAllocation(0);
    if (opened == 1) break;
    ASSERT_LT(n, 20u);
    EXPECT_EQ(env().Load<u32>(game::kPipelineModuleOpen), 0u) << n;
    EXPECT_EQ(env().Load<u32>(game::kClusterHeap), 0u) << n;
    EXPECT_EQ(LiveBlocks(), live) << n;
  }
  heap = env().Load<u32>(game::kClusterHeap);
}

TEST_F(PipelineCreate, GivesAZeroFilledRecordAndDestroyAnswersThePool) {
  const uint32_t p = Call("game::PipelineCreate", {});
  ASSERT_NE(p, 0u);
  for (uint32_t w = 0; w < 52; w += 4) EXPECT_EQ(env().Load<u32>(p + w), 0u) << w;
  EXPECT_NE(Destroy(p), 0u);
  EXPECT_EQ(Destroy(0), 0u);
  // The record pool gives none.
  const auto pool_allocate = game::EngineMemory(env()).pool_allocate();
  const auto saved = pool_allocate.Get();
  pool_allocate = InstallFake(Cdecl<NoRecord>);
  EXPECT_EQ(Call("game::PipelineCreate", {}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  pool_allocate = saved;
}

TEST_F(PipelineAddNodes, ChecksItsPipelineAndAddsNothingForAnEmptyList) {
  EXPECT_EQ(Add(0, {Def("a")}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorNullArgument));
  const uint32_t closed = Call("game::PipelineCreate", {});
  EXPECT_EQ(Add(closed, {Def("a")}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorPipelineNotOpen));
  const uint32_t p = Open();
  EXPECT_EQ(Add(p, {}), 0u);
  EXPECT_EQ(TakeError(), kNoError);
  EXPECT_EQ(PipelineAt(p).node_count(), 0u);
  Destroy(closed);
  Destroy(p);
}

TEST_F(PipelineAddNodes, ChainsTheNewNodesAndLeavesTheOldOnesUnconnected) {
  const uint32_t old = Def("old", {"x", "y"});
  const uint32_t p = Open({old});
  const uint32_t first = PlantWords({0xAAAA});
  ASSERT_EQ(Add(p, {Def("a", {"a0", "a1"}), Def("b"), Def("c", {})}, first), p);
  EXPECT_EQ(env().Load<u32>(first), 1u);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"old", "a", "b", "c"}));
  EXPECT_EQ(AllConnections(p),
            (std::vector<std::vector<uint32_t>>{{kNone, kNone}, {2, kNone}, {3}, {}}));
  ExpectEditPositions(p);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(NodeAt(p, i).private_data(), 0u);
    for (uint32_t w = 0; w < 3; ++w)
      EXPECT_EQ(env().Load<u32>(NodeAt(p, i).build_record() + 4 * w), 0u);
  }
  Destroy(p);
}

TEST_F(PipelineAddNodes, FailsWholeAndUndoesWhatItAdded) {
  struct Case {
    const char* what;
    uint32_t existing;
    std::vector<std::vector<std::string>> outputs;  // one per new definition
    Error error;
  };
  const std::vector<std::string> one{"out"};
  const std::vector<std::string> none;
  const std::vector<std::string> many(33, "o");
  const std::vector<std::string> limit(kLimit, "o");
  const Case cases[] = {
      {"a definition without outputs in the middle", 1, {one, none, one}, kNoError},
      {"past the node limit", 3, {one, one, one, one, one, one}, Error(1, game::kErrorNodeLimit)},
      {"more than 32 outputs", 0, {one, many}, Error(1, game::kErrorTooManyOutputs)},
      {"as many outputs as the node limit", 0, {one, limit}, Error(1, game::kErrorNodeLimit)},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> existing;
    for (uint32_t i = 0; i < c.existing; ++i) existing.push_back(Def("e" + std::to_string(i)));
    const uint32_t p = Open(existing);
    std::vector<uint32_t> added;
    for (const auto& outputs : c.outputs) added.push_back(Def("n", outputs));
    const uint32_t first = PlantWords({0xAAAA});
    EXPECT_EQ(Add(p, added, first), 0u) << c.what;
    EXPECT_EQ(TakeError(), c.error) << c.what;
    EXPECT_EQ(PipelineAt(p).node_count(), c.existing) << c.what;
    EXPECT_EQ(env().Load<u32>(first), 0xAAAAu) << c.what;
    for (uint32_t i = 0; i < c.existing; ++i) {
      EXPECT_EQ(Connections(p, i), std::vector<uint32_t>{i + 1 < c.existing ? i + 1 : kNone});
    }
    Destroy(p);
  }
}

TEST_F(PipelineAddNodes, FillsTheNodeLimitExactlyAndReportsOutputsBeforeReferences) {
  const uint32_t p = Open({Def("a"), Def("b"), Def("c")});
  std::vector<uint32_t> rest;
  for (uint32_t i = 3; i < kLimit; ++i) rest.push_back(Def("n" + std::to_string(i)));
  EXPECT_EQ(Add(p, rest), p);
  EXPECT_EQ(PipelineAt(p).node_count(), kLimit);
  EXPECT_EQ(Add(p, {Def("over")}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNodeLimit));
  Destroy(p);

  // 41 and 40 are both checked before 42; the first pending error is kept.
  std::vector<testing::ClusterSpec> clusters(33, testing::ClusterSpec{0x1234});
  const uint32_t both = Def("both", std::vector<std::string>(33, "o"), clusters);
  const uint32_t references = Def("references", {"o"}, clusters);
  const uint32_t q = Open();
  EXPECT_EQ(Add(q, {both}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorTooManyOutputs));
  EXPECT_EQ(Add(q, {references}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorTooManyClusterRefs));
  Destroy(q);
}

TEST_F(PipelineFindNode, SearchesAfterTheGivenNodeAndCountsToTheEnd) {
  const uint32_t a = Def("a");
  const uint32_t b = Def("b");
  const uint32_t p = Open({a, b, a, Def("c", {})});
  const uint32_t other = Open({a});
  struct Case {
    const char* name;
    uint32_t after;
    uint32_t found;
    uint32_t count;
  };
  const Case cases[] = {
      {"a", 0, NodeAddress(p, 0), 4},
      {"a", NodeAddress(p, 0), NodeAddress(p, 2), 2},
      {"c", NodeAddress(p, 1), NodeAddress(p, 3), 1},
      {"a", NodeAddress(p, 2), 0, kNone},
      {"c", NodeAddress(p, 3), 0, kNone},      // after the last node
      {"a", NodeAddress(other, 0), 0, kNone},  // not one of its nodes
      {"z", 0, 0, kNone},
  };
  for (const Case& c : cases) {
    const uint32_t count = PlantWords({0xAAAA});
    EXPECT_EQ(Call("game::PipelineFindNode", {p, PlantString(c.name), c.after, count}), c.found)
        << c.name << " after " << c.after;
    EXPECT_EQ(env().Load<u32>(count), c.count) << c.name;
  }
  EXPECT_EQ(Call("game::PipelineFindNode", {p, 0, 0, 0}), 0u);
  // The hook decides: its first 0 wins.
  compares = 0;
  EXPECT_EQ(Call("game::PipelineFindNode", {p, PlantString("b"), 0, 0}), NodeAddress(p, 1));
  EXPECT_EQ(compares, 2u);
  Destroy(p);
  Destroy(other);
}

TEST_F(NodeDestroy, RemovingFromAnOpenPipelineRenumbersTheConnections) {
  const uint32_t p = Open({Def("n0", {"x", "y"}), Def("n1"), Def("n2"), Def("n3", {"x", "y"})});
  // n0 -> n1, n3; n1 -> n2; n2 -> n3; n3 -> n0, n1.
  const auto connect = [&](uint32_t from, uint32_t output, uint32_t to) {
    const uint32_t slot = NodeAt(p, from).outputs() + 4 * output;
    env().Store<u32>(slot, kNone);
    EXPECT_EQ(Call("game::PipelineConnect", {p, slot, NodeAddress(p, to)}), p);
  };
  connect(0, 1, 3);
  connect(3, 0, 0);
  connect(3, 1, 1);
  const uint32_t block = Call("game::NodeAllocPrivateData", {NodeAddress(p, 1), 24});
  ASSERT_NE(block, 0u);
  const uint32_t live = LiveBlocks();
  PipelineAt(p).entry_node() = 3;
  EXPECT_EQ(Call("game::PipelineRemoveNode", {p, NodeAddress(p, 1)}), p);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"n0", "n2", "n3"}));
  EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{kNone, 2}, {2}, {0, kNone}}));
  ExpectEditPositions(p);
  EXPECT_EQ(PipelineAt(p).entry_node(), 3u);
  // Not one of its nodes any more, or never: nothing happens.
  EXPECT_EQ(Call("game::PipelineRemoveNode", {p, NodeAddress(p, 3)}), 0u);
  EXPECT_EQ(PipelineAt(p).node_count(), 3u);
  Destroy(p);
}

TEST_F(NodeDestroy, DestroyingCallsEveryTearDownOnceAndFreesEveryBlockOnce) {
  const uint32_t shared = Def("shared");
  const uint32_t last = Def("last", {});
  const uint32_t p = Open({shared, shared, shared, last});
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_NE(Call("game::NodeAllocPrivateData", {NodeAddress(p, i), 16 + 8 * i}), 0u);
  }
  ASSERT_EQ(Call("game::PipelineBuild", {p}), p);
  EXPECT_EQ(Users(shared), 3u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionSetUp, shared), 1u);
  // Opened again: every node torn down, the definitions with them; then built and opened
  // once more, and destroyed while open.
  ASSERT_EQ(Call("game::PipelineOpenForEdit", {p}), p);
  EXPECT_EQ(Users(shared), 0u);
  EXPECT_EQ(Seen(BuildCallback::kNodeTearDown, shared), 3u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionTearDown, shared), 1u);
  ASSERT_EQ(Call("game::PipelineBuild", {p}), p);
  EXPECT_EQ(Users(shared), 3u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionSetUp, shared), 2u);
  ASSERT_EQ(Call("game::PipelineOpenForEdit", {p}), p);
  callbacks_seen.clear();
  EXPECT_NE(Destroy(p), 0u);
  EXPECT_TRUE(callbacks_seen.empty());

  // A built pipeline's nodes are torn down by the destroy itself, each once.
  const uint32_t q = Built({shared, shared, last});
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(Call("game::NodeAllocPrivateData", {NodeAddress(q, i), 32}), 0u);
  }
  callbacks_seen.clear();
  EXPECT_NE(Destroy(q), 0u);
  EXPECT_EQ(Seen(BuildCallback::kNodeTearDown, shared), 2u);
  EXPECT_EQ(Seen(BuildCallback::kNodeTearDown, last), 1u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionTearDown, shared), 1u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionTearDown, last), 1u);
  EXPECT_EQ(Users(shared), 0u);
}

TEST_F(PipelineConnect, ConnectsOnlyFreeOutputsToItsOwnNodes) {
  const uint32_t p = Open({Def("a", {"x", "y"}), Def("b"), Def("c")});
  const uint32_t other = Open({Def("o")});
  const uint32_t x = NodeAt(p, 0).outputs();
  const uint32_t y = x + 4;
  EXPECT_EQ(Call("game::PipelineConnect", {p, x, NodeAddress(p, 2)}), 0u);  // already to b
  EXPECT_EQ(env().Load<u32>(x), 1u);
  EXPECT_EQ(Call("game::PipelineConnect", {p, y, NodeAddress(other, 0)}), 0u);
  EXPECT_EQ(Call("game::PipelineConnect", {p, y, NodeAddress(p, 3)}), 0u);  // past the count
  EXPECT_EQ(Call("game::PipelineConnect", {p, y, NodeAddress(p, 2)}), p);
  EXPECT_EQ(env().Load<u32>(y), 2u);
  EXPECT_EQ(Call("game::PipelineDisconnect", {p, y, NodeAddress(p, 1)}), 0u);
  EXPECT_EQ(Call("game::PipelineDisconnect", {p, y, NodeAddress(p, 2)}), p);
  EXPECT_EQ(env().Load<u32>(y), kNone);
  EXPECT_EQ(Call("game::NodeGetOutputSlot", {NodeAddress(p, 0), 1}), y);
  EXPECT_EQ(Call("game::NodeGetOutputSlot", {NodeAddress(p, 0), 2}), 0u);
  EXPECT_EQ(Call("game::NodeFindOutput", {NodeAddress(p, 0), PlantString("y")}), y);
  EXPECT_EQ(Call("game::NodeFindOutput", {NodeAddress(p, 0), PlantString("z")}), 0u);
  EXPECT_EQ(Call("game::NodeValid", {NodeAddress(p, 1)}), NodeAddress(p, 1));
  EXPECT_EQ(Call("game::NodeValid", {Allocate(40)}), 0u);
  EXPECT_EQ(Call("game::NodeValid", {0}), 0u);
  // Entry changes and lookups.
  EXPECT_EQ(Call("game::PipelineSetEntryNode", {p, NodeAddress(p, 2)}), p);
  EXPECT_EQ(Call("game::PipelineGetEntryNode", {p}), NodeAddress(p, 2));
  EXPECT_EQ(Call("game::PipelineSetEntryNode", {p, NodeAddress(other, 0)}), 0u);
  EXPECT_EQ(Call("game::PipelineGetNode", {p, 2}), NodeAddress(p, 2));
  EXPECT_EQ(Call("game::PipelineGetNode", {p, 3}), 0u);
  ASSERT_EQ(Call("game::PipelineSetEntryNode", {p, NodeAddress(p, 0)}), p);
  ASSERT_EQ(Call("game::PipelineBuild", {p}), p);
  EXPECT_EQ(Call("game::PipelineGetEntryNode", {p}), 0u);
  EXPECT_EQ(Call("game::PipelineConnect", {p, y, NodeAddress(p, 2)}), 0u);
  Destroy(p);
  Destroy(other);
}

TEST_F(PipelineNodeIndex, GivesExactIndexesBelowTheCount) {
  const uint32_t p = Open({Def("a"), Def("b")});
  const uint32_t nodes = PipelineAt(p).nodes();
  for (const auto& [node, index] :
       std::vector<std::pair<uint32_t, uint32_t>>{{nodes, 0},
                                                  {nodes + 40, 1},
                                                  {nodes + 80, kNone},
                                                  {nodes + 20, kNone},
                                                  {nodes - 40, kNone}}) {
    ctx.ebx = p;
    ctx.edi = node;
    EXPECT_EQ(Call("game::PipelineNodeIndex", {0x5555}), index) << node - nodes;
  }
  // The register form of the node set-up, at the end of the array.
  ctx.esi = nodes + 80;
  ctx.ebx = p;
  EXPECT_EQ(Call("game::NodeInit", {Def("c", {"x", "y"})}), 1u);
  EXPECT_EQ(PipelineAt(p).node_count(), 3u);
  EXPECT_EQ(Connections(p, 2), (std::vector<uint32_t>{kNone, kNone}));
  Destroy(p);
}

TEST_F(PipelineReplaceNode, MovesTheConnectionsToTheNewNode) {
  const uint32_t p = Open({Def("a", {"x", "y"}), Def("b", {"x", "y"}), Def("c"), Def("d", {})});
  // a -> b, c; b -> c, d; c -> d.
  env().Store<u32>(NodeAt(p, 0).outputs() + 4, 2);
  env().Store<u32>(NodeAt(p, 1).outputs() + 4, 3);
  const uint32_t block = Call("game::NodeAllocPrivateData", {NodeAddress(p, 1), 8});
  ASSERT_NE(block, 0u);
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::PipelineReplaceNode", {p, NodeAddress(p, 1), Def("m")}), p);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "c", "d", "m"}));
  // m took b's first connection (to c) and b's incoming connection from a.
  EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{3, 1}, {2}, {}, {1}}));
  ExpectEditPositions(p);
  EXPECT_EQ(Call("game::PipelineReplaceNode", {p, NodeAddress(p, 0), 0}), 0u);
  EXPECT_EQ(PipelineAt(p).node_count(), 4u);
  Destroy(p);
}

TEST_F(PipelineReplaceNode, RefusesANewNodeInAFullEditLayout) {
  std::vector<uint32_t> full;
  for (uint32_t i = 0; i < kLimit; ++i) full.push_back(Def("n" + std::to_string(i)));
  const uint32_t p = Open(full);
  EXPECT_EQ(Call("game::PipelineReplaceNode", {p, NodeAddress(p, 0), Def("m")}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNodeLimit));
  EXPECT_EQ(Names(p)[0], "n0");
  Destroy(p);
}

TEST_F(PipelineInsertNode, PutsTheNodeBetweenTwoAndGivesItTheirClusters) {
  const uint32_t first = PlantClusterDefinition("first", 1);
  const uint32_t second = PlantClusterDefinition("second", 2);
  const uint32_t a = Def("a", {"out"}, {{first, game::kRequired, 1}});
  const uint32_t b = Def("b", {}, {{first, game::kRequired}, {second, game::kRequired, 1}});
  const uint32_t p = Built({a, b});
  const uint32_t live = LiveBlocks();
  const uint32_t m = Def("m");
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), NodeAddress(p, 1), m}), p);
  EXPECT_EQ(PipelineAt(p).open(), 0u);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "m", "b"}));
  EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{1}, {2}, {}}));
  const game::NodeDefinition copy = env()[Guest<game::NodeDefinition>{NodeAt(p, 1).definition()}];
  ASSERT_EQ(copy.cluster_count(), 2u);
  // In slot order, each once.
  EXPECT_EQ(
      (std::set<uint32_t>{env().Load<u32>(copy.clusters()), env().Load<u32>(copy.clusters() + 12)}),
      (std::set<uint32_t>{first, second}));
  EXPECT_EQ(env().Load<u32>(copy.requirements()), game::kAddedReferenceMode);
  EXPECT_EQ(env().Load<u32>(copy.requirements() + 4), game::kAddedReferenceMode);
  // The identifier list went back; the copy lives with the node.
  EXPECT_EQ(LiveBlocks(), live + 1);
  Destroy(p);
}

TEST_F(PipelineInsertNode, BeforeTheFirstNodeTheNewNodeBecomesTheEntry) {
  const uint32_t p = Built({Def("a"), Def("b", {})});
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, 0, NodeAddress(p, 0), Def("m")}), p);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"m", "a", "b"}));
  EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{1}, {2}, {}}));
  // Before a node that is not the first: refused.
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, 0, NodeAddress(p, 1), Def("n")}), 0u);
  Destroy(p);
}

TEST_F(PipelineInsertNode, AfterANodeWithoutOutputsTheRebuildFailsAndDestroysThePipeline) {
  const uint32_t p = Built({Def("a"), Def("b", {})});
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 1), 0, Def("m")}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNodeWithoutInput));
  // The record went back to the pool with the work buffer; nothing else is left.
  EXPECT_LT(LiveBlocks(), live);
}

TEST_F(PipelineInsertNode, RefusesNodesThatAreNotConnectedAndAFailedListAllocation) {
  const uint32_t p = Built({Def("a", {"x", "y"}), Def("b"), Def("c", {})});
  const uint32_t other = Built({Def("o", {})});
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), NodeAddress(p, 2), Def("m")}),
            0u);
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(other, 0), 0, Def("m")}), 0u);
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), NodeAddress(p, 1), 0}), 0u);
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), 0, Def("m")}), 0u);
  FailAllocation(1);
  EXPECT_EQ(Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), NodeAddress(p, 1), Def("m")}),
            0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  EXPECT_EQ(PipelineAt(p).open(), 0u);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "b", "c"}));
  Destroy(p);
  Destroy(other);
}

TEST_F(PipelineClone, CopiesTheNodesWithFreshPrivateBlocksAndTheCreatorsWords) {
  const uint32_t a = Def("a");
  const uint32_t p = Open({a, Def("b", {})});
  const uint32_t block = Call("game::NodeAllocPrivateData", {NodeAddress(p, 0), 8});
  ASSERT_NE(block, 0u);
  env().Store<u32>(block, 0x12345678);
  env().Store<u32>(block + 4, 0x9ABCDEF0);
  ASSERT_EQ(Call("game::PipelineBuild", {p}), p);
  PipelineAt(p).owner() = 5;
  PipelineAt(p).creator_word() = 9;
  const uint32_t q = Call("game::PipelineClone", {p});
  ASSERT_NE(q, 0u);
  EXPECT_EQ(PipelineAt(q).open(), 0u);
  EXPECT_EQ(PipelineAt(q).owner(), 5u);
  EXPECT_EQ(PipelineAt(q).creator_word(), 9u);
  EXPECT_EQ(Names(q), Names(p));
  const uint32_t copied = NodeAt(q, 0).private_data();
  EXPECT_NE(copied, block);
  EXPECT_EQ(env().Load<u32>(copied + 4), 0x9ABCDEF0u);
  EXPECT_EQ(Users(a), 2u);
  const uint32_t open = Open();
  EXPECT_EQ(Call("game::PipelineClone", {open}), 0u);
  Destroy(open);
  Destroy(q);
  Destroy(p);

  const uint32_t empty = Call("game::PipelineCreate", {});
  PipelineAt(empty).owner() = 2;
  const uint32_t e = Call("game::PipelineClone", {empty});
  ASSERT_NE(e, 0u);
  EXPECT_EQ(PipelineAt(e).owner(), 2u);
  EXPECT_EQ(PipelineAt(e).work(), 0u);
  Destroy(e);
  Destroy(empty);
}

TEST_F(PipelineOpenForEdit, EveryAllocationFailedInTurnLeavesNoLeak) {
  const uint32_t a = Def("a");
  const uint32_t b = Def("b", {});
  WarmUpRecordPool();
  for (uint32_t n = 1;; ++n) {
    ASSERT_LT(n, 40u);
    const uint32_t live = LiveBlocks();
    FailAllocation(n);
    const uint32_t p = Call("game::PipelineCreate", {});
    uint32_t done = 0;
    if (p != 0 && Call("game::PipelineOpenForEdit", {p}) == p && Add(p, {a, b}) == p &&
        Call("game::PipelineBuild", {p}) == p && Call("game::PipelineOpenForEdit", {p}) == p &&
        Call("game::PipelineBuild", {p}) == p) {
      const uint32_t q = Call("game::PipelineClone", {p});
      done = q != 0;
      if (q != 0) Destroy(q);
    }
    FailAllocation(0);
    TakeError();
    if (p != 0) Destroy(p);
    EXPECT_EQ(LiveBlocks(), live) << n;
    EXPECT_EQ(Users(a), 0u) << n;
    if (done) break;
  }
}

TEST_F(PipelineOpenForEdit, ABuildLeftInItsBuiltLayoutIsLaidOutForEditingBeforeAnyEdit) {
  const uint32_t e = Def("e", {"l", "r"}), c = Def("c", {});
  const uint32_t p = Open({e, Def("b")});
  ASSERT_EQ(Add(p, {Def("a"), c}), p);
  const auto slot = [&](uint32_t node, uint32_t output) {
    return Call("game::NodeGetOutputSlot", {NodeAddress(p, node), output});
  };
  ASSERT_EQ(Call("game::PipelineConnect", {p, slot(1, 0), NodeAddress(p, 3)}), p);
  ASSERT_EQ(Call("game::PipelineDisconnect", {p, slot(0, 0), NodeAddress(p, 1)}), p);
  ASSERT_EQ(Call("game::PipelineConnect", {p, slot(0, 0), NodeAddress(p, 2)}), p);
  ASSERT_EQ(Call("game::PipelineConnect", {p, slot(0, 1), NodeAddress(p, 1)}), p);
  // The last node's set-up fails after the shrink, and so does the growth back.
  refusals = {{BuildCallback::kNodeSetUp, c}};
  FailAllocation(2);
  ASSERT_EQ(Call("game::PipelineBuild", {p}), 0u);
  ASSERT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  refusals.clear();
  const game::Pipeline r = PipelineAt(p);
  const uint32_t capacity = r.work_capacity();
  ASSERT_EQ(r.open(), 1u);
  ASSERT_LT(capacity, 180 * kLimit);
  const std::vector<std::string> order{"e", "a", "b", "c"};
  const std::vector<std::vector<uint32_t>> connections{{1, 2}, {3}, {3}, {}};
  EXPECT_EQ(Names(p), order);

  // Guard words where the edit layout would run on past the shrunk buffer.
  constexpr uint32_t kGuard = 0x5E5E5E5E;
  const uint32_t guard = env().Call(game::EngineMemory(env()).allocate(), 180 * kLimit);
  ASSERT_GE(guard, r.work() + capacity);
  ASSERT_LT(guard, r.work() + 168 * kLimit);
  for (uint32_t at = 0; at < 180 * kLimit; at += 4) env().Store<u32>(guard + at, kGuard);
  const auto guard_holds = [&] {
    for (uint32_t at = 0; at < 180 * kLimit; at += 4) {
      if (env().Load<u32>(guard + at) != kGuard) return false;
    }
    return true;
  };
  const uint32_t x = Def("x");
  const struct {
    const char* what;
    std::function<uint32_t()> edit;
  } edits[] = {
      {"add", [&] { return Add(p, {x}); }},
      {"open", [&] { return Call("game::PipelineOpenForEdit", {p}); }},
      {"build", [&] { return Call("game::PipelineBuild", {p}); }},
      {"connect",
       [&] {
         return Call("game::PipelineConnect", {p, slot(1, 0), NodeAddress(p, 2)});
       }},
      {"disconnect",
       [&] {
         return Call("game::PipelineDisconnect", {p, slot(0, 0), NodeAddress(p, 1)});
       }},
      {"remove",
       [&] {
         return Call("game::PipelineRemoveNode", {p, NodeAddress(p, 3)});
       }},
      {"replace",
       [&] {
         return Call("game::PipelineReplaceNode", {p, NodeAddress(p, 1), x});
       }},
      {"insert",
       [&] {
         return Call("game::PipelineInsertNode", {p, NodeAddress(p, 0), NodeAddress(p, 1), x});
       }},
      {"entry",
       [&] {
         return Call("game::PipelineSetEntryNode", {p, NodeAddress(p, 0)});
       }},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.what);
    FailAllocation(1);
    EXPECT_EQ(edit.edit(), 0u);
    EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
    FailAllocation(0);
    EXPECT_TRUE(guard_holds());
    EXPECT_EQ(r.work_capacity(), capacity);
    EXPECT_EQ(Names(p), order);
  }

  // With memory back, a slot taken from the built layout writes nothing while the layout is
  // restored; opening and building again keep the order and the connections.
  const uint32_t stale = slot(0, 1);
  EXPECT_EQ(Call("game::PipelineDisconnect", {p, stale, NodeAddress(p, 2)}), 0u);
  EXPECT_EQ(TakeError(), kNoError);
  ExpectEditPositions(p);
  EXPECT_EQ(Call("game::PipelineOpenForEdit", {p}), p);
  EXPECT_EQ(AllConnections(p), connections);
  ASSERT_EQ(Call("game::PipelineBuild", {p}), p);
  EXPECT_EQ(Names(p), order);
  EXPECT_EQ(AllConnections(p), connections);
  EXPECT_TRUE(guard_holds());
  env().Call(game::EngineMemory(env()).free(), guard);
  Destroy(p);
}

}  // namespace
}  // namespace qv::pipelines_test
