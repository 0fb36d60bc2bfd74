#pragma once
// The submit node, the end of the software vertex pipeline: the engine render states a
// batch's render-state block asks for, then its screen vertices drawn as a triangle list
// through the device's pre-transformed primitive functions.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 SubmitNodeDefinition();
u32 SubmitNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);

}  // namespace qv::game
