/*
 * Builds the pipeline that draws skinned parts and does the drawing itself. SkinPipelineCreate
 * sets up the node, whose instance and update callbacks fill the vertex streams and whose render
 * callback is SkinPartRender. For each part, SkinPartRender assembles camera, light and bone
 * constants in one staging block, uploads it once, then picks a program and draws mesh by mesh.
 * The drawing is bracketed by SkinConstantsBegin and SkinConstantsEnd, which save and restore the
 * device's constants through the shared skin state.
 */
#include "engine/skins/skin_pipeline.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/skins/skin_constants.h"
#include "engine/skins/skin_programs.h"
#include "engine/skins/skins.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/mesh_instances.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using NodeCallbackSet = GuestFn<u32(u32, u32)>;

constexpr u32 kConstantMode192 = 0x11;
constexpr u32 kSavedSlots = 96;
constexpr u32 kEngineVertexAlpha = 12;
constexpr u8 kOpaqueAlpha = 255;

// The node is searched by the first word of its definition record.
u32 FindPartNode(Env& g, u32 pipeline) {
  return g.Call(sym::game::PipelineFindNode, pipeline,
                g.Load<u32>(g.Call(sym::game::PartRenderNodeDefinition)), 0u, 0u);
}

// With a texture, stage 0 multiplies it by the diffuse colour and alpha; without one the diffuse
// value passes through alone. The first word of the material is its texture.
void SetStage0(Env& g, u32 material) {
  const u32 texture = g.Load<u32>(material);
  SetWantedStageState(g, 0, kTssColourArg1, kArgDiffuse);
  SetWantedStageState(g, 0, kTssAlphaArg1, kArgDiffuse);
  if (texture != 0) {
    SetWantedStageState(g, 0, kTssColourOp, kStageModulate);
    SetWantedStageState(g, 0, kTssColourArg2, kArgTexture);
    SetWantedStageState(g, 0, kTssAlphaOp, kStageModulate);
    SetWantedStageState(g, 0, kTssAlphaArg2, kArgTexture);
  } else {
    SetWantedStageState(g, 0, kTssColourOp, kStageSelectArg1);
    SetWantedStageState(g, 0, kTssAlphaOp, kStageSelectArg1);
  }
  g.Call(sym::game::TextureSetForStage, texture, 0u);
}

// Count is in slots of four floats. Counts of 4 and 1 have device calls of their own, and the
// general call takes the number of words, so 10 slots are passed as 40.
void Upload(Env& g, u32 data, u32 count) {
  if (count == 4) {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstant4, 0u, data);
  } else if (count == 1) {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstant1Alt, 0u, data);
  } else {
    g.Call(sym::game::SdkDeviceSetVertexShaderConstants, 0u, data, 4 * count);
  }
}

}  // namespace

// Installs every callback except the render one, which SkinPipelineCreate adds. Returns 0 if the
// pipeline cannot be created or opened.
u32 SkinPipelineBuild(Env& g) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  const u32 opened = g.Call(sym::game::PipelineOpenForEdit, pipeline);
  if (opened == 0) {
    // The pipeline already exists at this point and no one else holds it yet, so it is destroyed
    // before giving up.
    g.Call(sym::game::PipelineDestroy, pipeline);
    return 0;
  }
  g.Call(sym::game::PipelineBuild, g.Call(sym::game::PipelineAddNodes, opened, 0u,
                                          g.Call(sym::game::PartRenderNodeDefinition), 0u));
  const u32 node = FindPartNode(g, pipeline);
  // The node stores guest addresses, so it is given the address of the registered symbol and not a
  // C++ function pointer.
  g.Call(sym::game::RenderNodeSetInstanceCallback, node, sym::game::SkinInstance.address);
  g.Call(sym::game::RenderNodeSetUpdateCallback, node, sym::game::SkinUpdateInstance.address);
  g.Call(sym::game::RenderNodeSetLightingCallback, node, 0u);
  return pipeline;
}

u32 SkinPipelineCreate(Env& g) {
  SkinShaderCacheOpen(g);
  const u32 pipeline = SkinPipelineBuild(g);
  if (pipeline == 0) return 0;
  g.Call(sym::game::RenderNodeSetRenderCallback, FindPartNode(g, pipeline),
         sym::game::SkinPartRender.address);
  const Pipeline p = g[Guest<Pipeline>{pipeline}];
  p.owner() = kSkinPlugin;
  p.creator_word() = 1;
  // SkinPipelineDestroy finds the pipeline through this global.
  g.Store<u32>(kSkinPipeline, pipeline);
  return pipeline;
}

void SkinPipelineDestroy(Env& g) {
  const u32 pipeline = g.Load<u32>(kSkinPipeline);
  if (pipeline != 0) {
    g.Call(sym::game::PipelineDestroy, pipeline);
    g.Store<u32>(kSkinPipeline, 0);
  }
  // Tested apart from the pipeline, so the shaders are deleted even when no pipeline was built.
  // Clearing the flag makes a second call do nothing.
  if (g.Load<u32>(kSkinShaderCacheOpened) != 0) {
    g.Store<u32>(kSkinShaderCacheOpened, 0);
    SkinShaderCacheDeleteAll(g);
    SkinProgramCacheInvalidate(g);
  }
}
// A separate entry point with its own row; it only forwards, as do the other Copy and Forward
// functions here.
void SkinPipelineDestroyCopy(Env& g) {
  SkinPipelineDestroy(g);
}

// There is a single save area, so calls must not nest: a second one before SkinConstantsEnd would
// overwrite the saved values.
void SkinConstantsBegin(Env& g) {
  g.Call(sym::game::SdkDeviceSetShaderConstantMode, kConstantMode192);
  g.Call(sym::game::SdkDeviceGetVertexShaderConstant, -kSkinRegisterBase,
         SkinStateAt(g, SkinState::kConstantSave), kSavedSlots);
  g.Store<u32>(SkinStateAt(g, SkinState::kSavedFlag), 1);
}
void SkinConstantsBeginCopy(Env& g) {
  SkinConstantsBegin(g);
}

// Writes the 96 saved slots back as 384 words before the constant mode returns to 0, so the
// restore still happens in the mode they were saved in.
void SkinConstantsEnd(Env& g) {
  g.Call(sym::game::SdkDeviceSetVertexShaderConstants, 0u, SkinStateAt(g, SkinState::kConstantSave),
         4 * kSavedSlots);
  g.Call(sym::game::SdkDeviceSetShaderConstantMode, 0u);
  g.Store<u32>(SkinStateAt(g, SkinState::kSavedFlag), 0);
}
void SkinConstantsEndCopy(Env& g) {
  SkinConstantsEnd(g);
}

// The staging block is laid out in slots: viewport offset in 0, camera constants from 1, lighting
// from 5, the lights from 6 and then three slots for each used bone. The device's constants and
// vertex shader are put back before returning 1.
u32 SkinPartRender(Env& g, u32 header, u32 part, u32, u32 flags) {
  const u32 saved = g.Call(sym::game::DeviceVertexShaderCurrent);
  SkinProgramCacheInvalidate(g);
  SkinConstantsBegin(g);
  const u32 block = SkinStateAt(g, SkinState::kConstantBlock);
  // Holds four floats of viewport scale, then four words that the light calls fill in by address.
  StackLocal locals(g, 32);
  const u32 scale = locals.Address();
  const u32 directional_count = scale + 16;
  const u32 point_count = scale + 20;
  const u32 directional_slots = scale + 24;
  const u32 point_slots = scale + 28;
  g.Call(sym::game::SdkDeviceGetViewportOffsetAndScale, block, scale);
  SkinCameraConstants(g, SkinStateAt(g, SkinState::kNormalMatrix),
                      SkinStateAt(g, SkinState::kViewMatrix), block + kSkinSlotBytes, part, scale);
  const u32 directional = SkinStateAt(g, SkinState::kDirectionalLights);
  const u32 point = SkinStateAt(g, SkinState::kPointLights);
  SkinLightingSetup(g, block + 5 * kSkinSlotBytes, directional_count, directional, point_count,
                    point, part);
  const u32 skin = PartGeometrySkin(g, part);
  const Skin s = SkinAt(g, skin);
  const s32 w = s.weights_per_vertex();
  const InstanceHeader inst = g[Guest<InstanceHeader>{header}];
  g.Store<s32>(directional_slots, 0);
  g.Store<s32>(point_slots, 0);
  const u32 first_material = g[Guest<InstanceMesh>{inst.first_mesh()}].material();
  // The first mesh's material settles the number of light slots for the whole part, because the
  // constants are uploaded once, ahead of the mesh loop.
  SkinProgramFindForLights(g, flags, directional_slots, point_slots, first_material, w,
                           g.Load<s32>(directional_count), g.Load<s32>(point_count));
  const s32 dir_slots = g.Load<s32>(directional_slots);
  const s32 pt_slots = g.Load<s32>(point_slots);
  const u32 end =
      SkinLightConstants(g, block + 6 * kSkinSlotBytes, g.Load<s32>(directional_count), dir_slots,
                         directional, g.Load<s32>(point_count), pt_slots, point, part);
  SkinBoneConstants(g, end, part, skin);
  // If the lights end at slot 8 and 20 bones are used, 8 + 60 = 68 slots are uploaded.
  u64 count = (end - block) / kSkinSlotBytes + 3 * u64(static_cast<u32>(s32{s.used_bones()}));
  // The staging block ends at the material colour's slot.
  if (count > kSkinMaterialSlot) count = kSkinMaterialSlot;
  Upload(g, block, static_cast<u32>(count));
  g.Call(sym::game::SdkDeviceSetStreamSource, 0u, u32{inst.vertex_buffer()}, u32{inst.stride()});
  // The second stream runs beside the first, vertex by vertex, with the weight bytes and palette
  // offsets made by SkinBuildWeightBuffer.
  g.Call(sym::game::SdkDeviceSetStreamSource, 1u, u32{s.weight_buffer()},
         static_cast<u32>(s32{s.weight_stride()}));
  for (u32 m = inst.first_mesh(); m < inst.end_mesh(); m += InstanceMesh::kSize) {
    const InstanceMesh mesh = g[Guest<InstanceMesh>{m}];
    const u32 material = mesh.material();
    SkinMaterialColourConstant(g, material);
    // Either alpha in the vertices or a material alpha below 255 turns the state on.
    const bool alpha = inst.vertex_alpha() != 0 || g.Load<u8>(material + 7) != kOpaqueAlpha;
    g.Call(sym::game::EngineSetRenderState, kEngineVertexAlpha, alpha ? 1u : 0u);
    // Asks for the light slot counts already uploaded, since a program with another light layout
    // would read the bones from the wrong slots.
    const u32 program = SkinProgramFindExact(g, flags, material, w, dir_slots, pt_slots, 1);
    // No program for the mesh: the one loaded stays, and the mesh is still drawn.
    if (program != 0) SkinSelectProgram(g, mesh.vertex_shader(), program);
    g.Call(sym::game::DeviceSetPixelShaderCached, 0u);
    SetStage0(g, material);
    g.Call(sym::game::DeviceDrawIndexedVertices, u32{inst.primitive()}, u32{mesh.index_count()},
           u32{mesh.indices()});
  }
  // The slot counts the loop needed were copied out earlier, so nothing refers to the guest stack
  // any more.
  locals.Release();
  SkinConstantsEnd(g);
  g.Call(sym::game::SdkDeviceSetVertexShader, saved);
  return 1;
}

// Applies the same stage 0 set-up as the draw loop, from the material alone; the other arguments
// are ignored.
u32 SkinSetTextureStage(Env& g, u32, u32, u32 material, u32) {
  g.Call(sym::game::DeviceSetPixelShaderCached, 0u);
  SetStage0(g, material);
  return 0;
}
u32 SkinSetTextureStageForward(Env& g, u32 a, u32 b, u32 material, u32 d) {
  return SkinSetTextureStage(g, a, b, material, d);
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkinPipelineCreate),
    QV_SYMBOL_ROW(Cdecl, game::SkinPipelineBuild),
    QV_SYMBOL_ROW(Cdecl, game::SkinPipelineDestroy),
    QV_SYMBOL_ROW(Cdecl, game::SkinPipelineDestroyCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinPartRender),
    QV_SYMBOL_ROW(Cdecl, game::SkinConstantsBegin),
    QV_SYMBOL_ROW(Cdecl, game::SkinConstantsBeginCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinConstantsEnd),
    QV_SYMBOL_ROW(Cdecl, game::SkinConstantsEndCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkinSetTextureStage),
    QV_SYMBOL_ROW(Cdecl, game::SkinSetTextureStageForward),
};
}  // namespace

}  // namespace qv::game
