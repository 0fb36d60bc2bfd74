#pragma once
// The nodes of the 3-D immediate mode's pipelines that turn a batch of game vertices into
// packets and index lists: the transform node that opens the packet, the result node that
// hands the transformed arrays to the batch, the instance node that wraps them again for a
// draw, and the triangle- and line-index nodes; with the definition getters and the
// installers of the module's own transform and render pipelines.

#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/vertex_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The 60-byte batch inside the immediate-mode module's block.
struct Immediate3DBatch : GuestRecord<60> {
  auto vertex_count() const { return Field<u16, 0x00>(); }
  auto vertices() const { return Field<u32, 0x04>(); }
  auto stride() const { return Field<u32, 0x08>(); }
  auto flags() const { return Field<u32, 0x0C>(); }
  auto matrix() const { return Field<u32, 0x10>(); }
  // The current draw's render pipeline, primitive type, u16 index list (or NULL) and
  // index count.
  auto render_pipeline() const { return Field<u32, 0x2C>(); }
  auto primitive_type() const { return Field<u32, 0x30>(); }
  auto indices() const { return Field<u32, 0x34>(); }
  auto index_count() const { return Field<u32, 0x38>(); }
  // The render view: the draws run their pipelines on the batch from +12 on.
  u32 RenderView() const { return Address() + 12; }
};

// The batch from its flags word on, as the render pipelines see it.
struct Immediate3DRenderView : GuestRecord<48> {
  auto flags() const { return Field<u32, 0x00>(); }
  auto matrix() const { return Field<u32, 0x04>(); }
  auto vertex_count() const { return Field<u32, 0x08>(); }
  auto object_vertices() const { return Field<u32, 0x0C>(); }
  auto camera_vertices() const { return Field<u32, 0x10>(); }
  auto device_vertices() const { return Field<u32, 0x14>(); }
  auto instance() const { return Field<u32, 0x18>(); }
  auto render_states() const { return Field<u32, 0x1C>(); }
  auto word_20() const { return Field<u32, 0x20>(); }
  auto primitive_type() const { return Field<u32, 0x24>(); }
  auto indices() const { return Field<u32, 0x28>(); }
  auto index_count() const { return Field<u32, 0x2C>(); }
};

constexpr u32 kInstanceFlags = 0x100;
constexpr u32 kInstanceFlagBit0 = 0x4;
constexpr u32 kCameraViewMatrix = 32;

enum PrimitiveType : u32 {
  kLineList = 1,
  kPolyLine = 2,
  kTriangleList = 3,
  kTriangleStrip = 4,
  kTriangleFan = 5,
  kPointList = 6,
};

u32 Immediate3DTransformNodeDefinition(Env& g);
u32 Immediate3DResultNodeDefinition(Env& g);
u32 Immediate3DInstanceNodeDefinition();
u32 Immediate3DTriangleIndexNodeDefinition(Env& g);
u32 Immediate3DLineIndexNodeDefinition(Env& g);
u32 Immediate3DLineClipNodeDefinition(Env& g);
u32 Immediate3DLineSubmitNodeDefinition(Env& g);

u32 Immediate3DTransformNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 Immediate3DResultNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 Immediate3DInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 Immediate3DTriangleIndexNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 Immediate3DLineIndexNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);

u32 Immediate3DInstallTransformPipeline(Env& g, u32 slot);
void Immediate3DRemoveTransformPipeline(Env& g, u32 slot);
u32 Immediate3DInstallRenderPipelines(Env& g, u32 slots);
void Immediate3DRemoveRenderPipelines(Env& g, u32 slots);

}  // namespace qv::game
