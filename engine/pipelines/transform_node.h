#pragma once
// The software transform node: every object-space vertex of a batch through the
// instance's object-to-view matrix, classified against the six planes of the view volume
// and, when inside, projected onto the camera's raster, filling the camera-space and screen
// vertex arrays the later nodes work on; a routine for each projection kind.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 TransformNodeDefinition();
u32 TransformNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
// The camera comes in eax, the node on the stack.
u32 TransformVerticesParallel(Env& g, u32 camera, Guest<PipelineNode> node);
u32 TransformVerticesPerspective(Env& g, u32 camera, Guest<PipelineNode> node);

}  // namespace qv::game
