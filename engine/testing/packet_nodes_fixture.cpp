/*
 * Runs the body of a single pipeline node outside a real pipeline and records what it passes on.
 * MakeRig lays out a pipeline of two nodes in guest memory, the node under test and a sink, with a
 * packet whose clusters the test fills through SetCluster and SetSelection. Run then sets the
 * engine's run globals and calls the body directly. When the body dispatches to its output, Sink
 * copies the packet's clusters into seen, where the test reads them through ClusterCopy.
 */
#include "engine/testing/packet_nodes_fixture.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/testing/image_ledger.h"

namespace qv::testing {

// A word that does not fit wholly in the copied bytes reads as 0: with 6 bytes, the word at 0 is
// read and the word at 4 gives 0.
uint32_t ClusterCopy::Word(uint32_t at) const {
  uint32_t w = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

float ClusterCopy::Float(uint32_t at) const {
  const uint32_t w = Word(at);
  float f = 0;
  std::memcpy(&f, &w, 4);
  return f;
}

void PacketNodesFixture::SetUp() {
  DeviceDrawFixture::SetUp();
  // A fatal assertion in the base SetUp returns from that function alone, so it has to be asked
  // about here.
  if (HasFatalFailure()) return;
  seen.clear();
  PlantImageData(LedgerData({game::kPacketDefaultNormal, game::kLockFlagRefreshTable}));
}

// The definition record is cleared and rewritten, so its earlier contents are lost. The view d
// stays usable across the clearing because it refers to the record's address.
PacketNodesFixture::Rig PacketNodesFixture::MakeRig(uint32_t definition_record, const char* body) {
  const game::NodeDefinition d = env()[Guest<game::NodeDefinition>{definition_record}];
  for (uint32_t i = 0; i < game::NodeDefinition::kSize; i += 4)
    env().Store<u32>(definition_record + i, 0);
  d.name() = PlantString(body);
  d.body() = GuestFn<u32(u32, u32)>{SymbolNamed(body)};
  const Guest<game::NodeDefinition> sink = PlantRecord<game::NodeDefinition>();
  env()[sink].body() = GuestFn<u32(u32, u32)>{InstallFake(Cdecl<Sink>)};

  Rig rig;
  rig.pipeline = PlantRecord<game::Pipeline>().address;
  // The clusters follow the packet header in the same block, one for each slot.
  rig.packet = Allocate(game::Packet::kSize + game::Cluster::kSize * kRigSlots);
  for (uint32_t i = 0; i < game::Packet::kSize + game::Cluster::kSize * kRigSlots; i += 4)
    env().Store<u32>(rig.packet + i, 0);
  const uint32_t nodes = Allocate(2 * game::PipelineNode::kSize);
  for (uint32_t i = 0; i < 2 * game::PipelineNode::kSize; i += 4) env().Store<u32>(nodes + i, 0);
  rig.node = nodes;
  const uint32_t map = Allocate(4 * kRigSlots);
  const uint32_t continuation = Allocate(4 * (kRigSlots + 1));
  const uint32_t references = Allocate(4 * kRigSlots);
  for (uint32_t k = 0; k < kRigSlots; ++k) {
    // The map is the identity, so slot k is cluster k for both nodes and a test can use one index
    // throughout.
    env().Store<u32>(map + 4 * k, k);
    const uint32_t info = Allocate(8);
    // Each slot gets an id of its own, 0x102 for slot 2.
    env().Store<u32>(info, 0x100 + k);
    env().Store<u32>(info + 4, 0);
    env().Store<u32>(references + 4 * k, info);
  }
  // This array has one entry more than there are slots, so the loop includes kRigSlots.
  for (uint32_t k = 0; k <= kRigSlots; ++k) env().Store<u32>(continuation + 4 * k, 0xFFFFFFFF);
  const uint32_t outputs = Allocate(4);
  // The single output is the index of the sink among the nodes.
  env().Store<u32>(outputs, 1);
  for (uint32_t n = 0; n < 2; ++n) {
    const game::PipelineNode r = env()[Guest<game::PipelineNode>{nodes + 40 * n}];
    r.definition() = n == 0 ? definition_record : sink.address;
    r.cluster_map() = map;
    r.continuation() = continuation;
    r.slot_references() = references;
    // The sink keeps the zeros from the clearing above, so the chain ends there.
    if (n == 0) {
      r.output_count() = 1;
      r.outputs() = outputs;
    }
  }
  const game::Pipeline p = env()[Guest<game::Pipeline>{rig.pipeline}];
  p.node_count() = 2;
  p.nodes() = nodes;
  p.packet() = rig.packet;
  p.packet_state() = game::kPacketUnused;
  const game::Packet k = env()[Guest<game::Packet>{rig.packet}];
  k.slot_count() = kRigSlots;
  k.pipeline() = rig.pipeline;
  // The packet and both nodes share these three arrays, so a change made through one shows in the
  // others.
  k.cluster_map() = map;
  k.continuation() = continuation;
  k.slot_references() = references;
  // Run takes the body from here and not from the rig, so the rig made last decides which body is
  // called.
  body_ = body;
  return rig;
}

// The globals are set anew for each run. The success word starts at 1, so a 0 found afterwards was
// written during the run. The answer is the body's own, and what it dispatched is in seen.
uint32_t PacketNodesFixture::Run(const Rig& rig, uint32_t object) {
  env().Store<u32>(game::kRunningPipeline, rig.pipeline);
  env().Store<u32>(game::kRunSucceeded, 1);
  env().Store<u32>(game::kRunParameters, object);
  env()[Guest<game::Pipeline>{rig.pipeline}].packet_state() = game::kPacketPending;
  return CallNamed(body_, {rig.node, game::kRunParameters});
}

game::Cluster PacketNodesFixture::ClusterOf(const Rig& rig, uint32_t index) {
  return env()[env()[Guest<game::Packet>{rig.packet}].cluster(index)];
}

// The counts are elements, not bytes: a stride of 12 with 3 used describes 36 bytes. The data
// stays the test's own block, which the external flag marks.
void PacketNodesFixture::SetCluster(const Rig& rig, uint32_t index, uint32_t data, uint32_t stride,
                                    uint32_t used) {
  const game::Cluster c = ClusterOf(rig, index);
  c.flags() = game::kClusterValid | game::kClusterExternal | game::kClusterWritableInPlace;
  c.stride() = static_cast<u16>(stride);
  c.data() = data;
  c.current() = data;
  c.allocated() = used;
  c.used() = used;
}

void PacketNodesFixture::SetSelection(const Rig& rig, uint32_t index,
                                      const std::vector<uint8_t>& bytes, uint32_t used) {
  // The 4 extra bytes keep the allocation above zero for an empty selection.
  const uint32_t at = Allocate(static_cast<uint32_t>(bytes.size()) + 4);
  for (size_t i = 0; i < bytes.size(); ++i)
    env().Store<u8>(at + static_cast<uint32_t>(i), bytes[i]);
  SetCluster(rig, index, at, 1, used);
}

// Bits 8 and 9 of the x87 control word select the precision, 0 for single and 0x200 for double.
// From 0x037F this gives 0x007F or 0x027F, and the setting lasts until it is changed again.
void PacketNodesFixture::SetPrecisionSingle(bool single) {
  env().ctx.fpu_control =
      static_cast<uint16_t>((env().ctx.fpu_control & ~0x300u) | (single ? 0u : 0x200u));
}

// Finds the packet through the running pipeline, which Run has set, and copies the bytes because
// the clusters may change once the body goes on.
u32 PacketNodesFixture::Sink(Env& g, u32 /*node*/, u32 /*data*/) {
  const Guest<game::Packet> packet{
      g[Guest<game::Pipeline>{g.Load<u32>(game::kRunningPipeline)}].packet()};
  SeenPacket p;
  for (uint32_t k = 0; k < kRigSlots; ++k) {
    const Guest<game::Cluster> at = game::PacketCluster(g, packet, k);
    if (!at) continue;
    const game::Cluster c = g[at];
    ClusterCopy& copy = p[k];
    copy.flags = c.flags();
    copy.stride = c.stride();
    copy.data = c.data();
    copy.used = c.used();
    copy.allocated = c.allocated();
    // The product is taken in 64 bits so that it cannot wrap. At most 65536 bytes are copied:
    // 10000 elements of 12 bytes are cut there, while used still says 10000.
    const uint64_t bytes = uint64_t{copy.used} * copy.stride;
    for (uint64_t b = 0; copy.data != 0 && b < bytes && b < 0x10000; ++b)
      copy.bytes.push_back(g.Load<u8>(copy.data + static_cast<u32>(b)));
  }
  // Each dispatch adds an entry, so a body that dispatches twice leaves two.
  seen.push_back(p);
  return 1;
}

}  // namespace qv::testing
