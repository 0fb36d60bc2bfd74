#pragma once
// The patch pipeline: one node, the patch render node of the image's definition, wired at
// set-up to the engine's part render node whose render callback it draws with.

#include "runtime/guest.h"

namespace qv::game {

struct PatchNodeData : GuestRecord<16> {
  auto enabled() const { return Field<u32, 0>(); }
  auto word4() const { return Field<u32, 4>(); }
  auto word8() const { return Field<u32, 8>(); }
  auto part_node_word() const { return Field<u32, 12>(); }
};

u32 PatchPipelineBuild(Env& g);
u32 PatchPipelineCreateUnused(Env& g);
u32 PatchPipelineCreateUnused1377D0(Env& g);
u32 PatchPipelineCreateUnused1377E0(Env& g);
u32 PatchGetPipeline(Env& g, s32 i);
u32 PatchNodeDefinition(Env& g);
u32 PatchNodeSetUp(Env& g, u32 node);

}  // namespace qv::game
