#pragma once
// The back-face cull node: every triangle of a batch's index list that faces away from the
// camera is removed, and for a perspective camera every triangle wholly outside one plane
// of the view volume too; a routine for each projection kind, picked from the image's
// routine table.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"
#include "runtime/kernel/args.h"

namespace qv::game {

u32 CullNodeDefinition();
// Goes on in the routine with the caller's frame, its second argument replaced by the
// packet.
GuestFn<u32(u32, u32)> CullNodeBody(Env& g, const kernel::Args& args, Guest<PipelineNode> node,
                                    u32 parameters);
u32 CullTrianglesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);
u32 CullTrianglesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet);

}  // namespace qv::game
