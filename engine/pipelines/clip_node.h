#pragma once
// The triangle clip node: every triangle of a batch with a vertex outside the view volume
// is clipped plane by plane by the polygon clipper, the vertices clipping makes are
// projected, and each clipped polygon is cut back into a fan of triangles; triangles wholly
// outside one plane are removed. A routine for each projection kind, picked from the
// image's routine table.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ClipNodeDefinition();
u32 ClipNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 ClipTrianglesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);
u32 ClipTrianglesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);

}  // namespace qv::game
