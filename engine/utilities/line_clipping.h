#pragma once
// The last two nodes of the 3-D immediate mode's line pipeline: the line-clip node, which
// cuts every line of the indexed line list by the view volume's planes and projects the
// vertices clipping makes onto the camera's raster (a variant for each projection kind),
// and the line-submit node, which sets the draw's engine render states and hands the lines
// to the engine's 2-D draw functions.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 Immediate3DLineClipNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);
u32 Immediate3DClipLinesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);
u32 Immediate3DClipLinesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);
u32 Immediate3DLineSubmitNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters);

}  // namespace qv::game
