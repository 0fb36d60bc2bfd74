#include "engine/testing/pipeline_layout.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/symbols.h"
#include "engine/utilities/memory_pool.h"

namespace qv::testing {

void PipelineFixture::SetUp() {
  HookFixture::SetUp();
  env().Store<u32>(game::kPipelineModuleOffset, kPipelineModuleBlockOffset);
  heap = Call("game::PoolCreate", {kClusterHeapSize});
  ASSERT_NE(heap, 0u);
  env().Store<u32>(game::kClusterHeap, heap);
}

void PipelineFixture::TearDown() {
  if (heap != 0) Call("game::PoolDestroy", {heap});
  env().Store<u32>(game::kClusterHeap, 0);
  HookFixture::TearDown();
}

uint32_t PipelineFixture::Call(const char* name, const std::vector<uint32_t>& words) {
  for (const game::Symbol& symbol : game::kSymbols) {
    if (symbol.name == name) return CallSymbol(symbol.address, words).eax;
  }
  ADD_FAILURE() << name << " is not in the symbol table";
  return 0;
}

std::pair<uint32_t, uint32_t> PipelineFixture::TakeError() {
  const Guest<game::EngineError> out = PlantRecord<game::EngineError>();
  CallSymbol(game::SymbolAddress("game::ErrorGet"), {out.address});
  return {env()[out].module(), env()[out].code()};
}

uint32_t PipelineFixture::PlantClusterDefinition(const std::string& name, uint32_t attribute) {
  const Guest<game::ClusterDefinition> d = PlantRecord<game::ClusterDefinition>();
  env()[d].name() = PlantString(name);
  env()[d].attribute() = attribute;
  return d.address;
}

uint32_t PipelineFixture::PlantDefinition(const DefinitionSpec& spec) {
  const Guest<game::NodeDefinition> d = PlantRecord<game::NodeDefinition>();
  const game::NodeDefinition r = env()[d];
  r.name() = PlantString(spec.name);
  r.body() = GuestFn<u32(u32, u32)>{spec.body};
  const uint32_t n = static_cast<uint32_t>(spec.clusters.size());
  r.cluster_count() = n;
  if (n > 0) {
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
      EXPECT_TRUE(out.treatments.empty() || out.treatments.size() == n) << spec.name;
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
  return d.address;
}

uint32_t PipelineFixture::LayOutPipeline(const std::vector<NodeSpec>& nodes, uint32_t arena_bytes) {
  const Guest<game::Pipeline> p = PlantRecord<game::Pipeline>();
  const uint32_t n = static_cast<uint32_t>(nodes.size());
  const uint32_t array = Allocate(40 * (n > 0 ? n : 1));
  const uint32_t records = Allocate(12 * (n > 0 ? n : 1));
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
  const uint32_t arena = Allocate(arena_bytes);
  env().Store<u32>(game::kScratchBottom, arena);
  env().Store<u32>(game::kScratchTop, arena + arena_bytes);
  return p.address;
}

uint32_t PipelineFixture::BuildPipeline(const std::vector<NodeSpec>& nodes) {
  const uint32_t pipeline = LayOutPipeline(nodes);
  EXPECT_EQ(Call("game::PipelineAssignClusterSlots", {pipeline}), 0u);
  return pipeline;
}

uint32_t PipelineFixture::SlotOf(uint32_t pipeline, uint32_t node, uint32_t index) {
  const uint32_t map = NodeAt(pipeline, node).cluster_map();
  return map == 0 ? game::kUnconnected : env().Load<u32>(map + 4 * index);
}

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
