#pragma once
// The immediate-mode pipeline node that hands object-space vertices straight to the
// device: the batch's matrix as the device's world transform, the fixed-function vertex
// format of immediate-mode vertices and stage 0 modulating texture by colour, then one
// draw with or without indices.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ImmediateRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 input);

}  // namespace qv::game
