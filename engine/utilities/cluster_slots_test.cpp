/*
 * Builds small pipelines from planted node definitions and checks the slots, routing tables,
 * packet and input rows that cluster assignment leaves in guest memory. Three cluster definitions
 * made in SetUp are shared by the tests, and the helpers read the node tables back through their
 * raw words. Some tests build a pipeline completely, while others just lay it out and call the
 * assignment by symbol name, so that its return code, the raised error or the arena's use can be
 * observed. The last ones exercise the counting and register lookups directly.
 */
#include "engine/utilities/cluster_slots.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/testing/pipeline_layout.h"

namespace qv::cluster_slots_test {
namespace {

using game::kEnded;
using game::kNotRequired;
using game::kOptional;
using game::kPassOn;
using game::kProduced;
using game::kRequired;
using game::kUnconnected;

class ClusterSlots : public testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    a = PlantClusterDefinition("a", 0x11);
    b = PlantClusterDefinition("b", 0x22);
    c = PlantClusterDefinition("c", 0x33);
  }
  uint32_t Def(const char* name, std::vector<testing::ClusterSpec> clusters,
               std::vector<testing::OutputSpec> outputs) {
    return PlantDefinition({name, 0, std::move(clusters), std::move(outputs)});
  }
  // The cluster definition a node's slot reference names, or 0.
  uint32_t ClusterInSlot(uint32_t pipeline, uint32_t node, uint32_t slot) {
    // The slot table holds pointers to info records whose first word is the cluster. A 0 pointer
    // means the node has nothing in that slot.
    const uint32_t info = env().Load<u32>(NodeAt(pipeline, node).slot_references() + 4 * slot);
    return info == 0 ? 0 : env().Load<u32>(info);
  }
  // Word 0 is the combined mask of the node's clusters; the mask of slot s is at word 1 + s.
  uint32_t Continuation(uint32_t pipeline, uint32_t node, uint32_t word) {
    return env().Load<u32>(NodeAt(pipeline, node).continuation() + 4 * word);
  }
  uint32_t a = 0, b = 0, c = 0;
};

using PipelineAssignClusterSlots = ClusterSlots;
using PipelineGatherRequirements = ClusterSlots;
using PipelineCountClusterSlots = ClusterSlots;
using NodeDefinitionFindCluster = ClusterSlots;

TEST_F(PipelineAssignClusterSlots, PassedOnClustersKeepTheirSlotAndAProducedOneTakesAnother) {
  const uint32_t source = Def("source", {{a}}, {{"out", {kProduced}}});
  // The treatments follow the cluster order: a is passed on, b is produced here and c ends. The
  // last value of c marks it as the node's own, which earns it a slot although nothing requires
  // it.
  const uint32_t middle = Def("middle", {{a, kRequired}, {b}, {c, kNotRequired, 1}},
                              {{"out", {kPassOn, kProduced, kEnded}}});
  const uint32_t sink = Def("sink", {{a, kRequired}, {b, kRequired}}, {});
  const uint32_t p = BuildPipeline({{source, {1}}, {middle, {2}}, {sink, {}}});
  // All three clusters are alive at the middle node, so none of them can share a slot.
  EXPECT_EQ(PipelineAt(p).slot_count(), 3u);
  const uint32_t slot_a = SlotOf(p, 0, 0);
  EXPECT_EQ(SlotOf(p, 1, 0), slot_a);
  EXPECT_EQ(SlotOf(p, 2, 0), slot_a);
  const uint32_t slot_b = SlotOf(p, 1, 1);
  EXPECT_NE(slot_b, slot_a);
  EXPECT_EQ(SlotOf(p, 2, 1), slot_b);
  const uint32_t slot_c = SlotOf(p, 1, 2);
  EXPECT_NE(slot_c, slot_a);
  EXPECT_NE(slot_c, slot_b);
  EXPECT_LT(std::max({slot_a, slot_b, slot_c}), 3u);
  EXPECT_EQ(ClusterInSlot(p, 1, slot_c), c);
  // The source neither uses nor hands on b, so its reference for that slot stays empty.
  EXPECT_EQ(ClusterInSlot(p, 0, slot_b), 0u);
  // The slot reference is {definition, its attribute word}.
  const uint32_t info = env().Load<u32>(NodeAt(p, 2).slot_references() + 4 * slot_b);
  EXPECT_EQ(env().Load<u32>(info + 4), 0x22u);
  // Continuations: c ends at the middle node, so its word 0 has no bit.
  EXPECT_EQ(Continuation(p, 1, 1 + slot_a), 1u);
  EXPECT_EQ(Continuation(p, 1, 1 + slot_b), 1u);
  EXPECT_EQ(Continuation(p, 1, 1 + slot_c), 0u);
  EXPECT_EQ(Continuation(p, 1, 0), 0u);
  EXPECT_EQ(Continuation(p, 0, 0), 1u);
  // The sink has entries but no outputs, so its combined mask is 0 and not the all-ones value of a
  // node without clusters.
  EXPECT_EQ(Continuation(p, 2, 0), 0u);
  const game::Packet packet = PacketOf(p);
  EXPECT_EQ(packet.slot_count(), 3u);
  EXPECT_EQ(packet.pipeline(), p);
  EXPECT_EQ(PipelineAt(p).packet_state(), 0u);
  // The source produces a itself, so nothing has to be supplied from outside.
  EXPECT_EQ(PipelineAt(p).input_count(), 0u);
}

TEST_F(PipelineAssignClusterSlots, ProducersMeetingAtOneNodeShareOneSlot) {
  const uint32_t fork = Def("fork", {}, {{"left", {}}, {"right", {}}});
  const uint32_t maker = Def("maker", {{a}}, {{"out", {kProduced}}});
  const uint32_t taker = Def("taker", {{a, kRequired}}, {});
  // Nodes 1 and 2 both feed node 3. The taker's entry joins the first maker's group, and the
  // second maker's group is then merged with it, which leaves one slot for all.
  const uint32_t p = BuildPipeline({{fork, {1, 2}}, {maker, {3}}, {maker, {3}}, {taker, {}}});
  EXPECT_EQ(PipelineAt(p).slot_count(), 1u);
  EXPECT_EQ(SlotOf(p, 1, 0), 0u);
  EXPECT_EQ(SlotOf(p, 2, 0), 0u);
  EXPECT_EQ(SlotOf(p, 3, 0), 0u);
  EXPECT_EQ(Continuation(p, 0, 0), 0xFFFFFFFFu);  // no clusters at the fork
}

TEST_F(PipelineAssignClusterSlots, AnOptionalClusterGoesWhenEverySupplyEndsIt) {
  const uint32_t fork = Def("fork", {}, {{"left", {}}, {"right", {}}});
  const uint32_t ender = Def("ender", {}, {{"out", {}, kEnded}});
  const uint32_t passer = Def("passer", {}, {{"out", {}, kPassOn}});
  const uint32_t wants = Def("wants", {{a, kOptional}}, {{"out", {kPassOn}}});
  const uint32_t last = Def("last", {{a, kOptional}}, {});
  // Node 3 starts with two supplies of a. With two enders both are withdrawn, and the loss goes on
  // to node 4; with a passer one remains, and the need travels back to the fork and becomes a
  // pipeline input.
  const struct {
    uint32_t second;
    uint32_t inputs;
  } cases[] = {{ender, 0}, {passer, 1}};
  for (const auto& k : cases) {
    const uint32_t p =
        BuildPipeline({{fork, {1, 2}}, {ender, {3}}, {k.second, {3}}, {wants, {4}}, {last, {}}});
    const bool kept = k.second == passer;
    EXPECT_EQ(SlotOf(p, 3, 0) != kUnconnected, kept);
    EXPECT_EQ(SlotOf(p, 4, 0) != kUnconnected, kept);
    EXPECT_EQ(PipelineAt(p).input_count(), k.inputs);
    if (kept) {
      const uint32_t inputs = PipelineAt(p).inputs();
      EXPECT_EQ(env().Load<u32>(inputs), a);
      EXPECT_EQ(env().Load<u32>(inputs + 4), kOptional);
      // The input row has the slot seen at node 3, since the cluster is passed along unchanged
      // from the first node.
      EXPECT_EQ(env().Load<u32>(inputs + 8), SlotOf(p, 3, 0));
    }
  }
}

TEST_F(PipelineAssignClusterSlots, TheInputTableIsOrderedByClusterDefinitionAddress) {
  const uint32_t first = Def("first", {{c, kRequired}, {a, kOptional}, {b, kRequired}}, {});
  const uint32_t p = BuildPipeline({{first, {}}});
  ASSERT_EQ(PipelineAt(p).input_count(), 3u);
  // Sorted here as well, because the planted definitions need not lie in ascending address order.
  std::vector<uint32_t> expected = {a, b, c};
  std::sort(expected.begin(), expected.end());
  const uint32_t inputs = PipelineAt(p).inputs();
  for (uint32_t i = 0; i < 3; ++i) {
    // A row is three words: cluster, requirement and slot.
    const uint32_t cluster = env().Load<u32>(inputs + 12 * i);
    EXPECT_EQ(cluster, expected[i]);
    EXPECT_EQ(env().Load<u32>(inputs + 12 * i + 4), cluster == a ? kOptional : kRequired);
  }
  EXPECT_EQ(PipelineAt(p).slot_count(), 3u);
}

TEST_F(PipelineAssignClusterSlots, NodesWithoutClustersGetNoSlotsAndA20BytePacket) {
  const uint32_t plain = Def("plain", {}, {{"out", {}}});
  const uint32_t end = Def("end", {}, {});
  const uint32_t p = LayOutPipeline({{plain, {1}}, {end, {}}});
  // Read before the call, so the packet's address and the exact number of bytes used can be
  // checked afterwards.
  const uint32_t bottom = env().Load<u32>(game::kScratchBottom);
  EXPECT_EQ(Call("game::PipelineAssignClusterSlots", {p}), 0u);
  EXPECT_EQ(PipelineAt(p).slot_count(), 0u);
  EXPECT_EQ(PipelineAt(p).packet(), bottom);
  // The packet, then each node's continuation word.
  EXPECT_EQ(env().Load<u32>(game::kScratchBottom), bottom + 20 + 4 + 4);
  EXPECT_EQ(PipelineAt(p).inputs(), 0u);
  EXPECT_EQ(NodeAt(p, 0).slot_references(), 0u);
  // With no entries to narrow it, the combined mask keeps all its bits.
  EXPECT_EQ(Continuation(p, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Continuation(p, 1, 0), 0xFFFFFFFFu);
}

// The definitions break one rule each: a required cluster ended on its only link, a cluster listed
// at indices 0 and 2, and a null reference at index 1. All are caught in the gathering pass, so
// the later passes do not run.
TEST_F(PipelineGatherRequirements, FailsWithTheBuildErrors) {
  const uint32_t ender = Def("ender", {}, {{"out", {}, kEnded}});
  const uint32_t needs = Def("needs", {{a, kRequired}}, {});
  const uint32_t twice = Def("twice", {{a}, {b}, {a}}, {});
  const uint32_t null = Def("null", {{a}, {0}}, {});
  const struct {
    std::vector<testing::NodeSpec> nodes;
    uint32_t code;
  } cases[] = {
      {{{ender, {1}}, {needs, {}}}, game::kErrorClusterEnded},
      {{{twice, {}}}, game::kErrorClusterListedTwice},
      {{{null, {}}}, game::kErrorNullCluster},
  };
  for (const auto& k : cases) {
    const uint32_t p = LayOutPipeline(k.nodes);
    EXPECT_EQ(Call("game::PipelineAssignClusterSlots", {p}), k.code);
    EXPECT_EQ(TakeError(), std::make_pair(game::kBaseModule, k.code));
  }
}

TEST_F(PipelineAssignClusterSlots, AnExhaustedArenaGives32WithTheArenasErrorKeptFirst) {
  const uint32_t one = Def("one", {{a, kRequired}}, {});
  // At 16 bytes not even the 20-byte list header fits. At 80 the header, one 36-byte entry and a
  // 16-byte group take 72, and the packet is what no longer fits, so an early and a late failure
  // are both covered.
  for (const uint32_t bytes : {16u, 80u}) {
    const uint32_t p = LayOutPipeline({{one, {}}}, bytes);
    EXPECT_EQ(Call("game::PipelineAssignClusterSlots", {p}), game::kErrorArenaExhausted) << bytes;
    EXPECT_EQ(TakeError(), std::make_pair(0u, game::kErrorOutOfMemory));
  }
}

TEST_F(PipelineCountClusterSlots, CountsDistinctClustersOverEveryNode) {
  const uint32_t one = Def("one", {{a}, {b}}, {{"out", {kPassOn, kPassOn}}});
  // The id 0xFFFFFFFF is the search's end mark and is left out, and b appears in both nodes but
  // counts once.
  const uint32_t two = Def("two", {{b}, {c}, {0xFFFFFFFF}}, {});
  // The third node has no definition and must be skipped.
  const uint32_t p = LayOutPipeline({{one, {1}}, {two, {}}, {0, {}}});
  EXPECT_EQ(Call("game::PipelineCountClusterSlots", {p}), 3u);
}

TEST_F(NodeDefinitionFindCluster, FindsTheFirstAndTheNextIndexInRegisters) {
  const uint32_t d = Def("d", {{a}, {b}, {a}}, {});
  const struct {
    const char* name;
    uint32_t cluster, after, index;
  } cases[] = {{"game::NodeDefinitionFindCluster", a, 0, 0},
               {"game::NodeDefinitionFindCluster", c, 0, 0xFFFFFFFF},
               {"game::NodeDefinitionFindClusterNext", a, 0, 2},
               {"game::NodeDefinitionFindClusterNext", a, 2, 0xFFFFFFFF}};
  for (const auto& k : cases) {
    // The lookup expects the address of the cluster count word, which lies 0x20 into the
    // definition.
    ctx.eax = d + 0x20;
    ctx.edi = k.cluster;
    // Set for the first-match form too, which takes no such argument and must give the same result
    // whatever it holds.
    ctx.ecx = k.after;
    EXPECT_EQ(Call(k.name, {}), k.index) << k.name << " " << k.after;
  }
}

}  // namespace
}  // namespace qv::cluster_slots_test
