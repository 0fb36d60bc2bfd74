#pragma once
// The pipeline fixture with the pipeline module opened for real over planted image words
// (the cluster heap's size and a node limit), the engine's name-compare hook a fake strcmp
// that counts its calls, and pipelines made through the editing operations. A recording
// node body notes each run of a node (its definition's name and the run's input word) and
// passes the packet on through output 0. TearDown closes the module.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/pipeline_layout.h"

namespace qv::testing {

constexpr uint32_t kEditNodeLimit = 8;
constexpr uint32_t kEditHeapSize = 0x4000;

struct BodyRun {
  std::string name;
  uint32_t input;
  // When asked: the four words at input + 0x20 on (a render run's pipeline, primitive
  // type, index list and count) and the indices listed.
  std::vector<uint32_t> input_words;
  std::vector<uint16_t> indices;
};

class EditingFixture : public PipelineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A definition whose callbacks are the recording fakes, with the named outputs, the
  // cluster references and the recording body.
  uint32_t Def(const std::string& name, std::vector<std::string> outputs = {"out"},
               std::vector<ClusterSpec> clusters = {});
  // A created and opened pipeline with the definitions added as one chain.
  uint32_t Open(const std::vector<uint32_t>& definitions = {});
  uint32_t Add(uint32_t pipeline, const std::vector<uint32_t>& definitions, uint32_t first_out = 0);
  uint32_t Built(const std::vector<uint32_t>& definitions);
  // A call of a function that takes more words than its fixed ones.
  uint32_t CallWithWords(const char* name, const std::vector<uint32_t>& words);
  std::vector<std::string> Names(uint32_t pipeline);
  uint32_t NodeAddress(uint32_t pipeline, uint32_t index) {
    return PipelineAt(pipeline).nodes() + 40 * index;
  }
  uint32_t Users(uint32_t definition) {
    return env()[Guest<game::NodeDefinition>{definition}].users();
  }

  uint32_t recording_body = 0;
  uint32_t compares = 0;
  bool record_input_words = false;
  std::vector<BodyRun> runs;

 private:
  s32 Compare(Env& g, u32 a, u32 b);
  u32 Body(Env& g, u32 node, u32 parameters);
};

}  // namespace qv::testing
