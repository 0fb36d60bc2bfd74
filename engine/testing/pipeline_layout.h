#pragma once
// Pipelines laid out by tests until the pipeline build lands: static node and cluster
// definitions planted from short descriptions, nodes with their output lists and build
// records (incoming connections counted), the scratch arena pointed at a fresh buffer, and
// the cluster heap and the pipeline module's block in place on the hook fixture. The
// pending engine error is read as the game reads it.

#include <cstdint>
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
};
struct NodeSpec {
  uint32_t definition;
  std::vector<uint32_t> next;  // the next node's index per output, or game::kUnconnected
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
};

}  // namespace qv::testing
