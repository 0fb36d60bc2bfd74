#include "engine/testing/effects_fakes.h"

#include <cstdio>
#include <cstdlib>

#include "engine/utilities/effects_render.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::testing {
namespace {

EffectsFakes* current = nullptr;

EffectsFakes& Fakes() {
  if (current == nullptr) std::abort();
  return *current;
}

void Line(const std::string& text) {
  Fakes().line(text);
}

std::string Number(uint32_t value) {
  return std::to_string(value);
}

u32 MeshLightingBegin(u32 /*mesh*/, u32 /*object*/, u32 kind, u32 flags) {
  Line("lighting begin " + Number(kind) + " " + EffectsFakes::Hex(flags));
  return 1;
}

u32 MaterialSetLightingColours(u32 /*split*/) {
  Line("lighting colours");
  return 1;
}

u32 LightingTakeChangedFlag() {
  Line("lighting end");
  return Fakes().lighting_end;
}

u32 MeshSplitDraw(Env& g, u32 mesh, u32 split, u32 flags) {
  const u32 first = g[Guest<game::DeviceMeshHeader>{mesh}].first_split();
  Line("split draw " + Number((split - first) / game::MeshSplit::kSize) + " " +
       EffectsFakes::Hex(flags));
  return 1;
}

u32 FrameGetWorldMatrix(u32 frame) {
  return frame + 16;
}

u32 PartRenderNodeDefinition() {
  return Fakes().part_definition;
}

u32 SectorRenderNodeDefinition() {
  return Fakes().sector_definition;
}

u32 RenderNodeGetInstanceCallback(Env& g, u32 node) {
  return g.Load<u32>(node);
}

u32 RenderNodeSetInstanceCallback(Env& g, u32 node, u32 callback) {
  g.Store<u32>(node, callback);
  Line("instance callback " + EffectsFakes::Hex(callback));
  return node;
}

u32 RenderNodeSetRenderCallback(Env& g, u32 node, u32 callback) {
  g.Store<u32>(node + 4, callback);
  Line("render callback " + EffectsFakes::Hex(callback));
  return node;
}

std::string DefinitionName(u32 definition) {
  return definition == Fakes().part_definition     ? "part"
         : definition == Fakes().sector_definition ? "sector"
                                                   : EffectsFakes::Hex(definition);
}

u32 PipelineCreate(Env& g) {
  const u32 pipeline = Fakes().allocate(64);
  for (u32 i = 0; i < 64; i += 4) g.Store<u32>(pipeline + i, 0);
  Line("pipeline create");
  return pipeline;
}

u32 PipelineOpenForEdit(Env& g, u32 pipeline) {
  Line("pipeline open, owner " + EffectsFakes::Hex(g.Load<u32>(pipeline + 44)));
  return Fakes().refuse_pipeline_open ? 0 : pipeline;
}

u32 PipelineAddNodes(Env& g, u32 pipeline, u32 first_out, u32 definition, u32 end) {
  Line("pipeline add " + Number(first_out) + " " + DefinitionName(definition) + " " + Number(end));
  // The node the pipeline holds: its definition, then the two callback words.
  g.Store<u32>(pipeline + 16, definition);
  return pipeline;
}

u32 PipelineBuild(u32 pipeline) {
  Line("pipeline build");
  return pipeline;
}

u32 PipelineFindNode(Env& g, u32 pipeline, u32 name, u32, u32) {
  const u32 definition = g.Load<u32>(pipeline + 16);
  Line("pipeline find " + Number(g.Load<u32>(definition) == name ? 1 : 0));
  return pipeline + 32;
}

u32 PipelineDestroy(u32 /*pipeline*/) {
  Line("pipeline destroy");
  return 1;
}

u32 CreatePixelShader(Env& g, u32 definition, u32 out) {
  g.Store<u32>(out, 0x9000 + ++Fakes().shaders_made);
  Line("create pixel shader " + EffectsFakes::Hex(definition) + " -> " +
       EffectsFakes::Hex(g.Load<u32>(out)));
  return 0;
}

u32 CreateVertexShader(Env& g, u32 declaration, u32 function, u32 out, u32 usage) {
  g.Store<u32>(out, 0x5000 + ++Fakes().shaders_made);
  Line("create vertex shader " + EffectsFakes::Hex(declaration) + " " + Number(function) + " " +
       Number(usage) + " -> " + EffectsFakes::Hex(g.Load<u32>(out)));
  return 0;
}

u32 DeletePixelShader(u32 handle) {
  Line("delete pixel shader " + EffectsFakes::Hex(handle));
  return 0;
}

u32 DeleteVertexShader(u32 handle) {
  Line("delete vertex shader " + EffectsFakes::Hex(handle));
  return 0;
}

u32 SetPixelShaderConstant(Env& g, u32 first, u32 data, u32 count) {
  Line("pixel shader constant " + Number(first) + ":" + EffectsFakes::Floats(g, data, 4 * count));
  return 0;
}

u32 SetStreamSource(u32 stream, u32 buffer, u32 stride) {
  Line("stream " + Number(stream) + " " + EffectsFakes::Hex(buffer) + " " + Number(stride));
  return 0;
}

// A console vertex buffer of the tests holds its data's address in its first word.
u32 VertexBufferLock(Env& g, u32 buffer, u32 flags) {
  Line("lock " + EffectsFakes::Hex(flags));
  return Fakes().refuse_lock ? 0 : g.Load<u32>(buffer);
}

u32 DynamicVertexBufferAcquire(u32 size) {
  Line("acquire " + Number(size));
  return Fakes().refuse_acquire ? 0 : Fakes().dynamic_buffer;
}

u32 DynamicVertexBufferCurrent() {
  return 0xDB;
}

float At(Env& g, u32 matrix, u32 row, u32 column) {
  return g.Load<f32>(matrix + 16 * row + 4 * column);
}

u32 MatrixMultiply4x4(Env& g, u32 out, u32 first, u32 second) {
  float r[16];
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (u32 k = 0; k < 4; ++k) sum += At(g, first, i, k) * At(g, second, k, j);
      r[4 * i + j] = sum;
    }
  }
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, r[i]);
  Line("matrix product");
  return out;
}

u32 MatrixCreate(Env& g) {
  if (Fakes().refuse_matrix) return 0;
  const u32 matrix = Fakes().allocate(64);
  for (u32 i = 0; i < 64; i += 4) g.Store<u32>(matrix + i, 0);
  return matrix;
}

u32 MatrixDestroy(u32 /*matrix*/) {
  Line("matrix destroy");
  return 1;
}

u32 MatrixInvert(Env& g, u32 out, u32 in) {
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) g.Store<f32>(out + 16 * i + 4 * j, At(g, in, j, i));
  }
  return out;
}

u32 MatrixMultiply(Env& g, u32 out, u32 first, u32 second) {
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (u32 k = 0; k < 3; ++k) sum += At(g, first, i, k) * At(g, second, k, j);
      g.Store<f32>(out + 16 * i + 4 * j, sum);
    }
  }
  return out;
}

s32 RegisterPart(s32 size, u32 id, u32, u32, u32) {
  Line("part plugin " + Number(static_cast<u32>(size)) + " " + EffectsFakes::Hex(id));
  return Fakes().part_offset;
}

s32 PartStreamFns(u32 id, u32, u32, u32) {
  Line("part stream functions " + EffectsFakes::Hex(id));
  return 0x40;
}

s32 RegisterSector(s32 size, u32 id, u32, u32, u32) {
  Line("sector plugin " + Number(static_cast<u32>(size)) + " " + EffectsFakes::Hex(id));
  return 0x50;
}

s32 SectorStreamFns(u32 id, u32, u32, u32) {
  Line("sector stream functions " + EffectsFakes::Hex(id));
  return 0x50;
}

u32 MakeBumped(u32 material_texture, u32 bump_texture) {
  Line("make bumped");
  return Fakes().make_bumped ? Fakes().make_bumped(material_texture, bump_texture) : 0;
}

u32 TexDictGetCurrent() {
  return Fakes().dictionary;
}

u32 TexDictAddTexture(u32 /*dictionary*/, u32 /*texture*/) {
  Line("dictionary add");
  return 1;
}

}  // namespace

std::string EffectsFakes::Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string EffectsFakes::Floats(Env& g, uint32_t at, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, " %.9g", static_cast<double>(g.Load<f32>(at + 4 * i)));
    out += text;
  }
  return out;
}

EffectsFakes::~EffectsFakes() {
  if (current == this) current = nullptr;
}

void EffectsFakes::Install(const std::function<void(uint32_t, HostFunction)>& over) {
  current = this;
  over(sym::game::LightingSetupForObject.address, Cdecl<MeshLightingBegin>);
  over(sym::game::MaterialApplyColours.address, Cdecl<MaterialSetLightingColours>);
  over(sym::game::LightingTakeChangedFlag.address, Cdecl<LightingTakeChangedFlag>);
  over(sym::game::MeshDraw.address, Cdecl<MeshSplitDraw>);
  over(sym::game::FrameGetWorldMatrix.address, Cdecl<FrameGetWorldMatrix>);
  over(sym::game::PartRenderNodeDefinition.address, Cdecl<PartRenderNodeDefinition>);
  over(sym::game::SectorRenderNodeDefinition.address, Cdecl<SectorRenderNodeDefinition>);
  over(sym::game::RenderNodeGetInstanceCallback.address, Cdecl<RenderNodeGetInstanceCallback>);
  over(sym::game::RenderNodeSetInstanceCallback.address, Cdecl<RenderNodeSetInstanceCallback>);
  over(sym::game::RenderNodeSetRenderCallback.address, Cdecl<RenderNodeSetRenderCallback>);
  over(sym::game::PipelineCreate.address, Cdecl<PipelineCreate>);
  over(sym::game::PipelineOpenForEdit.address, Cdecl<PipelineOpenForEdit>);
  over(sym::game::PipelineAddNodes.address, Cdecl<PipelineAddNodes>);
  over(sym::game::PipelineBuild.address, Cdecl<PipelineBuild>);
  over(sym::game::PipelineFindNode.address, Cdecl<PipelineFindNode>);
  over(sym::game::PipelineDestroy.address, Cdecl<PipelineDestroy>);
  over(sym::game::SdkDeviceCreatePixelShader.address, Stdcall<CreatePixelShader>);
  over(sym::game::SdkDeviceCreateVertexShader.address, Stdcall<CreateVertexShader>);
  over(sym::game::SdkDeviceDeletePixelShader.address, Stdcall<DeletePixelShader>);
  over(sym::game::SdkDeviceDeleteVertexShader.address, Stdcall<DeleteVertexShader>);
  over(sym::game::SdkDeviceSetPixelShaderConstant.address, Stdcall<SetPixelShaderConstant>);
  over(sym::game::SdkDeviceSetStreamSource.address, Stdcall<SetStreamSource>);
  over(sym::game::SdkVertexBufferLock.address, Stdcall<VertexBufferLock>);
  over(sym::game::SdkMatrixMultiply4x4.address, Stdcall<MatrixMultiply4x4>);
  over(sym::game::DynamicVertexBufferAcquire.address, Cdecl<DynamicVertexBufferAcquire>);
  over(sym::game::DynamicVertexBufferCurrent.address, Cdecl<DynamicVertexBufferCurrent>);
  over(sym::game::MatrixCreate.address, Cdecl<MatrixCreate>);
  over(sym::game::MatrixDestroy.address, Cdecl<MatrixDestroy>);
  over(sym::game::MatrixInvert.address, Cdecl<MatrixInvert>);
  over(sym::game::MatrixMultiply.address, Cdecl<MatrixMultiply>);
  over(sym::game::ModelPartRegisterPlugin.address, Cdecl<RegisterPart>);
  over(sym::game::ModelPartSetPluginStreamFns.address, Cdecl<PartStreamFns>);
  over(sym::game::WorldSectorRegisterPlugin.address, Cdecl<RegisterSector>);
  over(sym::game::WorldSectorSetPluginStreamFns.address, Cdecl<SectorStreamFns>);
  over(sym::game::MaterialEffectMakeBumpedTexture.address, Cdecl<MakeBumped>);
  over(sym::game::TexDictGetCurrent.address, Cdecl<TexDictGetCurrent>);
  over(sym::game::TexDictAddTexture.address, Cdecl<TexDictAddTexture>);
}

}  // namespace qv::testing
