/*
 * Builds one render pipeline for model parts and one for world sectors, and hooks the node of each
 * so that both draw through the same render callback. Set-up must come first: it fills the global
 * words holding the pipelines, the saved instance callbacks and the shader handles, which the
 * later callbacks and shut-down read back. At instancing, the hook runs the saved callback and
 * then writes a vertex shader into the effect blocks of bump materials. At drawing, the render
 * callback walks the mesh's splits and picks a path for each from its material. Handles and
 * pointers are 32-bit guest values, with 0 as null.
 */
#include "engine/utilities/effects_render.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/device_layer.h"
#include "engine/utilities/effect_renderers.h"
#include "engine/utilities/effects_module.h"
#include "engine/utilities/material_effects.h"
#include "engine/utilities/material_slots.h"
#include "engine/utilities/stage_sets.h"
#include "runtime/cpu.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// (pipeline, first-index out, the definition, NULL)

constexpr u32 kFrameOfObject = 4;
// Byte offset of the kind word inside a program, not a kind value; the value compared with it is
// kStageProgramKind.
constexpr u32 kProgramKind = 0;

// A one-node pipeline of the definition, owned by the effects; NULL when a step fails.
u32 CreateOneNodePipeline(Env& g, u32 definition) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  g.Store<u32>(pipeline + kPipelineOwnerWord, kEffectsPipelineOwner);
  // The pipeline has to be open for editing before a node can be added. If either step returns 0,
  // the half-made pipeline is destroyed here, since the caller gets only 0 and could not free it.
  if (g.Call(sym::game::PipelineOpenForEdit, pipeline) == 0 ||
      g.Call(sym::game::PipelineAddNodes, pipeline, 0, definition, 0) == 0) {
    g.Call(sym::game::PipelineDestroy, pipeline);
    return 0;
  }
  // The caller receives what the build returns, not the handle created above.
  return g.Call(sym::game::PipelineBuild, pipeline);
}

// Hooks the node of the pipeline: its instance callback saved and replaced, its render
// callback ours. A pipeline that could not be made has no node to hook.
void HookNode(Env& g, u32 pipeline, u32 definition, u32 chained_word, u32 instance) {
  if (pipeline == 0) return;
  // The node is found by the first word of its definition, so this must be the same definition the
  // pipeline was made from.
  const u32 node = g.Call(sym::game::PipelineFindNode, pipeline, g.Load<u32>(definition), 0, 0);
  if (node == 0) return;
  // The old callback is saved before it is replaced. In the other order the saved word would hold
  // our own callback, and the chain would call itself without end.
  g.Store<u32>(chained_word, g.Call(sym::game::RenderNodeGetInstanceCallback, node));
  g.Call(sym::game::RenderNodeSetInstanceCallback, node, instance);
  g.Call(sym::game::RenderNodeSetRenderCallback, node, sym::game::MaterialEffectsRender.address);
}

// Takes the address of the global word, not the pipeline, so that the word can be cleared and a
// second call does nothing.
void DestroyPipeline(Env& g, u32 word) {
  const u32 pipeline = g.Load<u32>(word);
  if (pipeline == 0) return;
  g.Call(sym::game::PipelineDestroy, pipeline);
  g.Store<u32>(word, 0);
}

// Stepping by one row plus one word walks the diagonal: with 16-byte rows the ones land at offsets
// 0, 20 and 40. The type bits go in last because the clearing loop also zeroes the word at offset
// 12.
void Identity(const Env& g, u32 matrix) {
  for (u32 i = 0; i < Matrix::kSize; i += 4) g.Store<u32>(matrix + i, 0);
  for (u32 row = 0; row < 3; ++row) g.Store<f32>(matrix + (kMatrixRowStride + 4) * row, 1.0f);
  g.Store<u32>(matrix + 12, kMatrixTypeBits);
}

// A stage set draws a split when it has a program with stage data: a placeholder of kind 0
// that stands for a program no dictionary held has none.
bool DrawsWithStageSet(const Env& g, u32 set) {
  if (set == 0) return false;
  const u32 program = g[Guest<MaterialStageSet>{set}].program();
  return program != 0 && g.Load<s32>(program + kProgramKind) == static_cast<s32>(kStageProgramKind);
}

}  // namespace

// Binds no vertices itself; the vertex buffer must already be the stream source, as the render
// callback arranges before its loop.
u32 DrawSplit(Env& g, u32 mesh, u32 split) {
  const MeshSplit s = g[Guest<MeshSplit>{split}];
  return g.Call(sym::game::DeviceDrawIndexedVertices,
                u32{g[Guest<DeviceMeshHeader>{mesh}].primitive_type()}, u32{s.index_count()},
                u32{s.indices()});
}

u32 MaterialEffectsCreatePartPipeline(Env& g) {
  return CreateOneNodePipeline(g, g.Call(sym::game::PartRenderNodeDefinition));
}

u32 MaterialEffectsCreateSectorPipeline(Env& g) {
  return CreateOneNodePipeline(g, g.Call(sym::game::SectorRenderNodeDefinition));
}

// Each pipeline is stored before its node is hooked. One that could not be made is stored as 0,
// which the hook and shut-down both skip, and the result is still 1.
u32 MaterialEffectsRenderSetUp(Env& g) {
  const u32 part = MaterialEffectsCreatePartPipeline(g);
  g.Store<u32>(kEffectsPartPipeline, part);
  HookNode(g, part, g.Call(sym::game::PartRenderNodeDefinition), kEffectsPartChained,
           sym::game::MaterialEffectsPartInstance.address);
  const u32 sector = MaterialEffectsCreateSectorPipeline(g);
  g.Store<u32>(kEffectsSectorPipeline, sector);
  HookNode(g, sector, g.Call(sym::game::SectorRenderNodeDefinition), kEffectsSectorChained,
           sym::game::MaterialEffectsSectorInstance.address);
  g.Call(sym::game::SdkDeviceCreatePixelShader, kEffectPixelShader1, kEffectsPixelShader1);
  g.Call(sym::game::SdkDeviceCreatePixelShader, kEffectPixelShader2, kEffectsPixelShader2);
  g.Call(sym::game::SdkDeviceCreateVertexShader, kEffectVertexDeclarationA, 0,
         kEffectsVertexShaderA, 0);
  g.Call(sym::game::SdkDeviceCreateVertexShader, kEffectVertexDeclarationB, 0,
         kEffectsVertexShaderB, 0);
  return 1;
}

u32 MaterialEffectsRenderShutDown(Env& g) {
  g.Call(sym::game::SdkDeviceDeleteVertexShader, g.Load<u32>(kEffectsVertexShaderB));
  g.Call(sym::game::SdkDeviceDeleteVertexShader, g.Load<u32>(kEffectsVertexShaderA));
  g.Call(sym::game::SdkDeviceDeletePixelShader, g.Load<u32>(kEffectsPixelShader1));
  g.Call(sym::game::SdkDeviceDeletePixelShader, g.Load<u32>(kEffectsPixelShader2));
  DestroyPipeline(g, kEffectsPartPipeline);
  DestroyPipeline(g, kEffectsSectorPipeline);
  return 1;
}

// The saved callback runs first, and if it returns 0 no effect block is touched.
u32 MaterialEffectsChainInstance(Env& g, u32 a, u32 mesh, u32 c, u32 chained) {
  if (g.Call(GuestFn<u32(u32, u32, u32)>{chained}, a, mesh, c) == 0) return 0;
  const DeviceMeshHeader m = g[Guest<DeviceMeshHeader>{mesh}];
  // The end is exclusive and the step is the 28-byte split record: from 0x1000 to 0x1038 this
  // visits 0x1000 and 0x101C.
  for (u32 split = m.first_split(); split < m.end_split(); split += MeshSplit::kSize) {
    const u32 block = MaterialEffectBlockOf(g, g[Guest<MeshSplit>{split}].material());
    if (block == 0) continue;
    const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
    if (b.kind() == kKindBump || b.kind() == kKindBumpEnv) {
      // The shader goes into the material's effect block, not the split, so splits sharing a
      // material write the same word again with the same value.
      b.record0().vertex_shader() = g.Load<u32>(kEffectsVertexShaderA);
    }
  }
  return 1;
}

u32 MaterialEffectsPartInstance(Env& g, u32 a, u32 mesh, u32 c) {
  return MaterialEffectsChainInstance(g, a, mesh, c, g.Load<u32>(kEffectsPartChained));
}

u32 MaterialEffectsSectorInstance(Env& g, u32 a, u32 mesh, u32 c) {
  return MaterialEffectsChainInstance(g, a, mesh, c, g.Load<u32>(kEffectsSectorChained));
}

u32 MaterialEffectsPartInstanceAddress() {
  return sym::game::MaterialEffectsPartInstance.address;
}

u32 MaterialEffectsPartPipelineGet(Env& g) {
  return g.Load<u32>(kEffectsPartPipeline);
}

// Compares the whole kind word, while the render callback looks at its low byte only: 0x101 yields
// 0 here but counts as a part there.
u32 MaterialEffectsPipelineFor(Env& g, u32 kind) {
  if (kind == kObjectKindPart) return g.Load<u32>(kEffectsPartPipeline);
  if (kind == kObjectKindSector) return g.Load<u32>(kEffectsSectorPipeline);
  return 0;
}

u32 MaterialEffectsRender(Env& g, u32 mesh, u32 object, u32 kind, u32 flags) {
  // The matrix lives in guest memory because the bump renderers receive it by guest address. Parts
  // copy their frame's world matrix; any other kind gets the identity.
  StackLocal world(g, Matrix::kSize);
  if ((kind & 0xFF) == kObjectKindPart) {
    const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, g.Load<u32>(object + kFrameOfObject));
    for (u32 i = 0; i < Matrix::kSize; i += 4) {
      g.Store<u32>(world.Address() + i, g.Load<u32>(matrix + i));
    }
  } else {
    Identity(g, world.Address());
  }
  g.Call(sym::game::LightingSetupForObject, mesh, object, kind, flags);
  const DeviceMeshHeader m = g[Guest<DeviceMeshHeader>{mesh}];
  // Bound once for the whole mesh, since all its splits draw from one vertex buffer.
  g.Call(sym::game::SdkDeviceSetStreamSource, 0u, u32{m.vertex_buffer()}, u32{m.stride()});
  for (u32 split = m.first_split(); split < m.end_split(); split += MeshSplit::kSize) {
    g.Call(sym::game::MaterialApplyColours, split);
    // Repeated for every split so that lighting is always set up after that split's material
    // colours are applied.
    g.Call(sym::game::LightingSetupForObject, mesh, object, kind, flags);
    const u32 material = g[Guest<MeshSplit>{split}].material();
    const u32 set = MaterialSlotGet(g, material, kEffectsStageSlot);
    // A usable stage set takes precedence: the split is drawn between apply and end, and its
    // effects kind is never looked at.
    if (DrawsWithStageSet(g, set)) {
      StageSetApply(g, 0, {set}, object, split);
      DrawSplit(g, mesh, split);
      StageSetEnd(g, 0, {set});
      continue;
    }
    const u32 block = MaterialEffectBlockOf(g, material);
    // A material without an effect block counts as kind 0.
    const u32 effects = block != 0 ? u32{g[Guest<MaterialEffectBlock>{block}].kind()} : 0;
    switch (effects) {
      case kKindBump:
        MaterialEffectRenderBump(g, mesh, split, block, flags, world.Address());
        break;
      case kKindEnv:
        MaterialEffectRenderEnv(g, mesh, split, block, flags);
        break;
      case kKindBumpEnv:
        MaterialEffectRenderBumpEnv(g, mesh, split, block, flags, world.Address());
        break;
      case kKindDual:
        MaterialEffectRenderDual(g, mesh, split, block, flags);
        break;
      default:
        g.Call(sym::game::MeshDraw, mesh, split, flags);
        break;
    }
  }
  world.Release();
  return g.Call(sym::game::LightingTakeChangedFlag);
}

// Rounds toward zero: 2.9 gives 2 and -2.9 gives -2.
s32 FloatToIntTruncated(f32 value) {
  return cpu::TruncateToInt<s32>(value);
}

// The offset is added to the address the lock returns: a lock at 0x1000 with offset 0x40 stores
// 0x1040. The result is always 0, so the address must be read from out.
u32 VertexBufferLockAt(Env& g, u32 buffer, u32 flags, u32 offset, u32 /*size*/, u32 out) {
  g.Store<u32>(out, g.Call(sym::game::SdkVertexBufferLock, buffer, flags) + offset);
  return 0;
}

// Same sum, but the address is returned as well as stored.
u32 VertexBufferLockAtAddress(Env& g, u32 buffer, u32 flags, u32 offset, u32 /*size*/, u32 out) {
  const u32 address = g.Call(sym::game::SdkVertexBufferLock, buffer, flags) + offset;
  g.Store<u32>(out, address);
  return address;
}

namespace {

// The register names follow the order of the parameters after the environment, and parameters
// beyond them come from the stack. Changing a signature means changing its row too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsRenderSetUp),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsRenderShutDown),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsCreatePartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsCreateSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsRender),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsPartInstance),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsSectorInstance),
    QV_SYMBOL_ROW(Regcall, game::MaterialEffectsChainInstance, "ecx esi eax"),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsPartInstanceAddress),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsPartPipelineGet),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsPipelineFor),
    QV_SYMBOL_ROW(Cdecl, game::FloatToIntTruncated),
    QV_SYMBOL_ROW(RegcallPop, game::VertexBufferLockAt, "ecx eax"),
    QV_SYMBOL_ROW(RegcallPop, game::VertexBufferLockAtAddress, "ecx eax"),
};

}  // namespace
}  // namespace qv::game
