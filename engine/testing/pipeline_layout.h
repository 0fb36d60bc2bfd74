#pragma once
// Pipelines laid out by tests: static node and cluster definitions planted from short
// descriptions (their build callbacks, when asked for, recording fakes at test stand-ins that
// answer as scripted), nodes with their output lists and build records (incoming connections
// counted) as the slot assignment reads them, open pipelines in the edit layout over a work
// buffer of the memory hooks with the node limit planted, the scratch arena pointed at a fresh
// buffer, and the cluster heap and the pipeline module's block in place on the hook fixture. The
// pending engine error is read as the game reads it.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/hook_fixture.h"

namespace qv::testing {

// Where tests put the pipeline module's block inside the engine globals.
constexpr uint32_t kPipelineModuleBlockOffset = 0x200;
constexpr uint32_t kClusterHeapSize = 4096;

struct ClusterSpec {
  uint32_t cluster;  // a cluster definition's address, or 0
  uint32_t requirement = game::kNotRequired;
  uint32_t own = 0;
};
struct OutputSpec {
  std::string name;
  std::vector<uint32_t> treatments;  // one per cluster of interest
  uint32_t other = game::kPassOn;
};
struct DefinitionSpec {
  std::string name;
  uint32_t body = 0;
  std::vector<ClusterSpec> clusters;
  std::vector<OutputSpec> outputs;
  uint32_t private_size = 0;
  bool recording = false;  // the five build callbacks are the fixture's recording fakes
};
struct NodeSpec {
  uint32_t definition;
  std::vector<uint32_t> next;  // the next node's index per output, or game::kUnconnected
  uint32_t private_size = 0;   // in the edit layout: a private block of that many bytes
};

// The build callbacks of a definition.
enum class BuildCallback {
  kDefinitionSetUp,
  kDefinitionTearDown,
  kNodeSetUp,
  kNodeTearDown,
  kPrepare
};
struct BuildCallbackSeen {
  BuildCallback kind;
  uint32_t definition;
  uint32_t node;  // 0 for the definition's own callbacks
  friend bool operator==(const BuildCallbackSeen&, const BuildCallbackSeen&) = default;
};

class PipelineFixture : public HookFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint32_t PlantClusterDefinition(const std::string& name, uint32_t attribute);
  uint32_t PlantDefinition(const DefinitionSpec& spec);
  // A pipeline record with the nodes in order; the scratch arena gets a buffer of its own.
  uint32_t LayOutPipeline(const std::vector<NodeSpec>& nodes, uint32_t arena_bytes = 0x8000);
  // Laid out, then slots assigned at the table address; the result must be 0.
  uint32_t BuildPipeline(const std::vector<NodeSpec>& nodes);
  // An open pipeline in the edit layout for the node limit k, which is planted: a work
  // buffer of k x 180 bytes from the memory hooks, node i's output list at 40k + 128i holding
  // its connections (outputs past `next` unconnected, the definition giving the count), its
  // cleared build record at 168k + 12i, and its private block, filled with bytes counting
  // up from i. TearDown frees the buffers and blocks of every pipeline laid out so.
  uint32_t LayOutForEdit(const std::vector<NodeSpec>& nodes, uint32_t k, uint32_t entry = 0);
  // An open pipeline with an empty work buffer of the edit layout's size.
  uint32_t EmptyForEdit(uint32_t k);
  void SetNodeLimit(uint32_t k);
  // The connections of node i's outputs.
  std::vector<uint32_t> Connections(uint32_t pipeline, uint32_t node);
  // The name of node i's definition.
  std::string NodeName(uint32_t pipeline, uint32_t node);

  game::Pipeline PipelineAt(uint32_t pipeline) { return env()[Guest<game::Pipeline>{pipeline}]; }
  game::PipelineNode NodeAt(uint32_t pipeline, uint32_t index) {
    return env()[Guest<game::PipelineNode>{PipelineAt(pipeline).nodes() + 40 * index}];
  }
  game::Packet PacketOf(uint32_t pipeline) {
    return env()[Guest<game::Packet>{PipelineAt(pipeline).packet()}];
  }
  // The slot of a node's cluster index, or game::kUnconnected.
  uint32_t SlotOf(uint32_t pipeline, uint32_t node, uint32_t index);
  uint32_t Call(const char* name, const std::vector<uint32_t>& words);
  // The pending error through game::ErrorGet, which clears it.
  std::pair<uint32_t, uint32_t> TakeError();
  // Blocks of the cluster heap in use, walked through the block headers.
  uint32_t HeapBlocksInUse();

  uint32_t heap = 0;
  std::vector<BuildCallbackSeen> callbacks_seen;
  // The recording callbacks of these kinds answer FALSE for these definitions.
  std::set<std::pair<BuildCallback, uint32_t>> refusals;

 private:
  void Record(BuildCallback kind, uint32_t definition, uint32_t node);
  u32 Answer(BuildCallback kind, uint32_t definition);
  u32 DefinitionSetUp(u32 definition);
  void DefinitionTearDown(u32 definition);
  u32 NodeSetUp(Env& g, u32 node);
  void NodeTearDown(Env& g, u32 node);
  u32 Prepare(Env& g, u32 node, u32 pipeline);

  uint32_t recording_[5] = {};
  std::vector<uint32_t> laid_out_;
};

}  // namespace qv::testing
