/*
 * Writes pipeline records straight into guest memory, so a test can start from a known layout
 * without running the engine's own construction. Definitions are planted first, since nodes refer
 * to them by address, and nodes are then laid out in one of two ways: separate arrays ready for
 * slot assignment, or one work buffer open for editing. Build callbacks of recording definitions
 * land in the fixture's methods, which log each call and answer from the refusals set. Edit
 * layouts take memory from the engine's hooks and are remembered so that TearDown can return it.
 */
#include "engine/testing/pipeline_layout.h"

#include <cstdlib>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/utilities/memory_pool.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/table.h"

namespace qv::testing {

// The callback addresses in recording_ are filled here, before any test can plant a recording
// definition that copies them. The heap is created through the engine's own pool function and then
// published in the engine's cluster heap word.
void PipelineFixture::SetUp() {
  HookFixture::SetUp();
  {
    FakeBatch batch(*this);
    recording_[0] = FakeMethod(&PipelineFixture::DefinitionSetUp);
    recording_[1] = FakeMethod(&PipelineFixture::DefinitionTearDown);
    recording_[2] = FakeMethod(&PipelineFixture::NodeSetUp);
    recording_[3] = FakeMethod(&PipelineFixture::NodeTearDown);
    recording_[4] = FakeMethod(&PipelineFixture::Prepare);
  }
  env().Store<u32>(game::kPipelineModuleOffset, kPipelineModuleBlockOffset);
  heap = Call("game::PoolCreate", {kClusterHeapSize});
  ASSERT_NE(heap, 0u);
  env().Store<u32>(game::kClusterHeap, heap);
}

// Private blocks go before the work buffer, because the node records that point at them live
// inside that buffer. A pipeline whose work word is 0 is skipped, so a test that has released the
// buffer must leave that word 0. Everything is freed before the base fixture's TearDown.
void PipelineFixture::TearDown() {
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  for (uint32_t pipeline : laid_out_) {
    const game::Pipeline p = PipelineAt(pipeline);
    for (uint32_t i = 0; p.work() != 0 && i < p.node_count(); ++i) {
      if (NodeAt(pipeline, i).private_data() != 0)
        env().Call(hooks.free(), NodeAt(pipeline, i).private_data());
    }
    if (p.work() != 0) env().Call(hooks.free(), p.work());
  }
  if (heap != 0) Call("game::PoolDestroy", {heap});
  env().Store<u32>(game::kClusterHeap, 0);
  HookFixture::TearDown();
}

uint32_t PipelineFixture::Call(const char* name, const std::vector<uint32_t>& words) {
  return CallSymbol(SymbolNamed(name), words).eax;
}

// The call writes module and code into a fresh record, returned as the pair (module, code).
std::pair<uint32_t, uint32_t> PipelineFixture::TakeError() {
  const Guest<game::EngineError> out = PlantRecord<game::EngineError>();
  CallSymbol(sym::game::ErrorGet.address, {out.address});
  return {env()[out].module(), env()[out].code()};
}

uint32_t PipelineFixture::PlantClusterDefinition(const std::string& name, uint32_t attribute) {
  const Guest<game::ClusterDefinition> d = PlantRecord<game::ClusterDefinition>();
  env()[d].name() = PlantString(name);
  env()[d].attribute() = attribute;
  return d.address;
}

// Cluster references and requirements are parallel arrays, in the order of spec.clusters. Each
// output's treatments follow that same order, so entry i of each array concerns the same cluster.
// The returned address is also the key used in refusals and callbacks_seen.
uint32_t PipelineFixture::PlantDefinition(const DefinitionSpec& spec) {
  const Guest<game::NodeDefinition> d = PlantRecord<game::NodeDefinition>();
  const game::NodeDefinition r = env()[d];
  r.name() = PlantString(spec.name);
  r.body() = GuestFn<u32(u32, u32)>{spec.body};
  const uint32_t n = static_cast<uint32_t>(spec.clusters.size());
  r.cluster_count() = n;
  if (n > 0) {
    // A reference is three words: the cluster definition, the own word and a zero. The requirement
    // sits in its own array of one word per cluster.
    const uint32_t refs = Allocate(12 * n);
    const uint32_t requirements = Allocate(4 * n);
    for (uint32_t i = 0; i < n; ++i) {
      env().Store<u32>(refs + 12 * i, spec.clusters[i].cluster);
      env().Store<u32>(refs + 12 * i + 4, spec.clusters[i].own);
      env().Store<u32>(refs + 12 * i + 8, 0);
      env().Store<u32>(requirements + 4 * i, spec.clusters[i].requirement);
    }
    r.clusters() = refs;
    r.requirements() = requirements;
  }
  const uint32_t outputs = static_cast<uint32_t>(spec.outputs.size());
  r.output_count() = outputs;
  if (outputs > 0) {
    const uint32_t table = Allocate(12 * outputs);
    for (uint32_t o = 0; o < outputs; ++o) {
      const OutputSpec& out = spec.outputs[o];
      // An output lists a treatment for every cluster or for none; with none, the words are
      // written as 0.
      EXPECT_TRUE(out.treatments.empty() || out.treatments.size() == n) << spec.name;
      // At least one word is allocated, so the table entry has an address even when the definition
      // has no clusters.
      const uint32_t treatments = Allocate(4 * (n > 0 ? n : 1));
      for (uint32_t i = 0; i < n; ++i) {
        env().Store<u32>(treatments + 4 * i, i < out.treatments.size() ? out.treatments[i] : 0);
      }
      env().Store<u32>(table + 12 * o, PlantString(out.name));
      env().Store<u32>(table + 12 * o + 4, treatments);
      env().Store<u32>(table + 12 * o + 8, out.other);
    }
    r.outputs() = table;
  }
  r.private_size() = spec.private_size;
  if (spec.recording) {
    r.definition_setup() = {recording_[0]};
    r.definition_teardown() = {recording_[1]};
    r.node_setup() = {recording_[2]};
    r.node_teardown() = {recording_[3]};
    r.prepare() = {recording_[4]};
  }
  return d.address;
}

void PipelineFixture::SetNodeLimit(uint32_t k) {
  env()[game::PipelineModuleBlock(env())].node_limit() = k;
}

uint32_t PipelineFixture::EmptyForEdit(uint32_t k) {
  return LayOutForEdit({}, k);
}

// The buffer is cut into three parts sized for k nodes, not for the nodes given: 40k of node
// records, 128k of output lists and 12k of build records, 180k in all. For k = 4 that is 720
// bytes, with lists from 160 and build records from 672. Room for later nodes is therefore already
// in place, and n must not exceed k. A list has space for 32 outputs.
uint32_t PipelineFixture::LayOutForEdit(const std::vector<NodeSpec>& nodes, uint32_t k,
                                        uint32_t entry) {
  SetNodeLimit(k);
  const Guest<game::Pipeline> p = PlantRecord<game::Pipeline>();
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  const uint32_t work = env().Call(hooks.allocate(), 180 * k);
  const game::Pipeline r = env()[p];
  r.open() = 1;
  r.work() = work;
  r.nodes() = work;
  r.work_capacity() = 180 * k;
  r.entry_node() = entry;
  r.owner() = game::kImmediateOwner;
  // Only pipelines entered here are freed by TearDown; those of LayOutPipeline take no memory from
  // the hooks.
  laid_out_.push_back(p.address);
  const uint32_t n = static_cast<uint32_t>(nodes.size());
  EXPECT_LE(n, k);
  for (uint32_t i = 0; i < n; ++i) {
    const game::PipelineNode node = env()[Guest<game::PipelineNode>{work + 40 * i}];
    // Clearing matters for fields not set below: TearDown takes a nonzero private_data as a block
    // to free.
    ZeroGuest(env(), node.Address(), 40);
    const uint32_t d = nodes[i].definition;
    node.definition() = d;
    // A node without a definition has no outputs, so its next list must be empty.
    const uint32_t count = d == 0 ? 0 : env()[Guest<game::NodeDefinition>{d}].output_count();
    EXPECT_LE(nodes[i].next.size(), count);
    node.output_count() = count;
    node.outputs() = work + 40 * k + 128 * i;
    for (uint32_t o = 0; o < count; ++o) {
      env().Store<u32>(node.outputs() + 4 * o,
                       o < nodes[i].next.size() ? nodes[i].next[o] : game::kUnconnected);
    }
    node.build_record() = work + 168 * k + 12 * i;
    ZeroGuest(env(), node.build_record(), 12);
    // The block is a separate allocation, not part of the work buffer. Node 2 with three bytes
    // gets 2, 3, 4, so blocks of neighbouring nodes differ and a mix-up shows; values wrap at 256.
    if (const uint32_t size = nodes[i].private_size; size != 0) {
      node.private_data() = env().Call(hooks.allocate(), size);
      node.private_size() = size;
      for (uint32_t b = 0; b < size; ++b)
        env().Store<u8>(node.private_data() + b, static_cast<u8>(i + b));
    }
  }
  r.node_count() = n;
  return p.address;
}

std::vector<uint32_t> PipelineFixture::Connections(uint32_t pipeline, uint32_t node) {
  const game::PipelineNode r = NodeAt(pipeline, node);
  std::vector<uint32_t> connections;
  for (uint32_t o = 0; o < r.output_count(); ++o)
    connections.push_back(env().Load<u32>(r.outputs() + 4 * o));
  return connections;
}

// An empty string comes back for a node with no definition; names are read up to a limit of 256.
std::string PipelineFixture::NodeName(uint32_t pipeline, uint32_t node) {
  const uint32_t d = NodeAt(pipeline, node).definition();
  if (d == 0) return "";
  return ReadGuestCString(mem, env()[Guest<game::NodeDefinition>{d}].name(), 256);
}

void PipelineFixture::Record(BuildCallback kind, uint32_t definition, uint32_t node) {
  callbacks_seen.push_back({kind, definition, node});
}

// The answer is 1 unless the exact pair of kind and definition was refused, so one definition can
// fail in one callback and pass the others. Callers record before they answer, which keeps refused
// calls in callbacks_seen.
u32 PipelineFixture::Answer(BuildCallback kind, uint32_t definition) {
  return refusals.count({kind, definition}) != 0 ? 0 : 1;
}

u32 PipelineFixture::DefinitionSetUp(u32 definition) {
  Record(BuildCallback::kDefinitionSetUp, definition, 0);
  return Answer(BuildCallback::kDefinitionSetUp, definition);
}

void PipelineFixture::DefinitionTearDown(u32 definition) {
  Record(BuildCallback::kDefinitionTearDown, definition, 0);
}

// The node's first word is its definition, which is what lets a refusal be given per definition
// and not per node.
u32 PipelineFixture::NodeSetUp(Env& g, u32 node) {
  const uint32_t d = g.Load<u32>(node);
  Record(BuildCallback::kNodeSetUp, d, node);
  return Answer(BuildCallback::kNodeSetUp, d);
}

void PipelineFixture::NodeTearDown(Env& g, u32 node) {
  Record(BuildCallback::kNodeTearDown, g.Load<u32>(node), node);
}

u32 PipelineFixture::Prepare(Env& g, u32 node, u32 /*pipeline*/) {
  const uint32_t d = g.Load<u32>(node);
  Record(BuildCallback::kPrepare, d, node);
  return Answer(BuildCallback::kPrepare, d);
}

// The output count comes from each node's next list, unlike the edit layout, where the definition
// decides.
uint32_t PipelineFixture::LayOutPipeline(const std::vector<NodeSpec>& nodes, uint32_t arena_bytes) {
  const Guest<game::Pipeline> p = PlantRecord<game::Pipeline>();
  const uint32_t n = static_cast<uint32_t>(nodes.size());
  const uint32_t array = Allocate(40 * (n > 0 ? n : 1));
  const uint32_t records = Allocate(12 * (n > 0 ? n : 1));
  // Connections are counted in a full pass first, since any node may point at any other. Each
  // output counts: if node 0 has next {1, 1} and node 2 has next {1}, node 1 gets 3. An index
  // outside the list makes at() throw.
  std::vector<uint32_t> incoming(n, 0);
  for (const NodeSpec& node : nodes) {
    for (uint32_t next : node.next) {
      if (next != game::kUnconnected) ++incoming.at(next);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const game::PipelineNode node = env()[Guest<game::PipelineNode>{array + 40 * i}];
    node.definition() = nodes[i].definition;
    const uint32_t count = static_cast<uint32_t>(nodes[i].next.size());
    node.output_count() = count;
    const uint32_t outputs = Allocate(4 * (count > 0 ? count : 1));
    for (uint32_t o = 0; o < count; ++o) env().Store<u32>(outputs + 4 * o, nodes[i].next[o]);
    node.outputs() = count > 0 ? outputs : 0;
    node.build_record() = records + 12 * i;
    env().Store<u32>(records + 12 * i, incoming[i]);
  }
  const game::Pipeline r = env()[p];
  r.node_count() = n;
  r.nodes() = array;
  r.owner() = game::kImmediateOwner;
  // Each call points the scratch arena at a new buffer, so the arena in force belongs to the
  // pipeline laid out last.
  const uint32_t arena = Allocate(arena_bytes);
  env().Store<u32>(game::kScratchBottom, arena);
  env().Store<u32>(game::kScratchTop, arena + arena_bytes);
  return p.address;
}

// The slot assignment reads the incoming counts and the scratch arena, both of which the layout
// step has just set up.
uint32_t PipelineFixture::BuildPipeline(const std::vector<NodeSpec>& nodes) {
  const uint32_t pipeline = LayOutPipeline(nodes);
  EXPECT_EQ(Call("game::PipelineAssignClusterSlots", {pipeline}), 0u);
  return pipeline;
}

// A node without a cluster map gives the same answer as an index mapped to kUnconnected. The index
// itself is not checked against the node's cluster count.
uint32_t PipelineFixture::SlotOf(uint32_t pipeline, uint32_t node, uint32_t index) {
  const uint32_t map = NodeAt(pipeline, node).cluster_map();
  return map == 0 ? game::kUnconnected : env().Load<u32>(map + 4 * index);
}

// Follows next from the first header until it is 0. A block counts when its size is nonzero and
// its entry word is 0; comparing the count before and after an operation shows whether it kept any
// blocks.
uint32_t PipelineFixture::HeapBlocksInUse() {
  uint32_t in_use = 0;
  const game::Pool pool = env()[Guest<game::Pool>{heap}];
  for (uint32_t header = pool.first_header(); header != 0;) {
    const game::PoolBlock b = env()[Guest<game::PoolBlock>{header}];
    if (b.size() != 0 && b.entry() == 0) ++in_use;
    header = b.next();
  }
  return in_use;
}

}  // namespace qv::testing
