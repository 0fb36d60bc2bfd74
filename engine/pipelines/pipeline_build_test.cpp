/*
 * Builds small node graphs in guest memory, calls the routines by symbol name and checks the
 * resulting buffer byte by byte against the expected layout. The fixture plants definitions and
 * pipelines, records the callbacks, and can refuse a callback or an allocation at a chosen point.
 * A spy in place of the slot assignment captures the state halfway through a build. Tests that
 * build successfully usually finish with OpenAgain, which tears the nodes down and brings shared
 * user counts back to where they were.
 */
#include "engine/pipelines/pipeline_build.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/testing/pipeline_layout.h"
#include "engine/utilities/cluster_slots.h"
#include "symbols/engine/utilities.h"

namespace qv::pipeline_build_test {
namespace {

using game::kUnconnected;
using testing::BuildCallback;
using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing was raised.
constexpr Error kNoError{0, 0x80000000};
constexpr Error kOutOfMemory{0, game::kErrorOutOfMemory};
constexpr uint32_t kNone = kUnconnected;

// What the build steps were handed, recorded by a spy in their place.
struct StepsSeen {
  uint32_t capacity = 0;
  uint32_t work = 0;
  std::vector<uint32_t> records, outputs;
  uint32_t bottom = 0, top = 0;
  uint32_t bottom_after = 0;  // the arena's bottom after the real steps, from the buffer's start
};

// The checks spell the edit layout out in numbers: 40 bytes for a node record, 128 for its list
// and 12 for its build record, so 180 bytes per node of the limit k.
class Build : public testing::PipelineFixture {
 protected:
  // Each output is named after the definition and its index, and gets one zero entry per cluster.
  uint32_t Def(const std::string& name, uint32_t outputs,
               std::vector<testing::ClusterSpec> clusters = {}, uint32_t private_size = 0) {
    std::vector<testing::OutputSpec> specs;
    for (uint32_t o = 0; o < outputs; ++o) {
      specs.push_back({name + std::to_string(o), std::vector<uint32_t>(clusters.size(), 0)});
    }
    return PlantDefinition({name, 0, std::move(clusters), std::move(specs), private_size, true});
  }
  uint32_t BuildIt(uint32_t p) { return Call("game::PipelineBuild", {p}); }
  // A register call: the arguments travel in eax and esi, and the argument list stays empty.
  uint32_t Reserve(uint32_t p, uint32_t size) {
    ctx.eax = size;
    ctx.esi = p;
    return Call("game::PipelineReserveWork", {});
  }
  uint32_t Users(uint32_t definition) {
    return env()[Guest<game::NodeDefinition>{definition}].users();
  }
  // A built pipeline opened again as the pipeline editing opens it: the buffer grown back
  // to the edit layout's size and laid out for editing, every node torn down.
  void OpenAgain(uint32_t p, uint32_t k) {
    const game::Pipeline r = PipelineAt(p);
    // Growth comes first, because PipelineLayoutForEdit does not check the buffer's size.
    if (r.work_capacity() < 180 * k) {
      ASSERT_EQ(Reserve(p, 180 * k), 1u);
    }
    ASSERT_EQ(Call("game::PipelineLayoutForEdit", {p, p}), 1u);
    r.open() = 1;
    for (uint32_t i = 0; i < r.node_count(); ++i) {
      const game::PipelineNode node = NodeAt(p, i);
      const game::NodeDefinition d = env()[Guest<game::NodeDefinition>{node.definition()}];
      if (d.node_teardown().Get()) env().Call(d.node_teardown(), node.Address());
      // A definition is torn down with its last user, the same rule that the build's own undo
      // follows.
      d.users() = d.users() - 1;
      if (d.users() == 0 && d.definition_teardown().Get()) {
        env().Call(d.definition_teardown(), node.definition());
      }
      // PipelineReserveWork walks the references of any node where this pointer is non-zero, so
      // zero keeps a later resize from treating edit-layout words as references.
      node.slot_references() = 0;
    }
  }
  std::vector<std::string> Order(uint32_t p) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < PipelineAt(p).node_count(); ++i) names.push_back(NodeName(p, i));
    return names;
  }
  std::vector<std::vector<uint32_t>> AllConnections(uint32_t p) {
    std::vector<std::vector<uint32_t>> all;
    for (uint32_t i = 0; i < PipelineAt(p).node_count(); ++i) all.push_back(Connections(p, i));
    return all;
  }
  // Counts over everything recorded so far, so a test clears callbacks_seen first when it wants a
  // single build.
  size_t Seen(BuildCallback kind) {
    size_t count = 0;
    for (const testing::BuildCallbackSeen& c : callbacks_seen) count += c.kind == kind;
    return count;
  }
  // The pipeline is open and laid out for editing, its build records cleared.
  void ExpectLaidOutForEdit(uint32_t p, uint32_t k) {
    const game::Pipeline r = PipelineAt(p);
    EXPECT_EQ(r.open(), 1u);
    EXPECT_GE(r.work_capacity(), 180 * k);
    for (uint32_t i = 0; i < r.node_count(); ++i) {
      // The lists start behind k node records, whatever the number of nodes in use; the build
      // records start behind k lists in the same way.
      EXPECT_EQ(NodeAt(p, i).outputs(), r.nodes() + 40 * k + 128 * i) << i;
      const uint32_t record = NodeAt(p, i).build_record();
      EXPECT_EQ(record, r.nodes() + 168 * k + 12 * i) << i;
      for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(env().Load<u32>(record + 4 * w), 0u) << i;
    }
  }
  // A chain of n nodes of `outputs` outputs each, output 0 of each connected to the next.
  uint32_t Chain(uint32_t n, uint32_t outputs, uint32_t k) {
    std::vector<testing::NodeSpec> nodes;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t d = Def("n" + std::to_string(i), outputs);
      // The last node is given no connection, so its outputs stay unconnected.
      nodes.push_back({d, i + 1 < n ? std::vector<uint32_t>{i + 1} : std::vector<uint32_t>{}});
    }
    return LayOutForEdit(nodes, k);
  }

  std::vector<uint8_t> GuestBytes(uint32_t address, uint32_t size) {
    return std::vector<uint8_t>(mem + address, mem + address + size);
  }

  // With run_real false the spy reports failure and the build stops at this step; with true it
  // passes the call on and the build can finish.
  void SpyOnTheSteps(bool run_real) {
    run_real_ = run_real;
    FakeMethodAt(sym::game::PipelineAssignClusterSlots.address, &Build::Spy);
  }
  StepsSeen seen;

 private:
  // Records the buffer as PipelineBuild hands it to the steps. The moved build records can be
  // observed only here: a failure lays them out anew, and a success clears their pointers.
  u32 Spy(Env& g, u32 pipeline) {
    const game::Pipeline p = g[Guest<game::Pipeline>{pipeline}];
    seen.capacity = p.work_capacity();
    seen.work = p.work();
    for (uint32_t i = 0; i < p.node_count(); ++i) {
      const game::PipelineNode node = g[Guest<game::PipelineNode>{p.nodes() + 40 * i}];
      seen.records.push_back(node.build_record());
      seen.outputs.push_back(node.outputs());
    }
    seen.bottom = g.Load<u32>(game::kScratchBottom);
    seen.top = g.Load<u32>(game::kScratchTop);
    // PipelineBuild takes any non-zero result as a failure.
    if (!run_real_) return 1;
    const u32 result = game::PipelineAssignClusterSlots(g, {pipeline});
    // Kept as an offset, because the shrink that follows may move the buffer.
    seen.bottom_after = g.Load<u32>(game::kScratchBottom) - p.work();
    return result;
  }
  bool run_real_ = false;
};

using PipelineBuild = Build;
using PipelineReserveWork = Build;
using PipelineLayoutForEdit = Build;
using PipelineTableBytes = Build;

TEST_F(PipelineBuild, NullClosedAndEmptyPipelines) {
  EXPECT_EQ(BuildIt(0), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000016));
  const uint32_t closed = Chain(2, 1, 4);
  PipelineAt(closed).open() = 0;
  EXPECT_EQ(BuildIt(closed), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorPipelineNotOpen));
  // An open pipeline without nodes closes without a buffer being made.
  const Guest<game::Pipeline> empty = PlantRecord<game::Pipeline>();
  env()[empty].open() = 1;
  // Taken before the call to show that closing an empty pipeline allocates nothing.
  const uint32_t allocations = Allocations();
  EXPECT_EQ(BuildIt(empty.address), empty.address);
  EXPECT_EQ(env()[empty].open(), 0u);
  EXPECT_EQ(env()[empty].work(), 0u);
  EXPECT_EQ(Allocations(), allocations);
  EXPECT_EQ(TakeError(), kNoError);
}

// The cases follow the order of the checks: the entry tests, the input counts before the walk,
// then the comparison after it. A refusal must leave the pipeline open and run no callback.
TEST_F(PipelineBuild, RefusesGraphsThatCannotRunInOnePass) {
  const uint32_t one = Def("one", 1);
  const uint32_t two = Def("two", 2);
  const uint32_t end = Def("end", 0);
  const struct {
    const char* what;
    std::vector<testing::NodeSpec> nodes;
    uint32_t entry;
    uint32_t code;
  } cases[] = {
      {"an entry index past the nodes", {{one, {1}}, {end, {}}}, 2, game::kErrorBadEntryNode},
      {"an entry node without definition", {{0, {}}, {end, {}}}, 0, game::kErrorBadEntryNode},
      {"a connection to the entry node", {{one, {1}}, {one, {0}}}, 0, game::kErrorBadEntryNode},
      {"a node nobody connects to",
       {{one, {1}}, {end, {}}, {end, {}}},
       0,
       game::kErrorNodeWithoutInput},
      {"two nodes connected to each other behind the entry",
       {{one, {1}}, {two, {2}}, {one, {1}}},
       0,
       game::kErrorNodeUnreached},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Entry 2 with two nodes is the first index out of range. In the last case node 1 has two
    // inputs of which the entry supplies one, so the walk never reaches it.
    const uint32_t p = LayOutForEdit(c.nodes, 4, c.entry);
    EXPECT_EQ(BuildIt(p), 0u);
    EXPECT_EQ(TakeError(), Error(1, c.code));
    EXPECT_EQ(PipelineAt(p).open(), 1u);
    EXPECT_TRUE(callbacks_seen.empty());
  }
}

// Both plantings hold the same graph at different positions. E's output 0 leads to A and output 1
// to B, so A must come before B, and C has to wait for both.
TEST_F(PipelineBuild, ADiamondRunsFromItsEntryWithEachBranchInItsOutputsOrder) {
  const uint32_t e = Def("E", 2), a = Def("A", 1), b = Def("B", 1), c = Def("C", 0);
  const struct {
    std::vector<testing::NodeSpec> nodes;
    uint32_t entry;
  } plantings[] = {
      {{{e, {3, 2}}, {c, {}}, {b, {1}}, {a, {1}}}, 0},  // E, C, B, A
      {{{c, {}}, {b, {0}}, {a, {0}}, {e, {2, 1}}}, 3},  // C, B, A, E
  };
  for (const auto& planting : plantings) {
    SCOPED_TRACE(planting.entry);
    callbacks_seen.clear();
    const uint32_t p = LayOutForEdit(planting.nodes, 8, planting.entry);
    // A mark past the outputs of every edit-time list travels with its node.
    std::vector<std::string> names = Order(p);
    // Offset 124 is the last of the list's 32 words. No node has more than two outputs, so the
    // mark travels only if whole lists are swapped.
    for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(NodeAt(p, i).outputs() + 124, 0xA0 + i);
    ASSERT_EQ(BuildIt(p), p);
    EXPECT_EQ(TakeError(), kNoError);
    const game::Pipeline r = PipelineAt(p);
    EXPECT_EQ(r.open(), 0u);
    EXPECT_EQ(r.entry_node(), 0u);
    EXPECT_EQ(Order(p), (std::vector<std::string>{"E", "A", "B", "C"}));
    // Connections follow the moves: E's planted {3, 2} or {2, 1} must read {1, 2} once A and B sit
    // at 1 and 2.
    EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{1, 2}, {3}, {3}, {}}));
    // Packed right after the node records; C has no list.
    EXPECT_EQ(NodeAt(p, 0).outputs(), r.nodes() + 160);
    // E's two outputs take 8 bytes from offset 160, then A's and B's single ones take 4 each.
    EXPECT_EQ(NodeAt(p, 1).outputs(), r.nodes() + 168);
    EXPECT_EQ(NodeAt(p, 2).outputs(), r.nodes() + 172);
    EXPECT_EQ(NodeAt(p, 3).outputs(), 0u);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(NodeAt(p, i).build_record(), 0u);
      const uint32_t planted_at = static_cast<uint32_t>(
          std::find(names.begin(), names.end(), NodeName(p, i)) - names.begin());
      // Offset 320 is 8 x 40, the start of the edit-time lists, which must still lie whole inside
      // the shrunk buffer. Position 1, for example, has to show the mark planted on A.
      EXPECT_EQ(env().Load<u32>(r.nodes() + 320 + 128 * i + 124), 0xA0 + planted_at) << i;
    }
    // Set up from the last node to the first, then prepared in the same order.
    const uint32_t at = r.nodes();
    using K = BuildCallback;
    EXPECT_EQ(callbacks_seen, (std::vector<testing::BuildCallbackSeen>{{K::kDefinitionSetUp, c, 0},
                                                                       {K::kNodeSetUp, c, at + 120},
                                                                       {K::kDefinitionSetUp, b, 0},
                                                                       {K::kNodeSetUp, b, at + 80},
                                                                       {K::kDefinitionSetUp, a, 0},
                                                                       {K::kNodeSetUp, a, at + 40},
                                                                       {K::kDefinitionSetUp, e, 0},
                                                                       {K::kNodeSetUp, e, at},
                                                                       {K::kPrepare, c, at + 120},
                                                                       {K::kPrepare, b, at + 80},
                                                                       {K::kPrepare, a, at + 40},
                                                                       {K::kPrepare, e, at}}));
    for (const uint32_t d : {e, a, b, c}) EXPECT_EQ(Users(d), 1u);
    // Both plantings share the four definitions. Without this tear-down the second round would
    // find them in use, skip their set-up and count two users each.
    OpenAgain(p, 8);
  }
}

// A sorted graph must come through a second build unchanged, which also shows that reopening
// restores everything the build needs.
TEST_F(PipelineBuild, OpenedAgainAndRebuiltGivesTheSameOrderAndConnections) {
  const uint32_t e = Def("E", 2), a = Def("A", 1), b = Def("B", 1), c = Def("C", 0);
  const uint32_t p = LayOutForEdit({{e, {3, 2}}, {c, {}}, {b, {1}}, {a, {1}}}, 8);
  ASSERT_EQ(BuildIt(p), p);
  const std::vector<std::string> order = Order(p);
  const std::vector<std::vector<uint32_t>> connections = AllConnections(p);
  callbacks_seen.clear();
  OpenAgain(p, 8);
  // Each definition serves a single node, so node and definition tear-downs both come to four.
  EXPECT_EQ(Seen(BuildCallback::kNodeTearDown), 4u);
  EXPECT_EQ(Seen(BuildCallback::kDefinitionTearDown), 4u);
  ExpectLaidOutForEdit(p, 8);
  EXPECT_EQ(AllConnections(p), connections);
  ASSERT_EQ(BuildIt(p), p);
  EXPECT_EQ(Order(p), order);
  EXPECT_EQ(AllConnections(p), connections);
  for (const uint32_t d : {e, a, b, c}) EXPECT_EQ(Users(d), 1u);
  OpenAgain(p, 8);
}

// With k = 4, three nodes and two outputs, the arena runs from 160 + 384 + 8 = 552 to 672 - 12 =
// 660, which leaves 108 bytes for the steps. They fail before any set-up, so no callback may have
// run.
TEST_F(PipelineBuild, TooLittleArenaRoomFailsInTheBuildStepsAndLeavesItOpen) {
  const uint32_t x = PlantClusterDefinition("x", 1);
  const uint32_t y = PlantClusterDefinition("y", 2);
  const uint32_t one = Def("one", 1, {{x}, {y}}), two = Def("two", 1, {{x}, {y}});
  const uint32_t end = Def("end", 0, {{x, game::kRequired}, {y, game::kRequired}});
  const uint32_t p = LayOutForEdit({{one, {1}}, {two, {2}}, {end, {}}}, 4);
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(BuildIt(p), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  ExpectLaidOutForEdit(p, 4);
  EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{1}, {2}, {}}));
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_TRUE(callbacks_seen.empty());
}

// Refuses each kind of callback at each node, then builds again to show that the pipeline is still
// usable. Chain gives every node its own definition, so a wrong tear-down changes the counts.
TEST_F(PipelineBuild, SetUpAndPrepareFailingAtEachNodeUndoWhatWasSetUp) {
  const uint32_t n = 3;
  const uint32_t p = Chain(n, 1, 4);
  std::vector<uint32_t> defs;
  for (uint32_t i = 0; i < n; ++i) defs.push_back(NodeAt(p, i).definition());
  const struct {
    BuildCallback kind;
    uint32_t own_teardown;  // the failing node's definition torn down too
  } kinds[] = {{BuildCallback::kDefinitionSetUp, 0},
               {BuildCallback::kNodeSetUp, 1},
               {BuildCallback::kPrepare, 0}};
  for (const auto& k : kinds) {
    for (uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(k.kind) << " at node " << i);
      refusals = {{k.kind, defs[i]}};
      callbacks_seen.clear();
      EXPECT_EQ(BuildIt(p), 0u);
      // A refusing callback shows in the null result alone; the build adds no error of its own.
      EXPECT_EQ(TakeError(), kNoError);
      // The nodes after i were set up; a failed prepare undoes every node.
      const uint32_t later = k.kind == BuildCallback::kPrepare ? n : n - 1 - i;
      // Set-up runs from the last node down. Node set-up refused at node 0 therefore tears down
      // nodes 1 and 2 but all three definitions, while definition set-up refused at node 2 tears
      // down nothing.
      EXPECT_EQ(Seen(BuildCallback::kNodeTearDown), later);
      EXPECT_EQ(Seen(BuildCallback::kDefinitionTearDown), later + k.own_teardown);
      for (const uint32_t d : defs) EXPECT_EQ(Users(d), 0u);
      ExpectLaidOutForEdit(p, 4);
      EXPECT_EQ(AllConnections(p), (std::vector<std::vector<uint32_t>>{{1}, {2}, {kNone}}));
      refusals.clear();
      // A user count or connection left wrong by the failure would show up here, and OpenAgain
      // then readies the pipeline for the next round.
      ASSERT_EQ(BuildIt(p), p);
      OpenAgain(p, 4);
    }
  }
}

// The nodes differ in outputs, clusters and private size, so a sum that took one node's values for
// all of them would miss the expected total.
TEST_F(PipelineTableBytes, AndTheNodeTableBytesCountClustersAndPrivateTables) {
  const uint32_t x = PlantClusterDefinition("x", 1);
  const uint32_t y = PlantClusterDefinition("y", 2);
  const uint32_t p = LayOutForEdit({{Def("d0", 2, {{x}, {y}}, 64), {1}},
                                    {Def("d1", 1, {{x}}, 8), {2}},
                                    {Def("d2", 0, {{x}, {y}}, 6), {}}},
                                   8);
  // 4 x ((3 + 5) x 2 + 3 x 3) + (64 + 8) + (8 + 4) + (6 + 8) + 28 x 2 + 20.
  ctx.eax = 2;
  ctx.edx = p;
  EXPECT_EQ(Call("game::PipelineTableBytes", {}), 274u);
  // 40 x 3 + 4 x 3 x (node 0's two outputs).
  ctx.edx = p;
  EXPECT_EQ(Call("game::PipelineNodeTableBytes", {}), 144u);
  // An empty pipeline has no node 0 to supply an output count, so the result is 0.
  ctx.edx = EmptyForEdit(8);
  EXPECT_EQ(Call("game::PipelineNodeTableBytes", {}), 0u);
}

TEST_F(PipelineBuild, SizesTheBufferForTheTablesAndHandsTheStepsTheirArena) {
  std::vector<testing::ClusterSpec> clusters;
  for (uint32_t c = 0; c < 8; ++c) clusters.push_back({PlantClusterDefinition("c", c)});
  std::vector<testing::NodeSpec> nodes;
  for (uint32_t i = 0; i < 6; ++i) {
    nodes.push_back({Def("d", i < 5 ? 1 : 0, clusters),
                     i < 5 ? std::vector<uint32_t>{i + 1} : std::vector<uint32_t>{}});
  }
  const uint32_t k = 16;
  const uint32_t p = LayOutForEdit(nodes, k);
  // The spy fails the build on purpose: what it recorded and the layout restored afterwards are
  // both checked below.
  SpyOnTheSteps(false);
  EXPECT_EQ(BuildIt(p), 0u);
  // Tables 4 x (11 x 8 + 9 x 6) + 6 x 32 + 28 x 8 + 20, nodes 40 x 6 + 4 x 6, 6 x (52 x 8 +
  // 20) for the build records' side, 12 k.
  const uint32_t r = 1004 + 264 + 2616 + 12 * k;
  // Makes sure the growing path is taken: 4076 bytes against the edit layout's 2880.
  ASSERT_GT(r, 180 * k);
  EXPECT_EQ(seen.capacity, r);
  for (uint32_t i = 0; i < 6; ++i) {
    // The six records keep their node order and end exactly at the buffer's end.
    EXPECT_EQ(seen.records[i], seen.work + r - 12 * (6 - i)) << i;
    // The lists follow six node records, so they start at 240; the last node has no outputs and
    // therefore no list.
    EXPECT_EQ(seen.outputs[i], i < 5 ? seen.work + 240 + 4 * i : 0u) << i;
  }
  // Offset 640 + 768 + 20 = 1428, with the top below at 2688 - 12 = 2676.
  EXPECT_EQ(seen.bottom, seen.work + 40 * k + 128 * 6 + 4 * 5);
  EXPECT_EQ(seen.top, seen.work + 168 * k - 12);
  ExpectLaidOutForEdit(p, k);
  // The grown buffer is kept after the failure, as it is larger than the edit layout needs.
  EXPECT_EQ(PipelineAt(p).work_capacity(), r);
}

TEST_F(PipelineBuild, ShrinksTheBufferToEndWithTheLastTable) {
  const uint32_t x = PlantClusterDefinition("x", 1);
  const uint32_t p = LayOutForEdit(
      {{Def("a", 1, {{x}}, 12), {1}}, {Def("b", 0, {{x, game::kRequired}}, 4), {}}}, 8);
  SpyOnTheSteps(true);
  ASSERT_EQ(BuildIt(p), p);
  // The tables want less than the edit layout's 1440 bytes, so the buffer has not grown before the
  // steps run.
  EXPECT_EQ(seen.capacity, 180u * 8);
  const game::Pipeline r = PipelineAt(p);
  EXPECT_EQ(r.work_capacity(), seen.bottom_after);
  // The buffer now ends before offset 1344, where the edit-time build records began.
  EXPECT_LT(seen.bottom_after, 168u * 8);
  EXPECT_EQ(BlockSize(r.work()), seen.bottom_after);
  // The packet must lie past the eight node records and the two edit-time lists in use, since
  // those lists are needed for reopening.
  EXPECT_GE(r.packet(), r.nodes() + 320 + 256);
  EXPECT_LT(r.packet(), r.work() + r.work_capacity());
  EXPECT_NE(NodeAt(p, 0).private_table(), 0u);
  OpenAgain(p, 8);
}

// The first allocation differs by case. The small chain fits its 1440 bytes and first reallocates
// at the shrink; the other graph, with eight slots, wants 1660 bytes and reallocates at the
// growth. Either way the old buffer must survive at its old capacity.
TEST_F(PipelineBuild, EachAllocationRefusedInTurnLeavesItOpenWithNoBlockLeft) {
  const uint32_t small = Chain(3, 1, 8);
  std::vector<testing::ClusterSpec> clusters;
  for (uint32_t c = 0; c < 8; ++c) clusters.push_back({PlantClusterDefinition("c", c)});
  const uint32_t grown =
      LayOutForEdit({{Def("g", 1, clusters), {1}}, {Def("h", 0, clusters), {}}}, 8);
  const struct {
    const char* what;
    uint32_t pipeline;
  } cases[] = {{"the shrink", small}, {"the growth", grown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t live = LiveBlocks();
    const uint32_t capacity = PipelineAt(c.pipeline).work_capacity();
    FailAllocation(1);
    EXPECT_EQ(BuildIt(c.pipeline), 0u);
    EXPECT_EQ(TakeError(), kOutOfMemory);
    ExpectLaidOutForEdit(c.pipeline, 8);
    EXPECT_EQ(PipelineAt(c.pipeline).work_capacity(), capacity);
    EXPECT_EQ(LiveBlocks(), live);
  }
  ASSERT_EQ(BuildIt(small), small);
  OpenAgain(small, 8);
}

TEST_F(PipelineBuild, OutputsPastTheNodeRecordsArePackedBelowTheArena) {
  // Five nodes of seven outputs: packed after the records they would end 20 bytes into
  // node 0's edit-time list.
  const uint32_t k = 8;
  const uint32_t p = Chain(5, 7, k);
  const std::vector<std::vector<uint32_t>> planted = AllConnections(p);
  ASSERT_EQ(BuildIt(p), p);
  const game::Pipeline r = PipelineAt(p);
  for (uint32_t i = 0; i < 4; ++i) {
    // The lists start at 320 + 640 = 960, behind the five edit-time lists, and seven outputs take
    // 28 bytes each time.
    EXPECT_EQ(NodeAt(p, i).outputs(), r.nodes() + 40 * k + 128 * 5 + 28 * i) << i;
  }
  EXPECT_EQ(AllConnections(p), planted);
  EXPECT_EQ(env().Load<u32>(r.nodes() + 40 * k), 1u);  // node 0's edit-time list
  // Reopening points the nodes back at the original lists, so the connections must read the same
  // before the second build packs them again.
  OpenAgain(p, k);
  EXPECT_EQ(AllConnections(p), planted);
  ASSERT_EQ(BuildIt(p), p);
  EXPECT_EQ(AllConnections(p), planted);
  OpenAgain(p, k);
}

TEST_F(PipelineBuild, OutputsThatFitNowhereStayOnTheirListsAndTheStepsFail) {
  // Seven nodes of seven outputs: kept below the arena they would end past its top.
  const uint32_t k = 8;
  const uint32_t p = Chain(7, 7, k);
  const std::vector<std::vector<uint32_t>> planted = AllConnections(p);
  // The packed lists would end at 1216 + 196 = 1412, past the limit of 1332. The arena's bottom is
  // set to that same 1412, above its top, so the steps find no room.
  EXPECT_EQ(BuildIt(p), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  ExpectLaidOutForEdit(p, k);
  EXPECT_EQ(AllConnections(p), planted);
}

// Collects the same words before and after a resize and compares them in pairs. Starting from a
// real build gives the nodes tables and slot references to move.
TEST_F(PipelineReserveWork, MovesEveryNonZeroWordAndTheSlotReferencesIntoTheBuffer) {
  const uint32_t x = PlantClusterDefinition("x", 1);
  const uint32_t p =
      LayOutForEdit({{Def("a", 1, {{x}}, 12), {1}}, {Def("b", 0, {{x, game::kRequired}}), {}}}, 8);
  ASSERT_EQ(BuildIt(p), p);
  const game::Pipeline r = PipelineAt(p);
  const uint32_t old = r.work();
  std::vector<uint32_t> words = {r.packet(), r.inputs()};
  for (uint32_t i = 0; i < 2; ++i) {
    const game::PipelineNode node = NodeAt(p, i);
    words.insert(words.end(), {node.outputs(), node.slot_references(), node.continuation(),
                               node.private_table(), node.cluster_map(), node.build_record()});
  }
  // Read now, because the resize may release the old buffer.
  const uint32_t reference = env().Load<u32>(NodeAt(p, 1).slot_references());
  const uint32_t capacity = r.work_capacity();
  ASSERT_EQ(Reserve(p, capacity + 64), 1u);
  const uint32_t delta = r.work() - old;
  // If the buffer had stayed in place, the comparisons below would prove nothing.
  ASSERT_NE(delta, 0u);
  EXPECT_EQ(r.nodes(), r.work());
  EXPECT_EQ(r.work_capacity(), capacity + 64);
  std::vector<uint32_t> moved = {r.packet(), r.inputs()};
  for (uint32_t i = 0; i < 2; ++i) {
    const game::PipelineNode node = NodeAt(p, i);
    moved.insert(moved.end(), {node.outputs(), node.slot_references(), node.continuation(),
                               node.private_table(), node.cluster_map(), node.build_record()});
  }
  for (size_t w = 0; w < words.size(); ++w) {
    EXPECT_EQ(moved[w], words[w] == 0 ? 0 : words[w] + delta) << w;
  }
  // The slot reference names a cluster record the build left in the buffer: it moves along.
  ASSERT_LT(reference - old, capacity);
  EXPECT_EQ(env().Load<u32>(NodeAt(p, 1).slot_references()), reference + delta);

  // A refused resize must leave both address and capacity as they were, so the pipeline can still
  // be used and reopened.
  FailAllocation(1);
  const uint32_t at = r.work();
  EXPECT_EQ(Reserve(p, capacity * 2), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(r.work(), at);
  EXPECT_EQ(r.work_capacity(), capacity + 64);
  OpenAgain(p, 8);
}

// The source is built, so its lists are packed and c's list pointer is zero, yet the copy must
// come out in the full edit layout. Nodes a and c own private data and b does not, hence two new
// blocks.
TEST_F(PipelineLayoutForEdit, IntoASecondPipelineCopiesTheNodesWithFreshPrivateBlocks) {
  const uint32_t p = LayOutForEdit(
      {{Def("a", 2, {}, 4), {1, kNone}, 16}, {Def("b", 1), {2}}, {Def("c", 0), {}, 24}}, 8);
  ASSERT_EQ(BuildIt(p), p);
  const uint32_t q = EmptyForEdit(8);
  const uint32_t live = LiveBlocks();
  ASSERT_EQ(Call("game::PipelineLayoutForEdit", {q, p}), 1u);
  EXPECT_EQ(LiveBlocks(), live + 2);
  EXPECT_EQ(PipelineAt(q).node_count(), 3u);
  ExpectLaidOutForEdit(q, 8);
  EXPECT_EQ(AllConnections(q), AllConnections(p));
  for (uint32_t i = 0; i < 3; ++i) {
    const game::PipelineNode from = NodeAt(p, i), to = NodeAt(q, i);
    EXPECT_EQ(to.definition(), from.definition());
    // Or-ed together, the four pointers give zero only if each of them is zero.
    EXPECT_EQ(to.slot_references() | to.continuation() | to.private_table() | to.cluster_map(), 0u);
    EXPECT_EQ(to.private_size(), from.private_size());
    if (from.private_data() == 0) {
      EXPECT_EQ(to.private_data(), 0u);
      continue;
    }
    EXPECT_NE(to.private_data(), from.private_data());
    EXPECT_EQ(GuestBytes(to.private_data(), to.private_size()),
              GuestBytes(from.private_data(), from.private_size()));
  }
  // Only p was set up; copying nodes into q added nothing to the definitions' user counts.
  OpenAgain(p, 8);
}

TEST_F(PipelineLayoutForEdit, ReadsNoListPastTheSourceBuffersEnd) {
  const uint32_t p = LayOutForEdit({{Def("a", 2), {1, kNone}}, {Def("b", 0), {}}}, 4);
  const uint32_t q = EmptyForEdit(4);
  // The source's buffer made to end two words after node 0's list.
  const game::Pipeline r = PipelineAt(p);
  const uint32_t capacity = r.work_capacity();
  // Node 0's list starts at 160, so the capacity becomes 168 and leaves 8 bytes, just enough for
  // its two outputs.
  r.work_capacity() = NodeAt(p, 0).outputs() + 8 - r.work();
  const uint32_t beyond = PipelineAt(q).nodes() + 160 + 8;
  // This is the third word of node 0's list in q, which any copy longer than 8 bytes would
  // overwrite.
  env().Store<u32>(beyond, 0x5A5A5A5A);
  ASSERT_EQ(Call("game::PipelineLayoutForEdit", {q, p}), 1u);
  EXPECT_EQ(Connections(q, 0), (std::vector<uint32_t>{1, kNone}));
  EXPECT_EQ(env().Load<u32>(beyond), 0x5A5A5A5Au);
  r.work_capacity() = capacity;
}

// Nodes are copied from 2 down to 0, so refusal r strikes at node 3 - r after r - 1 blocks were
// given. The third refusal hits node 0 and has to free the blocks of nodes 1 and 2.
TEST_F(PipelineLayoutForEdit, ARefusedBlockFreesTheBlocksGivenAndClearsTheCopiedNodes) {
  const uint32_t p =
      LayOutForEdit({{Def("a", 1), {1}, 8}, {Def("b", 1), {2}, 8}, {Def("c", 0), {}, 8}}, 8);
  for (uint32_t refused = 1; refused <= 3; ++refused) {
    SCOPED_TRACE(refused);
    const uint32_t q = EmptyForEdit(8);
    const uint32_t live = LiveBlocks();
    FailAllocation(refused);
    EXPECT_EQ(Call("game::PipelineLayoutForEdit", {q, p}), 0u);
    EXPECT_EQ(TakeError(), kOutOfMemory);
    EXPECT_EQ(LiveBlocks(), live);
    // The count is written after all nodes are copied, so a refused copy still shows the empty
    // pipeline's 0.
    EXPECT_EQ(PipelineAt(q).node_count(), 0u);
    // Copied from the last node down: the refused one and those after it are cleared.
    for (uint32_t i = 3 - refused; i < 3; ++i) {
      EXPECT_EQ(GuestBytes(NodeAt(q, i).Address(), 40), std::vector<uint8_t>(40, 0)) << i;
    }
  }
}

}  // namespace
}  // namespace qv::pipeline_build_test
