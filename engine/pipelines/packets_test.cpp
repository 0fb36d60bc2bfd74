/*
 * Runs the packet and cluster functions on a small pipeline laid out in guest memory and checks
 * records, return values and the number of heap blocks in use. The cluster, dispatch and hand-over
 * tests set the running pipeline by hand and begin the packet at a chosen node; the execute tests
 * run whole pipelines whose node bodies are fixture methods. Record values such as a Cluster read
 * guest memory live, so one fetched early shows later changes.
 */
#include "engine/pipelines/packets.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/pipeline_layout.h"
#include "engine/utilities/memory_pool.h"

namespace qv::packets_test {
namespace {

using game::kEnded;
using game::kNotRequired;
using game::kPassOn;
using game::kProduced;
using game::kRequired;

// Shared by the suites below through aliases, which only give each group of tests its own name.
class Packets : public testing::PipelineFixture {
 public:
  void SetUp() override {
    PipelineFixture::SetUp();
    // The second argument is the attribute a cluster takes over on its first open; the differing
    // values tell the three apart.
    a = PlantClusterDefinition("a", 0x11);
    b = PlantClusterDefinition("b", 0x22);
    c = PlantClusterDefinition("c", 0x33);
  }
  // source (produces a) -> middle (needs a, makes b, keeps c which ends there) -> sink.
  uint32_t ThreeNodes(uint32_t source_body = 0, uint32_t middle_body = 0, uint32_t sink_body = 0) {
    const uint32_t source = PlantDefinition({"source", source_body, {{a}}, {{"out", {kProduced}}}});
    const uint32_t middle = PlantDefinition(
        {"middle",
         middle_body,
         {{a, kRequired}, {b}, {c, kNotRequired, 1}},
         {{"out", {kPassOn, kProduced, kEnded}}, {"spare", {kPassOn, kPassOn, kPassOn}}}});
    const uint32_t sink =
        PlantDefinition({"sink", sink_body, {{a, kRequired}, {b, kRequired}}, {}});
    // The numbers are target nodes per output: source's output 0 leads to node 1 and middle's to
    // node 2, while middle's second output leads nowhere and sink has none.
    return BuildPipeline({{source, {1}}, {middle, {2, game::kUnconnected}}, {sink, {}}});
  }
  uint32_t Node(uint32_t p, uint32_t i) { return PipelineAt(p).nodes() + 40 * i; }
  // Names the running pipeline without running it, which PacketBeginForNode needs to find the
  // packet.
  void Run(uint32_t p) { env().Store<u32>(game::kRunningPipeline, p); }
  game::Cluster ClusterAt(uint32_t address) { return env()[Guest<game::Cluster>{address}]; }
  uint32_t Open(uint32_t packet, uint32_t index) {
    return Call("game::ClusterOpenForWrite", {packet, index});
  }
  // Caller-owned data outside the heap, between guard words that a stray pool free would
  // overwrite.
  uint32_t External(uint32_t words) {
    const uint32_t at = Allocate(4 * words + 64);
    // Each word carries its own offset, so a shifted copy shows up as well as an overwrite. The
    // data starts after 32 bytes of guards and is followed by 32 more.
    for (uint32_t i = 0; i < 4 * words + 64; i += 4) env().Store<u32>(at + i, 0x5A5A0000 + i);
    return at + 32;
  }
  bool GuardsIntact(uint32_t data, uint32_t words) {
    for (uint32_t i = 0; i < 32; i += 4) {
      if (env().Load<u32>(data - 32 + i) != 0x5A5A0000 + i) return false;
      // Offsets count from the start of the block: with 6 words of data, the first guard behind
      // them is at 32 + 24 = 56 and holds 0x5A5A0038.
      if (env().Load<u32>(data + 4 * words + i) != 0x5A5A0000 + 4 * words + 32 + i) return false;
    }
    return true;
  }

  // Takes no packet, so as a last node it leaves the dispatched packet pending for the node before
  // it to destroy.
  u32 BodyTrue(Env& g, u32 /*node*/, u32 parameters) {
    seen.push_back("true");
    running_seen = g.Load<u32>(game::kRunningPipeline);
    input_seen = g.Load<u32>(parameters);
    return 1;
  }
  // Returns with the packet in use and does not pass it on, so the cleanup falls to
  // PipelineExecute.
  u32 BodyHold(Env& g, u32 node, u32) {
    seen.push_back("hold");
    game::PacketBeginForNode(g, {node});
    return 1;
  }
  u32 BodyBeginAndPass(Env& g, u32 node, u32 parameters) {
    seen.push_back("begin");
    game::PacketBeginForNode(g, {node});
    game::NodePassOn(g, {node}, 0, parameters);
    return 1;
  }
  u32 BodyPass(Env& g, u32 node, u32 parameters) {
    seen.push_back("pass");
    game::PacketTakePending(g);
    game::NodePassOn(g, {node}, 0, parameters);
    return 1;
  }
  // Takes the packet and fails without passing it on: the caller has to clear the success flag and
  // destroy the packet.
  u32 BodyFalse(Env& g, u32, u32) {
    seen.push_back("false");
    game::PacketTakePending(g);
    return 0;
  }

  uint32_t a = 0, b = 0, c = 0;
  std::vector<std::string> seen;
  uint32_t running_seen = 0, input_seen = 0;
};

using ClusterOpenForWrite = Packets;
using ClusterResize = Packets;
using PacketDispatch = Packets;
using PacketHandOver = Packets;
using PipelineExecute = Packets;

TEST_F(ClusterOpenForWrite, MapsTheNodesIndexAndKeepsTheFirstReference) {
  const uint32_t p = ThreeNodes();
  Run(p);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(p, 1)});
  EXPECT_EQ(packet, PipelineAt(p).packet());
  EXPECT_EQ(PipelineAt(p).packet_state(), 2u);
  EXPECT_EQ(PacketOf(p).cluster_map(), NodeAt(p, 1).cluster_map());
  const uint32_t cluster = Open(packet, 1);
  // The packet header is 20 bytes and a cluster 28, so slot 1 would be 48 bytes in.
  EXPECT_EQ(cluster, packet + 20 + 28 * SlotOf(p, 1, 1));
  const game::Cluster k = ClusterAt(cluster);
  // Open but not yet valid, as no data has been attached.
  EXPECT_EQ(k.flags(), 0x8u);
  EXPECT_EQ(env().Load<u32>(k.reference()), b);
  EXPECT_EQ(k.attribute(), 0x22u);
  // A value the definition does not have: the second open would put 0x22 back if it looked the
  // reference up again.
  k.attribute() = 0x99;
  EXPECT_EQ(Open(packet, 1), cluster);
  EXPECT_EQ(k.attribute(), 0x99u);
  // The source node has no slot for b's index there (its one cluster is a).
  Call("game::PacketBeginForNode", {Node(p, 0)});
  EXPECT_EQ(Open(packet, 0), packet + 20 + 28 * SlotOf(p, 0, 0));
  env().Store<u32>(NodeAt(p, 0).cluster_map(), game::kUnconnected);
  EXPECT_EQ(Open(packet, 0), 0u);
  Call("game::PacketDestroy", {packet});
}

TEST_F(ClusterOpenForWrite, CopiesExternalDataUnlessItMayBeWrittenInPlace) {
  const uint32_t p = ThreeNodes();
  Run(p);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(p, 1)});
  const uint32_t x = External(6);
  const uint32_t cluster = Open(packet, 0);
  Call("game::ClusterAttachExternal", {cluster, x, 8, 3});
  EXPECT_EQ(ClusterAt(cluster).flags() & 3, 3u);
  EXPECT_EQ(Open(packet, 0), cluster);
  const game::Cluster k = ClusterAt(cluster);
  // The open must have moved the data to a heap block, with the external flag cleared so that the
  // copy is freed later.
  EXPECT_NE(k.data(), x);
  EXPECT_EQ(k.flags() & 2, 0u);
  EXPECT_EQ(k.used(), 3u);
  EXPECT_EQ(k.current(), k.data());
  for (uint32_t i = 0; i < 24; i += 4)
    EXPECT_EQ(env().Load<u32>(k.data() + i), env().Load<u32>(x + i));
  // Writable in place: kept.
  Call("game::ClusterAttachExternal", {cluster, x, 8, 3});
  k.flags() |= 0x4;
  EXPECT_EQ(Open(packet, 0), cluster);
  EXPECT_EQ(k.data(), x);
  // A copy that cannot be made: NULL, the external data back.
  k.flags() &= static_cast<u16>(~0x4);
  const uint32_t filler = Call("game::PoolAlloc", {heap, 4000});
  FailAllocation(1);
  EXPECT_EQ(Open(packet, 0), 0u);
  // After the failed copy the cluster has its external data and flag back, so destroying the
  // packet below must not free x; the guards check that.
  EXPECT_EQ(k.data(), x);
  EXPECT_EQ(k.flags() & 2, 2u);
  TakeError();
  Call("game::PoolFree", {heap, filler});
  Call("game::PacketDestroy", {packet});
  EXPECT_TRUE(GuardsIntact(x, 6));
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST_F(ClusterResize, LowersTheUsedCountOnlyWhenShrinkingBelowIt) {
  const uint32_t p = ThreeNodes();
  Run(p);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(p, 1)});
  const uint32_t cluster = Open(packet, 0);
  Call("game::ClusterAllocate", {cluster, 4, 4});
  const game::Cluster k = ClusterAt(cluster);
  k.used() = 4;
  EXPECT_EQ(Call("game::ClusterResize", {cluster, 2}), cluster);
  EXPECT_EQ(k.used(), 2u);
  EXPECT_EQ(k.allocated(), 2u);
  // Growing may move the block but leaves used at 2, as the new room does not count as written.
  EXPECT_EQ(Call("game::ClusterResize", {cluster, 80}), cluster);
  EXPECT_EQ(k.used(), 2u);
  EXPECT_EQ(k.allocated(), 80u);
  EXPECT_EQ(Call("game::ClusterRelease", {cluster}), 0u);
  EXPECT_EQ(k.data(), 0u);
  EXPECT_EQ(k.flags(), 0u);
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  // Sizes past 32 bits leave no data rather than a wrapped block.
  Call("game::ClusterAllocate", {cluster, 0x40000000, 16});
  // 0x40000000 elements of 16 bytes are 2^34 bytes, which would wrap to 0 in 32 bits; an error is
  // raised and no block is taken.
  EXPECT_EQ(k.data(), 0u);
  EXPECT_EQ(TakeError().second, 0x80000013u);
  Call("game::PacketDestroy", {packet});
}

TEST_F(ClusterResize, AResizeThatCannotBeHadFreesTheOldBlockAndHoldsNothing) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t fail_allocation;
  };
  // The first case asks the pool for 2000 x 4 = 8000 bytes and is refused. The second does not
  // reach the pool: 0x40000000 x 4 is 2^32, one more than the largest size let through.
  const Case cases[] = {
      {"a grow the pool cannot give", 2000, 1},
      {"count x stride past 32 bits", 0x40000000, 0},
  };
  const uint32_t p = ThreeNodes();
  Run(p);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(p, 1)});
  const uint32_t cluster = Open(packet, 0);
  const game::Cluster k = ClusterAt(cluster);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    // Counted before the allocation, so the same number at the end means the old block was freed.
    const uint32_t in_use = HeapBlocksInUse();
    Call("game::ClusterAllocate", {cluster, 4, 4});
    ASSERT_NE(k.data(), 0u);
    k.used() = 3;
    FailAllocation(row.fail_allocation);
    EXPECT_EQ(Call("game::ClusterResize", {cluster, row.count}), cluster);
    FailAllocation(0);
    EXPECT_EQ(k.data(), 0u);
    EXPECT_EQ(k.current(), 0u);
    EXPECT_EQ(k.allocated(), 0u);
    EXPECT_EQ(k.used(), 0u);
    EXPECT_EQ(TakeError().second, 0x80000013u);
    EXPECT_EQ(HeapBlocksInUse(), in_use);
  }
  Call("game::PacketDestroy", {packet});
}

TEST_F(PacketDispatch, ReleasesOnlyClustersThatDoNotContinue) {
  const uint32_t p = ThreeNodes();
  Run(p);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(p, 1)});
  const uint32_t x = External(4);
  Call("game::ClusterAttachExternal", {Open(packet, 0), x, 4, 4});
  Call("game::ClusterAllocate", {Open(packet, 1), 4, 4});
  const uint32_t ends = Open(packet, 2);
  Call("game::ClusterAllocate", {ends, 4, 4});
  // b and c hold heap blocks; a's data is external and does not count.
  EXPECT_EQ(HeapBlocksInUse(), 2u);
  // The unconnected output: NULL, nothing touched.
  EXPECT_EQ(Call("game::PacketDispatch", {p, Node(p, 1), 1}), 0u);
  // Middle has two outputs, so 7 is out of range and gets the same answer as an unconnected one.
  EXPECT_EQ(Call("game::PacketDispatch", {p, Node(p, 1), 7}), 0u);
  EXPECT_EQ(PipelineAt(p).packet_state(), 2u);
  EXPECT_EQ(HeapBlocksInUse(), 2u);
  EXPECT_EQ(Call("game::PacketDispatch", {p, Node(p, 1), 0}), Node(p, 2));
  EXPECT_EQ(PipelineAt(p).packet_state(), 3u);
  // c ends at output 0 and its block is freed, while b's goes on to the sink.
  EXPECT_EQ(HeapBlocksInUse(), 1u);
  EXPECT_EQ(ClusterAt(ends).reference(), 0u);
  EXPECT_EQ(PacketOf(p).cluster_map(), NodeAt(p, 2).cluster_map());
  // Word 0 of the sink's table has the bit of no output here; the source's has output 0's.
  Call("game::PacketBeginForNode", {Node(p, 0)});
  EXPECT_EQ(Call("game::PacketDispatch", {p, Node(p, 0), 0}), Node(p, 1));
  // No cluster ends at source's output 0, so b's block stays.
  EXPECT_EQ(HeapBlocksInUse(), 1u);
  Call("game::PacketDestroy", {packet});
  EXPECT_EQ(PipelineAt(p).packet_state(), 1u);
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  EXPECT_TRUE(GuardsIntact(x, 4));
}

TEST_F(PacketHandOver, MovedClustersLeaveTheSourceWithoutData) {
  const uint32_t first = ThreeNodes();
  const uint32_t taker = PlantDefinition({"taker", 0, {{b, kRequired}}, {}});
  const uint32_t second = BuildPipeline({{taker, {}}});
  // The taker requires b and no node before it makes it, so b is the pipeline's one input.
  ASSERT_EQ(PipelineAt(second).input_count(), 1u);
  Run(first);
  const uint32_t packet = Call("game::PacketBeginForNode", {Node(first, 1)});
  const uint32_t moved = Open(packet, 1);
  Call("game::ClusterAllocate", {moved, 2, 4});
  const uint32_t data = ClusterAt(moved).data();
  Call("game::PacketHandOver", {first, second});
  EXPECT_EQ(PipelineAt(first).packet_state(), 1u);
  EXPECT_EQ(PipelineAt(second).packet_state(), 3u);
  const game::Cluster there = env()[game::Packet(PacketOf(second)).cluster(SlotOf(second, 0, 0))];
  // The same address, and one block in use below: the data changed packets without a copy, and
  // destroying the first packet did not free it.
  EXPECT_EQ(there.data(), data);
  // The reference is the taker's own, not the one copied over with the record.
  EXPECT_EQ(there.reference(), env().Load<u32>(NodeAt(second, 0).slot_references()));
  EXPECT_EQ(HeapBlocksInUse(), 1u);
  Call("game::PacketDestroy", {PipelineAt(second).packet()});
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST_F(PipelineExecute, RunsTheChainAndCleansUpAfterIt) {
  const uint32_t t = FakeMethod(&Packets::BodyTrue);
  const uint32_t hold = FakeMethod(&Packets::BodyHold);
  const uint32_t begin = FakeMethod(&Packets::BodyBeginAndPass);
  const uint32_t pass = FakeMethod(&Packets::BodyPass);
  const uint32_t fails = FakeMethod(&Packets::BodyFalse);
  const struct {
    uint32_t bodies[3];
    bool succeeds;
    std::vector<std::string> seen;
    // The packet state left behind: 0 when no packet was begun, 1 when one was begun and
    // destroyed.
    uint32_t state;
  } cases[] = {
      {{t, 0, 0}, true, {"true"}, 0},
      {{hold, 0, 0}, true, {"hold"}, 1},
      {{begin, pass, t}, true, {"begin", "pass", "true"}, 1},
      {{begin, pass, fails}, false, {"begin", "pass", "false"}, 1},
  };
  for (const auto& k : cases) {
    seen.clear();
    const uint32_t p = ThreeNodes(k.bodies[0], k.bodies[1], k.bodies[2]);
    const uint32_t result = Call("game::PipelineExecute", {p, 0x1234, 0});
    // In the last case only the sink's body returns 0; middle's NodePassOn clears the success
    // flag, and the run fails although the first two bodies return 1.
    EXPECT_EQ(result, k.succeeds ? p : 0u);
    EXPECT_EQ(seen, k.seen);
    EXPECT_EQ(PipelineAt(p).packet_state(), k.state);
    // The run's words are cleared after a failed run as well; only the success flag keeps its
    // value.
    EXPECT_EQ(env().Load<u32>(game::kRunningPipeline), 0u);
    EXPECT_EQ(env().Load<u32>(game::kRunParameters), 0u);
    EXPECT_EQ(env().Load<u32>(game::kRunHeap), 0u);
    EXPECT_EQ(env().Load<u32>(game::kRunSucceeded), k.succeeds ? 1u : 0u);
  }
  EXPECT_NE(running_seen, 0u);
  EXPECT_EQ(input_seen, 0x1234u);
}

TEST_F(PipelineExecute, EmptiesTheHeapOnlyWhenAskedAndDirty) {
  const uint32_t p = ThreeNodes(FakeMethod(&Packets::BodyTrue));
  const uint32_t block = Call("game::PoolAlloc", {heap, 64});
  ASSERT_NE(block, 0u);
  Call("game::PipelineExecute", {p, 0, 0});
  // Without the request the block outlives the run.
  EXPECT_EQ(HeapBlocksInUse(), 1u);
  // Now the heap is reset before the first body runs, and the block goes with it.
  Call("game::PipelineExecute", {p, 0, 1});
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  EXPECT_EQ(env()[Guest<game::Pool>{heap}].dirty(), 0u);
  // A null pipeline is turned away before the heap is looked at, even with the tidy flag set.
  EXPECT_EQ(Call("game::PipelineExecute", {0, 0, 1}), 0u);
}

}  // namespace
}  // namespace qv::packets_test
