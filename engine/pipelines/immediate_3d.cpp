/*
 * Keeps one current batch inside the module block: Immediate3DTransform records the vertices and
 * runs the transform pipeline, the draws add primitive type and indices and run a render pipeline,
 * and Immediate3DEnd wipes the batch. A non-zero vertices field is the sign that a batch exists,
 * and the draws refuse to run without it. Pipelines come in three sets, default, installed and
 * current; execution uses the current ones, and the setters fall back from installed to default
 * when given 0. Immediate3DOpen must come first, because every access to the module goes through
 * the block address it stores.
 */
#include "engine/pipelines/immediate_3d.h"

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/pipeline_build.h"
#include "engine/pipelines/pipelines.h"
#include "engine/utilities/memory_pool.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

using Getter = GuestFn<u32()>;

// Looks the block up through the stored address at each call, so it needs Immediate3DOpen to have
// set that word.
Immediate3DModule Module(const Env& g) {
  return g[Immediate3DModuleBlock(g)];
}
Immediate3DBatch Batch(const Env& g) {
  return Module(g).batch();
}

// The render slot of a primitive type 1 to 6.
constexpr u32 kSlotOfType[7] = {0, 3, 4, 0, 1, 2, 5};

// Guards the lookup in kSlotOfType: type 0 and types above last raise an error. The setter and
// getter of the current render pipeline admit types up to kPointList, the draws and the default
// getter up to kTriangleFan.
bool TypeAccepted(Env& g, u32 type, u32 last) {
  if (type >= 1 && type <= last) return true;
  RaiseError(g, kBaseModule, kErrorBadPrimitiveType, {type});
  return false;
}

u32 Run(Env& g, u32 pipeline) {
  const Immediate3DBatch b = Batch(g);
  b.render_pipeline() = pipeline;
  // Success is the executed pipeline coming back. The test for 0 is needed because an empty slot
  // would otherwise count as success if a null result came back.
  return PipelineExecute(g, {pipeline}, b.RenderView(), 0).address == pipeline && pipeline != 0;
}

// A draw of the indices held in a block of the cluster heap, freed after the run.
u32 DrawHeld(Env& g, u32 slot, u32 type, const u16* indices, u32 count) {
  if (Batch(g).vertices() == 0) {
    RaiseError(g, kBaseModule, kErrorNoBatch);
    return 0;
  }
  const Guest<Pool> heap = PipelineClusterHeap(g);
  // Two bytes an index: a line takes 4 bytes, a triangle 6.
  const u32 block = PoolAlloc(g, heap, 2 * count);
  // No error is raised here; the caller just sees 0.
  if (block == 0) return 0;
  for (u32 i = 0; i < count; ++i) g.Store<u16>(block + 2 * i, indices[i]);
  const Immediate3DBatch b = Batch(g);
  b.primitive_type() = type;
  b.index_count() = count;
  b.indices() = block;
  const u32 ran = Run(g, Module(g).current_render()[slot]);
  // The batch points at this block during the run, so it can be freed only now. This line is
  // reached whether or not the run succeeded.
  PoolFree(g, heap, block);
  return ran;
}

// A pipeline of owner 1 with the chain of definitions, connected once more by the image's
// names for a render pipeline (target name non-zero), and built; NULL after destroying it.
u32 MakePipeline(Env& g, std::initializer_list<Getter> getters, u32 target_name) {
  const Guest<Pipeline> pipeline = PipelineCreate(g);
  if (!pipeline) return 0;
  g[pipeline].owner() = kImmediateOwner;
  // Room for five definitions, the number the triangle pipeline passes. Shorter chains leave zeros
  // in the remaining places.
  u32 d[5] = {};
  u32 i = 0;
  for (Getter getter : getters) d[i++] = g.Call(getter);
  Guest<Pipeline> built{};
  // Nodes are added only once the pipeline is open for editing. Any failure from here on leaves
  // built null and leads to the destruction below.
  if (PipelineOpenForEdit(g, pipeline) && g.Call(sym::game::PipelineAddNodes, pipeline.address, 0,
                                                 d[0], d[1], d[2], d[3], d[4], 0) != 0) {
    Guest<Pipeline> connected = pipeline;
    // The transform pipeline passes 0 and keeps the connections it has. For a render pipeline, the
    // named output of the source node is connected to the target node.
    if (target_name != 0) {
      const Guest<PipelineNode> source =
          PipelineFindNode(g, pipeline, kRenderSourceNodeName, {}, 0);
      const Guest<PipelineNode> target =
          NodeValid(g, PipelineFindNode(g, pipeline, target_name, {}, 0));
      connected =
          PipelineConnect(g, pipeline, NodeFindOutput(g, source, kRenderSourceOutputName), target);
    }
    // A failed connection gives null, which skips the build.
    if (connected) built = PipelineBuild(g, connected);
  }
  if (built) return built.address;
  // Frees the half-made pipeline, so a result of 0 leaves the caller nothing to clean up.
  PipelineDestroy(g, pipeline);
  return 0;
}

}  // namespace

// The block address has to be stored before the pipelines are built, since the builders write
// their results through Module. The object is returned on success, 0 on failure.
u32 Immediate3DOpen(Env& g, u32 object, u32 offset, u32 size) {
  g.Store<u32>(kImmediate3DOpenCount, g.Load<u32>(kImmediate3DOpenCount) + 1);
  g.Store<u32>(kImmediate3DOffset, offset);
  const u32 block = object + offset;
  g.Store<u32>(kImmediate3DBlock, block);
  // Immediate3DClose may run after a partly failed open, and zeroed pipeline fields tell the
  // destroy functions that there is nothing to destroy.
  ZeroGuest(g, block, Immediate3DModule::kSize);
  // Each step runs only if those before it succeeded; the default pipelines exist before the
  // install functions are called. These receive the addresses of the installed fields inside the
  // block.
  if (Immediate3DBuildTransformPipeline(g) != 0 && Immediate3DBuildRenderPipelines(g) != 0 &&
      g.Call(sym::game::Immediate3DInstallTransformPipeline, block + kInstalledTransformOffset) !=
          0 &&
      g.Call(sym::game::Immediate3DInstallRenderPipelines, block + kInstalledRenderOffset) != 0) {
    return object;
  }
  // Undoes whatever was built and also takes back the open count raised above.
  Immediate3DClose(g, object, offset, size);
  return 0;
}

// Works in the reverse order of opening: installed render pipelines, installed transform pipeline,
// default render pipelines, default transform pipeline. Offset and size are ignored, as the stored
// block address is used instead.
u32 Immediate3DClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const u32 block = Immediate3DModuleBlock(g).address;
  g.Call(sym::game::Immediate3DRemoveRenderPipelines, block + kInstalledRenderOffset);
  g.Call(sym::game::Immediate3DRemoveTransformPipeline, block + kInstalledTransformOffset);
  Immediate3DDestroyRenderPipelines(g);
  Module(g).current_transform() = 0;
  Immediate3DDestroyTransformPipeline(g);
  g.Store<u32>(kImmediate3DOpenCount, g.Load<u32>(kImmediate3DOpenCount) - 1);
  return object;
}

// Returns the vertices address as its success value. The batch stays recorded after the call for
// the draws that follow, until Immediate3DEnd or another transform replaces it.
u32 Immediate3DTransform(Env& g, u32 vertices, u32 count, u32 matrix, u32 flags) {
  // The count is kept in 16 bits: 65536 would be recorded as an empty batch.
  if (count > 0xFFFF) {
    RaiseError(g, kBaseModule, kErrorTooManyVertices);
    return 0;
  }
  const Immediate3DBatch b = Batch(g);
  b.vertex_count() = static_cast<u16>(count);
  b.vertices() = vertices;
  b.stride() = Immediate3DVertex::kSize;
  b.matrix() = matrix;
  // The mode's own flag bits are added to whatever the caller passes.
  b.flags() = flags | kImmediateBatchFlags;
  const u32 pipeline = Module(g).current_transform();
  return PipelineExecute(g, {pipeline}, b.Address(), 1) ? vertices : 0;
}

// The batch takes the caller's index address as it is, so the indices must stay in place until the
// run is over.
u32 Immediate3DDrawIndexed(Env& g, u32 type, u32 indices, u32 count) {
  const Immediate3DBatch b = Batch(g);
  if (b.vertices() == 0) {
    RaiseError(g, kBaseModule, kErrorNoBatch);
    return 0;
  }
  b.indices() = indices;
  b.render_pipeline() = 0;
  b.primitive_type() = type;
  b.index_count() = count;
  // Checked after the batch fields are written, so a refused type remains recorded in the batch
  // although nothing is drawn.
  if (!TypeAccepted(g, type, kTriangleFan)) return 0;
  // Drops an incomplete last primitive: 7 indices become 6 for a triangle list, and 5 become 4 for
  // a line list. The other types keep the full count.
  if (type == kTriangleList) b.index_count() = count - count % 3;
  if (type == kLineList) b.index_count() = count & ~1u;
  return Run(g, Module(g).current_render()[kSlotOfType[type]]);
}

// Draws the vertices in their stored order: the index address is 0 and the index count is the
// vertex count, which is not trimmed to whole primitives here.
u32 Immediate3DDraw(Env& g, u32 type) {
  const Immediate3DBatch b = Batch(g);
  if (b.vertices() == 0) {
    RaiseError(g, kBaseModule, kErrorNoBatch);
    return 0;
  }
  b.indices() = 0;
  b.render_pipeline() = 0;
  b.primitive_type() = type;
  b.index_count() = u32{b.vertex_count()};
  if (!TypeAccepted(g, type, kTriangleFan)) return 0;
  return Run(g, Module(g).current_render()[kSlotOfType[type]]);
}

u32 Immediate3DDrawLine(Env& g, u32 a, u32 b) {
  // 16 bits are enough for any vertex of a batch, which holds at most 65535; higher bits of an
  // argument are dropped.
  const u16 indices[2] = {static_cast<u16>(a), static_cast<u16>(b)};
  return DrawHeld(g, kSlotOfType[kLineList], kLineList, indices, 2);
}

u32 Immediate3DDrawTriangle(Env& g, u32 a, u32 b, u32 c) {
  const u16 indices[3] = {static_cast<u16>(a), static_cast<u16>(b), static_cast<u16>(c)};
  return DrawHeld(g, kSlotOfType[kTriangleList], kTriangleList, indices, 3);
}

// Zeroing the record clears the vertices field, so a later draw raises kErrorNoBatch. Returns 0
// when there was no batch to end.
u32 Immediate3DEnd(Env& g) {
  const Immediate3DBatch b = Batch(g);
  if (b.vertices() == 0) return 0;
  ZeroGuest(g, b.Address(), Immediate3DBatch::kSize);
  return 1;
}

// Passing 0 restores the standard choice: the installed pipeline if there is one, else the
// default. The result is the pipeline now in force, which lets the caller see what 0 resolved to.
u32 Immediate3DSetTransformPipeline(Env& g, u32 pipeline) {
  const Immediate3DModule m = Module(g);
  if (pipeline == 0)
    pipeline = m.installed_transform() != 0 ? m.installed_transform() : m.default_transform();
  m.current_transform() = pipeline;
  return pipeline;
}

u32 Immediate3DGetTransformPipeline(Env& g) {
  return Module(g).current_transform();
}

u32 Immediate3DGetDefaultTransformPipeline(Env& g) {
  return Module(g).default_transform();
}

// Every type has a slot of its own, so changing one leaves the others alone: type 3 sets slot 0,
// type 1 sets slot 3. A result of 0 means a refused type, or that neither an installed nor a
// default pipeline was there to fall back on.
u32 Immediate3DSetRenderPipeline(Env& g, u32 pipeline, u32 type) {
  if (!TypeAccepted(g, type, kPointList)) return 0;
  const Immediate3DModule m = Module(g);
  const u32 slot = kSlotOfType[type];
  if (pipeline == 0) {
    const u32 installed = m.installed_render()[slot];
    pipeline = installed != 0 ? installed : u32{m.default_render()[slot]};
  }
  m.current_render()[slot] = pipeline;
  return pipeline;
}

u32 Immediate3DGetRenderPipeline(Env& g, u32 type) {
  if (!TypeAccepted(g, type, kPointList)) return 0;
  return Module(g).current_render()[kSlotOfType[type]];
}

// Slot 5 is out of reach here; the builder gives it no default pipeline.
u32 Immediate3DGetDefaultRenderPipeline(Env& g, u32 type) {
  if (!TypeAccepted(g, type, kTriangleFan)) return 0;
  return Module(g).default_render()[kSlotOfType[type]];
}

// The batch is embedded in the module block, so the address stays the same from one batch to the
// next and is non-zero even when no batch is recorded.
u32 Immediate3DGetBatch(Env& g) {
  return Module(g).batch().Address();
}

// Passes no target name, so MakePipeline makes no extra connection. On failure 0 is stored in both
// fields, which matches the returned value.
u32 Immediate3DBuildTransformPipeline(Env& g) {
  const u32 pipeline =
      MakePipeline(g,
                   {sym::game::Immediate3DTransformNodeDefinition,
                    sym::game::TransformNodeDefinition, sym::game::Immediate3DResultNodeDefinition},
                   0);
  const Immediate3DModule m = Module(g);
  m.default_transform() = pipeline;
  m.current_transform() = pipeline;
  return pipeline;
}

// Both fields end at 0, so a second call finds nothing to destroy.
void Immediate3DDestroyTransformPipeline(Env& g) {
  const Immediate3DModule m = Module(g);
  m.current_transform() = 0;
  if (m.default_transform() != 0) PipelineDestroy(g, {m.default_transform()});
  m.default_transform() = 0;
}

u32 Immediate3DBuildTrianglePipeline(Env& g) {
  return MakePipeline(
      g,
      {sym::game::Immediate3DInstanceNodeDefinition,
       sym::game::Immediate3DTriangleIndexNodeDefinition, sym::game::CullNodeDefinition,
       sym::game::ClipNodeDefinition, sym::game::SubmitNodeDefinition},
      kTriangleTargetNodeName);
}

u32 Immediate3DBuildLinePipeline(Env& g) {
  return MakePipeline(
      g,
      {sym::game::Immediate3DInstanceNodeDefinition, sym::game::Immediate3DLineIndexNodeDefinition,
       sym::game::Immediate3DLineClipNodeDefinition,
       sym::game::Immediate3DLineSubmitNodeDefinition},
      kLineTargetNodeName);
}

u32 Immediate3DBuildRenderPipelines(Env& g) {
  const Immediate3DModule m = Module(g);
  // Cleared before building, so that the cleanup on failure cannot find an old pipeline in a slot.
  for (u32 s = 0; s < kRenderSlots; ++s) m.default_render()[s] = 0;
  const u32 triangles = Immediate3DBuildTrianglePipeline(g);
  const u32 lines = Immediate3DBuildLinePipeline(g);
  if (triangles != 0 && lines != 0) {
    for (u32 s = 0; s < 3; ++s) {
      m.default_render()[s] = triangles;
      m.current_render()[s] = triangles;
    }
    for (u32 s = 3; s < 5; ++s) {
      m.default_render()[s] = lines;
      m.current_render()[s] = lines;
    }
    // Starts out empty; a pipeline gets in through Immediate3DSetRenderPipeline.
    m.current_render()[5] = 0;
    return 1;
  }
  // The new pipelines are not in any slot yet, so they are destroyed directly. The call that
  // follows then sees zero defaults and destroys nothing twice.
  if (triangles != 0) PipelineDestroy(g, {triangles});
  if (lines != 0) PipelineDestroy(g, {lines});
  Immediate3DDestroyRenderPipelines(g);
  return 0;
}

// Slots 0 to 2 share one pipeline and slots 3 and 4 another, so each is destroyed once, through
// the first slot of its group. Going slot by slot would destroy the same pipeline repeatedly.
void Immediate3DDestroyRenderPipelines(Env& g) {
  const Immediate3DModule m = Module(g);
  for (u32 s = 0; s < 3; ++s) m.current_render()[s] = 0;
  if (m.default_render()[0] != 0) PipelineDestroy(g, {m.default_render()[0]});
  for (u32 s = 0; s < 3; ++s) m.default_render()[s] = 0;
  for (u32 s = 3; s < 5; ++s) m.current_render()[s] = 0;
  if (m.default_render()[3] != 0) PipelineDestroy(g, {m.default_render()[3]});
  for (u32 s = 3; s < 5; ++s) m.default_render()[s] = 0;
}

namespace {

// Provides the rows through which these functions are known by symbol; a function added above
// needs one here too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DOpen),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DClose),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DTransform),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDrawIndexed),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDraw),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDrawLine),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDrawTriangle),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DEnd),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DSetTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DGetTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DGetDefaultTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DSetRenderPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DGetRenderPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DGetDefaultRenderPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DGetBatch),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DBuildTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDestroyTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DBuildTrianglePipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DBuildLinePipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DBuildRenderPipelines),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DDestroyRenderPipelines),
};

}  // namespace
}  // namespace qv::game
