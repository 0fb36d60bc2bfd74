#include "engine/utilities/effects_render.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/symbols.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/device_layer.h"
#include "engine/utilities/effect_renderers.h"
#include "engine/utilities/effects_module.h"
#include "engine/utilities/material_effects.h"
#include "engine/utilities/material_slots.h"
#include "engine/utilities/stage_sets.h"
#include "runtime/cpu.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32()> kPipelineCreate{SymbolAddress("game::PipelineCreate")};
constexpr GuestFn<u32(u32)> kPipelineDestroy{SymbolAddress("game::PipelineDestroy")};
constexpr GuestFn<u32(u32)> kPipelineOpenForEdit{SymbolAddress("game::PipelineOpenForEdit")};
// (pipeline, first-index out, the definition, NULL)
constexpr GuestFn<u32(u32, u32, u32, u32)> kPipelineAddNodes{
    SymbolAddress("game::PipelineAddNodes")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kPipelineFindNode{
    SymbolAddress("game::PipelineFindNode")};
constexpr GuestFn<u32(u32)> kPipelineBuild{SymbolAddress("game::PipelineBuild")};
constexpr GuestFn<u32()> kPartRenderNodeDefinition{SymbolAddress("game::PartRenderNodeDefinition")};
constexpr GuestFn<u32()> kSectorRenderNodeDefinition{
    SymbolAddress("game::SectorRenderNodeDefinition")};
constexpr GuestFn<u32(u32)> kRenderNodeGetInstanceCallback{
    SymbolAddress("game::RenderNodeGetInstanceCallback")};
constexpr GuestFn<u32(u32, u32)> kRenderNodeSetInstanceCallback{
    SymbolAddress("game::RenderNodeSetInstanceCallback")};
constexpr GuestFn<u32(u32, u32)> kRenderNodeSetRenderCallback{
    SymbolAddress("game::RenderNodeSetRenderCallback")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kMeshLightingBegin{
    SymbolAddress("game::LightingSetupForObject")};
constexpr GuestFn<u32(u32, u32)> kMaterialSetLightingColours{
    SymbolAddress("game::MaterialApplyColours")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kLightingTakeChangedFlag{
    SymbolAddress("game::LightingTakeChangedFlag")};
constexpr GuestFn<u32(u32, u32, u32)> kMeshSplitDraw{SymbolAddress("game::MeshDraw")};
constexpr GuestFn<u32(u32)> kFrameGetWorldMatrix{SymbolAddress("game::FrameGetWorldMatrix")};

template <class Signature>
consteval GuestFn<Signature, Convention::kStdcall> Library(std::string_view name) {
  return {SymbolAddress(name)};
}
constexpr auto kCreatePixelShader = Library<u32(u32, u32)>("game::SdkDeviceCreatePixelShader");
constexpr auto kCreateVertexShader =
    Library<u32(u32, u32, u32, u32)>("game::SdkDeviceCreateVertexShader");
constexpr auto kDeletePixelShader = Library<u32(u32)>("game::SdkDeviceDeletePixelShader");
constexpr auto kDeleteVertexShader = Library<u32(u32)>("game::SdkDeviceDeleteVertexShader");
constexpr auto kSetStreamSource = Library<u32(u32, u32, u32)>("game::SdkDeviceSetStreamSource");
constexpr auto kVertexBufferLock = Library<u32(u32, u32)>("game::SdkVertexBufferLock");

constexpr u32 kFrameOfObject = 4;
constexpr u32 kProgramKind = 0;

// A one-node pipeline of the definition, owned by the effects; NULL when a step fails.
u32 CreateOneNodePipeline(Env& g, u32 definition) {
  const u32 pipeline = g.Call(kPipelineCreate);
  if (pipeline == 0) return 0;
  g.Store<u32>(pipeline + kPipelineOwnerWord, kEffectsPipelineOwner);
  if (g.Call(kPipelineOpenForEdit, pipeline) == 0 ||
      g.Call(kPipelineAddNodes, pipeline, 0, definition, 0) == 0) {
    g.Call(kPipelineDestroy, pipeline);
    return 0;
  }
  return g.Call(kPipelineBuild, pipeline);
}

// Hooks the node of the pipeline: its instance callback saved and replaced, its render
// callback ours. A pipeline that could not be made has no node to hook.
void HookNode(Env& g, u32 pipeline, u32 definition, u32 chained_word, u32 instance) {
  if (pipeline == 0) return;
  const u32 node = g.Call(kPipelineFindNode, pipeline, g.Load<u32>(definition), 0, 0);
  if (node == 0) return;
  g.Store<u32>(chained_word, g.Call(kRenderNodeGetInstanceCallback, node));
  g.Call(kRenderNodeSetInstanceCallback, node, instance);
  g.Call(kRenderNodeSetRenderCallback, node, SymbolAddress("game::MaterialEffectsRender"));
}

void DestroyPipeline(Env& g, u32 word) {
  const u32 pipeline = g.Load<u32>(word);
  if (pipeline == 0) return;
  g.Call(kPipelineDestroy, pipeline);
  g.Store<u32>(word, 0);
}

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

u32 DrawSplit(Env& g, u32 mesh, u32 split) {
  const MeshSplit s = g[Guest<MeshSplit>{split}];
  return g.Call(kDeviceDrawIndexedVertices, u32{g[Guest<DeviceMeshHeader>{mesh}].primitive_type()},
                u32{s.index_count()}, u32{s.indices()});
}

u32 MaterialEffectsCreatePartPipeline(Env& g) {
  return CreateOneNodePipeline(g, g.Call(kPartRenderNodeDefinition));
}

u32 MaterialEffectsCreateSectorPipeline(Env& g) {
  return CreateOneNodePipeline(g, g.Call(kSectorRenderNodeDefinition));
}

u32 MaterialEffectsRenderSetUp(Env& g) {
  const u32 part = MaterialEffectsCreatePartPipeline(g);
  g.Store<u32>(kEffectsPartPipeline, part);
  HookNode(g, part, g.Call(kPartRenderNodeDefinition), kEffectsPartChained,
           SymbolAddress("game::MaterialEffectsPartInstance"));
  const u32 sector = MaterialEffectsCreateSectorPipeline(g);
  g.Store<u32>(kEffectsSectorPipeline, sector);
  HookNode(g, sector, g.Call(kSectorRenderNodeDefinition), kEffectsSectorChained,
           SymbolAddress("game::MaterialEffectsSectorInstance"));
  g.Call(kCreatePixelShader, kEffectPixelShader1, kEffectsPixelShader1);
  g.Call(kCreatePixelShader, kEffectPixelShader2, kEffectsPixelShader2);
  g.Call(kCreateVertexShader, kEffectVertexDeclarationA, 0, kEffectsVertexShaderA, 0);
  g.Call(kCreateVertexShader, kEffectVertexDeclarationB, 0, kEffectsVertexShaderB, 0);
  return 1;
}

u32 MaterialEffectsRenderShutDown(Env& g) {
  g.Call(kDeleteVertexShader, g.Load<u32>(kEffectsVertexShaderB));
  g.Call(kDeleteVertexShader, g.Load<u32>(kEffectsVertexShaderA));
  g.Call(kDeletePixelShader, g.Load<u32>(kEffectsPixelShader1));
  g.Call(kDeletePixelShader, g.Load<u32>(kEffectsPixelShader2));
  DestroyPipeline(g, kEffectsPartPipeline);
  DestroyPipeline(g, kEffectsSectorPipeline);
  return 1;
}

u32 MaterialEffectsChainInstance(Env& g, u32 a, u32 mesh, u32 c, u32 chained) {
  if (g.Call(GuestFn<u32(u32, u32, u32)>{chained}, a, mesh, c) == 0) return 0;
  const DeviceMeshHeader m = g[Guest<DeviceMeshHeader>{mesh}];
  for (u32 split = m.first_split(); split < m.end_split(); split += MeshSplit::kSize) {
    const u32 block = MaterialEffectBlockOf(g, g[Guest<MeshSplit>{split}].material());
    if (block == 0) continue;
    const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
    if (b.kind() == kKindBump || b.kind() == kKindBumpEnv) {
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
  return SymbolAddress("game::MaterialEffectsPartInstance");
}

u32 MaterialEffectsPartPipelineGet(Env& g) {
  return g.Load<u32>(kEffectsPartPipeline);
}

u32 MaterialEffectsPipelineFor(Env& g, u32 kind) {
  if (kind == kObjectKindPart) return g.Load<u32>(kEffectsPartPipeline);
  if (kind == kObjectKindSector) return g.Load<u32>(kEffectsSectorPipeline);
  return 0;
}

u32 MaterialEffectsRender(Env& g, u32 mesh, u32 object, u32 kind, u32 flags) {
  StackLocal world(g, Matrix::kSize);
  if ((kind & 0xFF) == kObjectKindPart) {
    const u32 matrix = g.Call(kFrameGetWorldMatrix, g.Load<u32>(object + kFrameOfObject));
    for (u32 i = 0; i < Matrix::kSize; i += 4) {
      g.Store<u32>(world.Address() + i, g.Load<u32>(matrix + i));
    }
  } else {
    Identity(g, world.Address());
  }
  g.Call(kMeshLightingBegin, mesh, object, kind, flags);
  const DeviceMeshHeader m = g[Guest<DeviceMeshHeader>{mesh}];
  g.Call(kSetStreamSource, 0u, u32{m.vertex_buffer()}, u32{m.stride()});
  for (u32 split = m.first_split(); split < m.end_split(); split += MeshSplit::kSize) {
    g.Call(kMaterialSetLightingColours, split, flags);
    g.Call(kMeshLightingBegin, mesh, object, kind, flags);
    const u32 material = g[Guest<MeshSplit>{split}].material();
    const u32 set = MaterialSlotGet(g, material, kEffectsStageSlot);
    if (DrawsWithStageSet(g, set)) {
      StageSetApply(g, 0, {set}, object, split);
      DrawSplit(g, mesh, split);
      StageSetEnd(g, 0, {set});
      continue;
    }
    const u32 block = MaterialEffectBlockOf(g, material);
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
        g.Call(kMeshSplitDraw, mesh, split, flags);
        break;
    }
  }
  world.Release();
  return g.Call(kLightingTakeChangedFlag, mesh, object, kind, flags);
}

s32 FloatToIntTruncated(f32 value) {
  return cpu::TruncateToInt<s32>(value);
}

u32 VertexBufferLockAt(Env& g, u32 buffer, u32 flags, u32 offset, u32 /*size*/, u32 out) {
  g.Store<u32>(out, g.Call(kVertexBufferLock, buffer, flags) + offset);
  return 0;
}

u32 VertexBufferLockAtAddress(Env& g, u32 buffer, u32 flags, u32 offset, u32 /*size*/, u32 out) {
  const u32 address = g.Call(kVertexBufferLock, buffer, flags) + offset;
  g.Store<u32>(out, address);
  return address;
}

namespace {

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
