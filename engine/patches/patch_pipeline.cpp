/*
 * Builds a pipeline holding the patch node and prepares that node's private data. Set-up looks for
 * the part render node in the current part pipeline and copies a word from its private table;
 * PatchRenderNode later calls that word as its draw callback. The pipeline module must therefore
 * have its part pipeline in place before a patch node is set up.
 */
#include "engine/patches/patch_pipeline.h"

#include "engine/core/image_data.h"
#include "engine/patches/patch_links.h"
#include "engine/patches/patch_meshes.h"
#include "engine/pipelines/pipeline_records.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {}  // namespace

// A zero return means that the create failed; the results of the later steps are not reported.
u32 PatchPipelineBuild(Env& g) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  const Pipeline p = g[Guest<Pipeline>{pipeline}];
  p.owner() = kPatchPlugin;
  p.creator_word() = kPatchPipelineKind;
  const u32 opened = g.Call(sym::game::PipelineOpenForEdit, pipeline);
  g.Call(sym::game::PipelineBuild,
         g.Call(sym::game::PipelineAddNodes, opened, 0u, kPatchNodeDefinition, 0u));
  return pipeline;
}

u32 PatchPipelineCreateUnused(Env&) {
  return 0;
}
u32 PatchPipelineCreateUnused1377D0(Env&) {
  return 0;
}
u32 PatchPipelineCreateUnused1377E0(Env&) {
  return 0;
}

// The table holds 4-byte words, so i = 2 reads offset 8. The index is not checked here.
u32 PatchGetPipeline(Env& g, s32 i) {
  return g.Load<u32>(kPatchPipelines + 4 * static_cast<u32>(i));
}

u32 PatchNodeDefinition(Env&) {
  return kPatchNodeDefinition;
}

u32 PatchNodeSetUp(Env& g, u32 node) {
  if (node == 0) return 0;
  const PatchNodeData d = g[Guest<PatchNodeData>{g[Guest<PipelineNode>{node}].private_table()}];
  d.enabled() = 1;
  d.word4() = 0;
  d.word8() = 0;
  const u32 key = g.Load<u32>(g.Call(sym::game::PartRenderNodeDefinition));
  const u32 pipeline = g[PipelineModuleBlock(g)].current_part_pipeline();
  const u32 found = g.Call(sym::game::PipelineFindNode, pipeline, key, 0u, 0u);
  // Zero, when no part node is found, makes PatchRenderNode skip the draw call and still return 1.
  d.part_node_word() =
      found != 0 ? g.Load<u32>(g[Guest<PipelineNode>{found}].private_table() + 12) : 0u;
  return 1;
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelineBuild),
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelineCreateUnused),
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelineCreateUnused1377D0),
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelineCreateUnused1377E0),
    QV_SYMBOL_ROW(Cdecl, game::PatchGetPipeline),
    QV_SYMBOL_ROW(Cdecl, game::PatchNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::PatchNodeSetUp),
};
}  // namespace

}  // namespace qv::game
