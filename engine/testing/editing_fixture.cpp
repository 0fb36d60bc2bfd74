/*
 * Runs the pipeline module on a heap of its own and builds pipelines through the editing functions
 * for tests to inspect. Def makes definitions that share one recording body, Open and Add chain
 * them into a pipeline, and Built also builds it. When such a pipeline runs, each node's body adds
 * an entry to runs and hands the packet on, so runs shows what was executed and in which order.
 */
#include "engine/testing/editing_fixture.h"

#include <cstdlib>

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "runtime/guest_strings.h"
#include "symbols/table.h"

namespace qv::testing {

void EditingFixture::SetUp() {
  PipelineFixture::SetUp();
  {
    FakeBatch batch(*this);
    recording_body = FakeMethod(&EditingFixture::Body);
    // Names are compared through an entry of the string function table, so storing the fake's
    // address there is enough to count the compares.
    env().Store<u32>(game::kStringFunctions + 0x24, FakeMethod(&EditingFixture::Compare));
  }
  // The module makes its own heap.
  Call("game::PoolDestroy", {heap});
  // The old pool is gone, so both records of it are cleared. The size and node limit must be
  // stored before the module opens, and heap is then read back from the word the module filled.
  heap = 0;
  env().Store<u32>(game::kClusterHeap, 0);
  env().Store<u32>(game::kClusterHeapSizeWord, kEditHeapSize);
  env().Store<u32>(game::kNodeLimitWord, kEditNodeLimit);
  ASSERT_EQ(Call("game::PipelineModuleOpen", {}), 1u);
  heap = env().Load<u32>(game::kClusterHeap);
}

void EditingFixture::TearDown() {
  Call("game::PipelineModuleClose", {});
  // Cleared so that the base tear-down does not see the address of the closed module's heap.
  heap = 0;
  PipelineFixture::TearDown();
}

uint32_t EditingFixture::Def(const std::string& name, std::vector<std::string> outputs,
                             std::vector<ClusterSpec> clusters) {
  std::vector<OutputSpec> specs;
  for (const std::string& output : outputs) {
    // Every output carries one entry per cluster: two clusters and the default output give one
    // spec holding two kPassOn values. The size is read here, before clusters is moved from below.
    specs.push_back({output, std::vector<uint32_t>(clusters.size(), game::kPassOn)});
  }
  return PlantDefinition({name, recording_body, std::move(clusters), std::move(specs), 0, true});
}

uint32_t EditingFixture::Add(uint32_t pipeline, const std::vector<uint32_t>& definitions,
                             uint32_t first_out) {
  std::vector<uint32_t> words{pipeline, first_out};
  words.insert(words.end(), definitions.begin(), definitions.end());
  // A zero ends the list, so adding definitions a and b to p sends p, 0, a, b, 0.
  words.push_back(0);
  return CallWithWords("game::PipelineAddNodes", words);
}

uint32_t EditingFixture::CallWithWords(const char* name, const std::vector<uint32_t>& words) {
  const game::Symbol* symbol = SymbolRowNamed(name);
  if (symbol == nullptr) return 0;
  CallShape shape = symbol->shape;
  // The word count is changed in a copy of the symbol's shape, for this call only. It is held in
  // eight bits, so at most 255 words fit.
  shape.stack_words = static_cast<uint8_t>(words.size());
  return CallCheckedAt(symbol->address, shape, words).eax;
}

uint32_t EditingFixture::Open(const std::vector<uint32_t>& definitions) {
  const uint32_t p = Call("game::PipelineCreate", {});
  EXPECT_NE(p, 0u);
  EXPECT_EQ(Call("game::PipelineOpenForEdit", {p}), p);
  if (!definitions.empty()) {
    EXPECT_EQ(Add(p, definitions), p);
  }
  return p;
}

uint32_t EditingFixture::Built(const std::vector<uint32_t>& definitions) {
  const uint32_t p = Open(definitions);
  EXPECT_EQ(Call("game::PipelineBuild", {p}), p);
  return p;
}

std::vector<std::string> EditingFixture::Names(uint32_t pipeline) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < PipelineAt(pipeline).node_count(); ++i) {
    names.push_back(NodeName(pipeline, i));
  }
  return names;
}

s32 EditingFixture::Compare(Env& g, u32 a, u32 b) {
  ++compares;
  const std::string x = ReadGuestCString(g.mem, a, 256);
  const std::string y = ReadGuestCString(g.mem, b, 256);
  // Compares bytes as unsigned values, as strcmp does; the result's sign carries the order.
  return x.compare(y);
}

u32 EditingFixture::Body(Env& g, u32 node, u32 parameters) {
  // The node's first word points to its definition, whose first word points to the name; the first
  // parameter word is the input.
  const uint32_t definition = g.Load<u32>(node);
  BodyRun run{
      ReadGuestCString(g.mem, g.Load<u32>(definition), 256), g.Load<u32>(parameters), {}, {}};
  if (record_input_words) {
    for (uint32_t i = 0; i < 4; ++i)
      run.input_words.push_back(g.Load<u32>(run.input + 0x20 + 4 * i));
    const uint32_t list = run.input_words[2];
    // A null list records no indices, and a long one is cut off: a count of 40 keeps the first 16.
    for (uint32_t i = 0; list != 0 && i < run.input_words[3] && i < 16; ++i) {
      run.indices.push_back(g.Load<u16>(list + 2 * i));
    }
  }
  // Stored before the packet is passed on, so any node run from inside that call is listed after
  // this one.
  runs.push_back(std::move(run));
  game::NodePassOn(g, {node}, 0, parameters);
  return 1;
}

}  // namespace qv::testing
