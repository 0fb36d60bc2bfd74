#pragma once
// Pipelines of the vertex pipeline's nodes over the recording device: a source node that
// makes the packet's clusters from host arrays (object vertices, camera and screen vertices,
// an index list, the instance, a render-state block, interpolation records), the nodes under
// test in a chain, and two sinks at the last node's outputs 0 and 1 that read back what
// reached them. The camera is perspective over a 640 x 480 raster at (10, 20), near 1, far
// 100, depth scale -2 and offset 3; the engine's bounds, the colour scale and the image's
// routine and plane tables are planted.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/recording_device.h"
#include "engine/transforms/cameras.h"

namespace qv::testing {

struct HostObjectVertex {
  float x, y, z;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
struct HostCameraVertex {
  float x, y, z;
  uint8_t code = 0;
  float red = 0, green = 0, blue = 0, alpha = 0, u = 0, v = 0;
};
struct HostScreenVertex {
  float x = 0, y = 0, z = 0, rhw = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
  friend bool operator==(const HostScreenVertex&, const HostScreenVertex&) = default;
};

// What reached a sink.
struct SinkSeen {
  uint32_t output;
  std::vector<HostCameraVertex> camera;
  std::vector<HostScreenVertex> screen;
  std::vector<uint16_t> indices;
  uint32_t index_stride = 0;
  uint32_t triangles = 0, vertices = 0, clip_or = 0, clip_and = 0;
  uint32_t records = 0;
};

enum class VertexNode { kTransform, kCull, kClip, kSubmit };

class VertexPipelineFixture : public RecordingDeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs source -> nodes -> sinks and gives PipelineExecute's result.
  uint32_t Run(const std::vector<VertexNode>& nodes);
  void SetParallel() { env()[Guest<game::Camera>{camera}].projection() = 2; }
  // An index list of whole triangles, the instance's triangle count with it.
  void List(std::vector<uint16_t> list);
  // What the one sink reached saw.
  const SinkSeen& Only();

  // The source's data; empty vectors leave their clusters unmade.
  std::vector<HostObjectVertex> objects;
  std::vector<HostCameraVertex> cameras;
  std::vector<HostScreenVertex> screens;
  std::optional<std::vector<uint16_t>> indices;
  uint32_t index_allocated = 0;   // when above the list's size
  bool external_indices = false;  // caller-owned, too large for the cluster heap to copy
  uint32_t instance_flags = 0;
  std::array<uint8_t, 4> constant_colour = {255, 255, 255, 255};
  std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t triangles = 0;
  std::optional<uint32_t> vertex_count;  // else the larger array's size
  uint32_t clip_or = 0;
  uint32_t states = 0;  // a planted block, or 0 for none
  // The nth cluster-heap growth from the source's end on is refused (0: none).
  uint32_t fail_growth = 0;

  std::vector<SinkSeen> seen;
  uint32_t raster = 0;

 private:
  u32 Source(Env& g, u32 node, u32 parameters);
  // The body of the sink at the output.
  u32 Sink(Env& g, uint32_t output, u32 node, u32 parameters);
  uint32_t Definition(VertexNode node);

  std::vector<uint32_t> clusters_;
  uint32_t source_body_ = 0, sink_bodies_[2] = {};
};

}  // namespace qv::testing
