#pragma once
// The records of the engine's pipelines as they lie in guest memory: the pipeline module's
// block and state words, the pipeline, its nodes and their build records, the static node
// and cluster definitions of the game's data, the packet with its clusters, the input
// table, and the words of the running pipeline.

#include "engine/core/image_data.h"
#include "engine/pipelines/image_data.h"
#include "engine/utilities/memory_pool.h"
#include "runtime/guest.h"

namespace qv::game {

// The 48-byte set of engine render states that travels with immediate-mode geometry.
struct RenderStateBlock : GuestRecord<48> {
  auto flags() const { return Field<u32, 0x00>(); }  // bit 3: vertex alpha
  auto shade_mode() const { return Field<u32, 0x04>(); }
  auto source_blend() const { return Field<u32, 0x08>(); }
  auto destination_blend() const { return Field<u32, 0x0C>(); }
  auto texture_raster() const { return Field<u32, 0x10>(); }
  auto address_u() const { return Field<u32, 0x14>(); }
  auto address_v() const { return Field<u32, 0x18>(); }
  auto filter() const { return Field<u32, 0x1C>(); }
  auto colour() const { return Field<u32, 0x20>(); }
  auto word_24() const { return Field<u32, 0x24>(); }
  auto second_colour() const { return Field<u32, 0x28>(); }
  auto word_2c() const { return Field<u32, 0x2C>(); }
};
constexpr u32 kRenderStateVertexAlpha = 0x8;

struct PipelineModule : GuestRecord<0x64> {
  auto pipeline_pool() const { return Field<u32, 0x00>(); }
  Guest<RenderStateBlock> default_block() const { return {Address() + 0x04}; }
  auto world_word() const { return Field<u32, 0x34>(); }  // read by the world layer's nodes
  auto word_38() const { return Field<u32, 0x38>(); }
  auto node_limit() const { return Field<u32, 0x3C>(); }
  auto current_part_pipeline() const { return Field<u32, 0x40>(); }
  auto current_sector_pipeline() const { return Field<u32, 0x44>(); }
};

inline Guest<PipelineModule> PipelineModuleBlock(const Env& g) {
  return {kEngineGlobals + g.Load<u32>(kPipelineModuleOffset)};
}

struct Pipeline : GuestRecord<52> {
  auto open() const { return Field<u32, 0x00>(); }
  auto node_count() const { return Field<u32, 0x04>(); }
  auto nodes() const { return Field<u32, 0x08>(); }
  auto slot_count() const { return Field<u32, 0x0C>(); }
  auto packet_state() const { return Field<u32, 0x10>(); }
  auto packet() const { return Field<u32, 0x14>(); }
  auto input_count() const { return Field<u32, 0x18>(); }
  auto inputs() const { return Field<u32, 0x1C>(); }
  auto work() const { return Field<u32, 0x20>(); }
  auto work_capacity() const { return Field<u32, 0x24>(); }
  auto entry_node() const { return Field<u32, 0x28>(); }
  auto owner() const { return Field<u32, 0x2C>(); }
  auto creator_word() const { return Field<u32, 0x30>(); }
};
enum PacketState : u32 {
  kPacketBuilt = 0,
  kPacketUnused = 1,
  kPacketInUse = 2,
  kPacketPending = 3,
};
constexpr u32 kImmediateOwner = 1;

struct PipelineNode : GuestRecord<40> {
  auto definition() const { return Field<u32, 0x00>(); }
  auto output_count() const { return Field<u32, 0x04>(); }
  auto outputs() const { return Field<u32, 0x08>(); }
  auto slot_references() const { return Field<u32, 0x0C>(); }
  auto continuation() const { return Field<u32, 0x10>(); }
  auto private_table() const { return Field<u32, 0x14>(); }
  auto cluster_map() const { return Field<u32, 0x18>(); }
  auto build_record() const { return Field<u32, 0x1C>(); }
  auto private_data() const { return Field<u32, 0x20>(); }
  auto private_size() const { return Field<u32, 0x24>(); }
};
constexpr u32 kUnconnected = 0xFFFFFFFF;

// A node's record while its pipeline is edited and built.
struct NodeBuildRecord : GuestRecord<12> {
  auto incoming() const { return Field<u32, 0>(); }  // seeds the supplier counts
  auto seen() const { return Field<u32, 4>(); }
  auto requirements() const { return Field<u32, 8>(); }
};

struct NodeDefinition : GuestRecord<64> {
  auto name() const { return Field<u32, 0x00>(); }
  auto body() const { return Field<GuestFn<u32(u32, u32)>, 0x04>(); }
  // The build's callbacks, each 0 when the definition has none: set-up and tear-down of
  // the definition (given the definition) and of each node (given the node), and the
  // second pass's prepare (node, pipeline).
  auto definition_setup() const { return Field<GuestFn<u32(u32)>, 0x08>(); }
  auto definition_teardown() const { return Field<GuestFn<void(u32)>, 0x0C>(); }
  auto node_setup() const { return Field<GuestFn<u32(u32)>, 0x10>(); }
  auto node_teardown() const { return Field<GuestFn<void(u32)>, 0x14>(); }
  auto prepare() const { return Field<GuestFn<u32(u32, u32)>, 0x18>(); }
  auto query() const { return Field<u32, 0x1C>(); }
  auto cluster_count() const { return Field<u32, 0x20>(); }
  auto clusters() const { return Field<u32, 0x24>(); }      // ClusterRef[cluster_count]
  auto requirements() const { return Field<u32, 0x28>(); }  // u32[cluster_count]
  auto output_count() const { return Field<u32, 0x2C>(); }
  auto outputs() const { return Field<u32, 0x30>(); }  // NodeOutput[output_count]
  auto private_size() const { return Field<u32, 0x34>(); }
  auto owned() const { return Field<u32, 0x38>(); }
  auto users() const { return Field<u32, 0x3C>(); }  // the built nodes using it
};
constexpr u32 kClusterCountOffset = 0x20;

// One cluster of interest of a definition: the cluster definition and the own flag (the
// node keeps the cluster even when nothing downstream asks for it).
struct ClusterRef : GuestRecord<12> {
  auto cluster() const { return Field<u32, 0>(); }  // the identifier
  auto own() const { return Field<u32, 4>(); }      // the attribute word
  auto third() const { return Field<u32, 8>(); }
};
enum Requirement : u32 { kNotRequired = 0, kRequired = 1, kOptional = 2 };

struct NodeOutput : GuestRecord<12> {
  auto name() const { return Field<u32, 0>(); }
  auto treatments() const { return Field<u32, 4>(); }  // u32 per cluster of interest
  auto other_treatment() const { return Field<u32, 8>(); }
};
enum Treatment : u32 { kPassOn = 0, kProduced = 1, kEnded = 2 };

// A static cluster definition of the game's data.
struct ClusterDefinition : GuestRecord<12> {
  auto name() const { return Field<u32, 0>(); }
  auto attribute() const { return Field<u32, 8>(); }
};

// What a slot reference names: the cluster definition and its attribute word.
struct ClusterInfo : GuestRecord<8> {
  auto cluster() const { return Field<u32, 0>(); }
  auto attribute() const { return Field<u32, 4>(); }
};

struct Cluster : GuestRecord<28> {
  auto flags() const { return Field<u16, 0x00>(); }
  auto stride() const { return Field<u16, 0x02>(); }
  auto data() const { return Field<u32, 0x04>(); }
  auto current() const { return Field<u32, 0x08>(); }
  auto allocated() const { return Field<u32, 0x0C>(); }
  auto used() const { return Field<u32, 0x10>(); }
  auto reference() const { return Field<u32, 0x14>(); }
  auto attribute() const { return Field<u32, 0x18>(); }
};
constexpr u16 kClusterValid = 0x1;
constexpr u16 kClusterExternal = 0x2;
constexpr u16 kClusterWritableInPlace = 0x4;
constexpr u16 kClusterOpen = 0x8;

struct Packet : GuestRecord<20> {
  auto flags() const { return Field<u16, 0x00>(); }
  auto slot_count() const { return Field<u16, 0x02>(); }
  auto pipeline() const { return Field<u32, 0x04>(); }
  auto cluster_map() const { return Field<u32, 0x08>(); }
  auto continuation() const { return Field<u32, 0x0C>(); }
  auto slot_references() const { return Field<u32, 0x10>(); }
  Guest<Cluster> cluster(u32 slot) const { return {Address() + 20 + Cluster::kSize * slot}; }
};

// An entry of a pipeline's input table.
struct PipelineInput : GuestRecord<12> {
  auto cluster() const { return Field<u32, 0>(); }
  auto requirement() const { return Field<u32, 4>(); }
  auto slot() const { return Field<u32, 8>(); }
};

// What a node body's second argument points at.
struct RunParameters : GuestRecord<8> {
  auto data() const { return Field<u32, 0>(); }
  auto heap() const { return Field<Guest<Pool>, 4>(); }
};

}  // namespace qv::game
