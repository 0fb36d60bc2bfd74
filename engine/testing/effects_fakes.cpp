/*
 * Stands in for the engine and device routines that effect rendering calls, so a test can follow
 * the calls as lines of text. Install binds the free functions below to the routines' addresses,
 * each receiving the EffectsFakes object ahead of the guest's arguments. Most write a line, and
 * many answer from fields the test sets, such as the refusals. The pipeline fakes keep their state
 * in one small guest record, and the matrix fakes do real arithmetic so that values passed on can
 * be checked.
 */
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

std::string Number(uint32_t value) {
  return std::to_string(value);
}

void MeshLightingBegin(EffectsFakes& f, u32 /*mesh*/, u32 /*object*/, u32 kind, u32 flags) {
  f.line("lighting begin " + Number(kind) + " " + EffectsFakes::Hex(flags));
}

void MaterialSetLightingColours(EffectsFakes& f, u32 /*split*/) {
  f.line("lighting colours");
}

u32 LightingTakeChangedFlag(EffectsFakes& f) {
  f.line("lighting end");
  return f.lighting_end;
}

void MeshSplitDraw(EffectsFakes& f, Env& g, u32 mesh, u32 split, u32 flags) {
  // The split is logged by its index, not its address, so the line does not depend on where the
  // mesh lies: a split two records after the first logs 2.
  const u32 first = g[Guest<game::DeviceMeshHeader>{mesh}].first_split();
  f.line("split draw " + Number((split - first) / game::MeshSplit::kSize) + " " +
         EffectsFakes::Hex(flags));
}

u32 FrameGetWorldMatrix(EffectsFakes&, u32 frame) {
  // The matrix is taken to lie inside the frame, 16 bytes in. The caller gets its address, so
  // whatever the test stored there is what it reads.
  return frame + 16;
}

u32 PartRenderNodeDefinition(EffectsFakes& f) {
  return f.part_definition;
}

u32 SectorRenderNodeDefinition(EffectsFakes& f) {
  return f.sector_definition;
}

u32 RenderNodeGetInstanceCallback(EffectsFakes&, Env& g, u32 node) {
  // A node is two words here: the instance callback, then the render callback at offset 4. The two
  // setters below write the same words.
  return g.Load<u32>(node);
}

u32 RenderNodeSetInstanceCallback(EffectsFakes& f, Env& g, u32 node, u32 callback) {
  g.Store<u32>(node, callback);
  f.line("instance callback " + EffectsFakes::Hex(callback));
  return node;
}

u32 RenderNodeSetRenderCallback(EffectsFakes& f, Env& g, u32 node, u32 callback) {
  g.Store<u32>(node + 4, callback);
  f.line("render callback " + EffectsFakes::Hex(callback));
  return node;
}

std::string DefinitionName(EffectsFakes& f, u32 definition) {
  // Gives the two known definitions readable names in the log; the part is tested first, so it
  // wins if both fields hold the same value.
  return definition == f.part_definition     ? "part"
         : definition == f.sector_definition ? "sector"
                                             : EffectsFakes::Hex(definition);
}

u32 PipelineCreate(EffectsFakes& f, Env& g) {
  const u32 pipeline = f.allocate(64);
  // Cleared because the other pipeline fakes read words of this record. Offset 16 holds the
  // definition, 32 and 36 the node's two callbacks, and 44 the word logged as the owner.
  for (u32 i = 0; i < 64; i += 4) g.Store<u32>(pipeline + i, 0);
  f.line("pipeline create");
  return pipeline;
}

u32 PipelineOpenForEdit(EffectsFakes& f, Env& g, u32 pipeline) {
  // The owner is read at this moment, so it appears in the log only if the caller stored it before
  // opening. A refused open is logged as well.
  f.line("pipeline open, owner " + EffectsFakes::Hex(g.Load<u32>(pipeline + 44)));
  return f.refuse_pipeline_open ? 0 : pipeline;
}

u32 PipelineAddNodes(EffectsFakes& f, Env& g, u32 pipeline, u32 first_out, u32 definition,
                     u32 end) {
  // The last argument is logged so that a test can see the zero that ends the list. The record has
  // room for one definition, and another add replaces it.
  f.line("pipeline add " + Number(first_out) + " " + DefinitionName(f, definition) + " " +
         Number(end));
  // The node the pipeline holds: its definition, then the two callback words.
  g.Store<u32>(pipeline + 16, definition);
  return pipeline;
}

u32 PipelineBuild(EffectsFakes& f, u32 pipeline) {
  f.line("pipeline build");
  return pipeline;
}

u32 PipelineFindNode(EffectsFakes& f, Env& g, u32 pipeline, u32 name, u32, u32) {
  const u32 definition = g.Load<u32>(pipeline + 16);
  // Logs 1 when the name is the very pointer in the definition's first word; the text is not
  // compared. The node is returned either way. The nodes must have been added first, since the
  // definition comes from the record.
  f.line("pipeline find " + Number(g.Load<u32>(definition) == name ? 1 : 0));
  return pipeline + 32;
}

u32 PipelineDestroy(EffectsFakes& f, u32 /*pipeline*/) {
  f.line("pipeline destroy");
  return 1;
}

u32 CreatePixelShader(EffectsFakes& f, Env& g, u32 definition, u32 out) {
  // Pixel and vertex shaders share one counter but have different bases, so handles show both kind
  // and order of creation. Starting from 0, a pixel shader and then a vertex shader get 0x9001 and
  // 0x5002.
  g.Store<u32>(out, 0x9000 + ++f.shaders_made);
  f.line("create pixel shader " + EffectsFakes::Hex(definition) + " -> " +
         EffectsFakes::Hex(g.Load<u32>(out)));
  // Zero is Direct3D's success code, and the handle goes back through the out pointer.
  return 0;
}

u32 CreateVertexShader(EffectsFakes& f, Env& g, u32 declaration, u32 function, u32 out, u32 usage) {
  g.Store<u32>(out, 0x5000 + ++f.shaders_made);
  f.line("create vertex shader " + EffectsFakes::Hex(declaration) + " " + Number(function) + " " +
         Number(usage) + " -> " + EffectsFakes::Hex(g.Load<u32>(out)));
  return 0;
}

u32 DeletePixelShader(EffectsFakes& f, u32 handle) {
  f.line("delete pixel shader " + EffectsFakes::Hex(handle));
  return 0;
}

u32 DeleteVertexShader(EffectsFakes& f, u32 handle) {
  f.line("delete vertex shader " + EffectsFakes::Hex(handle));
  return 0;
}

u32 SetPixelShaderConstant(EffectsFakes& f, Env& g, u32 first, u32 data, u32 count) {
  // The count is in registers of four floats, so a count of 2 logs eight values.
  f.line("pixel shader constant " + Number(first) + ":" + EffectsFakes::Floats(g, data, 4 * count));
  return 0;
}

u32 SetStreamSource(EffectsFakes& f, u32 stream, u32 buffer, u32 stride) {
  f.line("stream " + Number(stream) + " " + EffectsFakes::Hex(buffer) + " " + Number(stride));
  return 0;
}

// A console vertex buffer of the tests holds its data's address in its first word.
u32 VertexBufferLock(EffectsFakes& f, Env& g, u32 buffer, u32 flags) {
  f.line("lock " + EffectsFakes::Hex(flags));
  // Returns the data's address directly, or 0 when the test refuses the lock; the attempt has been
  // logged by then.
  return f.refuse_lock ? 0 : g.Load<u32>(buffer);
}

u32 DynamicVertexBufferAcquire(EffectsFakes& f, u32 size) {
  f.line("acquire " + Number(size));
  // The size is logged even when refused, so a test can tell a failed request from one never made.
  return f.refuse_acquire ? 0 : f.dynamic_buffer;
}

u32 DynamicVertexBufferCurrent(EffectsFakes&) {
  // A fixed mark, not a usable address. Given to SetStreamSource, it shows in the log as 0xDB.
  return 0xDB;
}

float At(Env& g, u32 matrix, u32 row, u32 column) {
  // Rows are 16 bytes apart and columns 4, so row 3, column 1 is at byte 52.
  return g.Load<f32>(matrix + 16 * row + 4 * column);
}

u32 MatrixMultiply4x4(EffectsFakes& f, Env& g, u32 out, u32 first, u32 second) {
  // The product is gathered here and stored only when complete, so out may be the same matrix as
  // either operand.
  float r[16];
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (u32 k = 0; k < 4; ++k) sum += At(g, first, i, k) * At(g, second, k, j);
      r[4 * i + j] = sum;
    }
  }
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, r[i]);
  f.line("matrix product");
  return out;
}

u32 MatrixCreate(EffectsFakes& f, Env& g) {
  // A refusal returns 0 and writes no line.
  if (f.refuse_matrix) return 0;
  const u32 matrix = f.allocate(64);
  // The new matrix is all zeros, not identity. The 3x3 fakes below leave the remaining words
  // alone, so those stay 0 until someone else writes them.
  for (u32 i = 0; i < 64; i += 4) g.Store<u32>(matrix + i, 0);
  return matrix;
}

u32 MatrixDestroy(EffectsFakes& f, u32 /*matrix*/) {
  // The memory is left untouched, so its contents can still be read afterwards.
  f.line("matrix destroy");
  return 1;
}

// Writes the transpose of the upper 3x3 part, which equals the inverse for a pure rotation only: a
// scale of 2 stays 2. The fourth row and column of out are not written. Elements are stored while
// others are still to be read, so out must not be the input matrix.
u32 MatrixInvert(EffectsFakes&, Env& g, u32 out, u32 in) {
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) g.Store<f32>(out + 16 * i + 4 * j, At(g, in, j, i));
  }
  return out;
}

u32 MatrixMultiply(EffectsFakes&, Env& g, u32 out, u32 first, u32 second) {
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (u32 k = 0; k < 3; ++k) sum += At(g, first, i, k) * At(g, second, k, j);
      // Stored straight into out, unlike the 4x4 product, so out must be apart from both operands.
      // Only the 3x3 part is written; the translation row keeps its old values.
      g.Store<f32>(out + 16 * i + 4 * j, sum);
    }
  }
  return out;
}

s32 RegisterPart(EffectsFakes& f, s32 size, u32 id, u32, u32, u32) {
  f.line("part plugin " + Number(static_cast<u32>(size)) + " " + EffectsFakes::Hex(id));
  // The test chooses this offset, while the sector version below gives a fixed one.
  return f.part_offset;
}

s32 PartStreamFns(EffectsFakes& f, u32 id, u32, u32, u32) {
  f.line("part stream functions " + EffectsFakes::Hex(id));
  // The same answer whatever part_offset is, so the plugin's offset has to come from the
  // registration.
  return 0x40;
}

s32 RegisterSector(EffectsFakes& f, s32 size, u32 id, u32, u32, u32) {
  f.line("sector plugin " + Number(static_cast<u32>(size)) + " " + EffectsFakes::Hex(id));
  return 0x50;
}

s32 SectorStreamFns(EffectsFakes& f, u32 id, u32, u32, u32) {
  f.line("sector stream functions " + EffectsFakes::Hex(id));
  return 0x50;
}

u32 MakeBumped(EffectsFakes& f, u32 material_texture, u32 bump_texture) {
  f.line("make bumped");
  // The test supplies the result through a callable; with none set the answer is 0, after the line
  // is logged.
  return f.make_bumped ? f.make_bumped(material_texture, bump_texture) : 0;
}

u32 TexDictGetCurrent(EffectsFakes& f) {
  return f.dictionary;
}

u32 TexDictAddTexture(EffectsFakes& f, u32 /*dictionary*/, u32 /*texture*/) {
  f.line("dictionary add");
  return 1;
}

}  // namespace

std::string EffectsFakes::Hex(uint32_t value) {
  // Large enough for the longest result, 0xFFFFFFFF, and its ending zero.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string EffectsFakes::Floats(Env& g, uint32_t at, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    char text[32];
    // Nine significant digits tell any two different floats apart, so 0.1f prints as 0.100000001
    // and 1 as plain 1. Each number has a space before it, and a count of 0 gives an empty string.
    std::snprintf(text, sizeof text, " %.9g", static_cast<double>(g.Load<f32>(at + 4 * i)));
    out += text;
  }
  return out;
}

// Every binding keeps a pointer to this object, so it must stay alive and in place for as long as
// the fakes can be called.
void EffectsFakes::Install() {
  fakes_.BoundAt(sym::game::LightingSetupForObject.address, this, &MeshLightingBegin);
  fakes_.BoundAt(sym::game::MaterialApplyColours.address, this, &MaterialSetLightingColours);
  fakes_.BoundAt(sym::game::LightingTakeChangedFlag.address, this, &LightingTakeChangedFlag);
  fakes_.BoundAt(sym::game::MeshDraw.address, this, &MeshSplitDraw);
  fakes_.BoundAt(sym::game::FrameGetWorldMatrix.address, this, &FrameGetWorldMatrix);
  fakes_.BoundAt(sym::game::PartRenderNodeDefinition.address, this, &PartRenderNodeDefinition);
  fakes_.BoundAt(sym::game::SectorRenderNodeDefinition.address, this, &SectorRenderNodeDefinition);
  fakes_.BoundAt(sym::game::RenderNodeGetInstanceCallback.address, this,
                 &RenderNodeGetInstanceCallback);
  fakes_.BoundAt(sym::game::RenderNodeSetInstanceCallback.address, this,
                 &RenderNodeSetInstanceCallback);
  fakes_.BoundAt(sym::game::RenderNodeSetRenderCallback.address, this,
                 &RenderNodeSetRenderCallback);
  fakes_.BoundAt(sym::game::PipelineCreate.address, this, &PipelineCreate);
  fakes_.BoundAt(sym::game::PipelineOpenForEdit.address, this, &PipelineOpenForEdit);
  fakes_.BoundAt(sym::game::PipelineAddNodes.address, this, &PipelineAddNodes);
  fakes_.BoundAt(sym::game::PipelineBuild.address, this, &PipelineBuild);
  fakes_.BoundAt(sym::game::PipelineFindNode.address, this, &PipelineFindNode);
  fakes_.BoundAt(sym::game::PipelineDestroy.address, this, &PipelineDestroy);
  // Under stdcall the called function removes its own arguments from the stack. The device
  // routines are bound that way so the stack pointer is where their callers expect it on return.
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceCreatePixelShader.address, this,
                                       &CreatePixelShader);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceCreateVertexShader.address, this,
                                       &CreateVertexShader);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceDeletePixelShader.address, this,
                                       &DeletePixelShader);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceDeleteVertexShader.address, this,
                                       &DeleteVertexShader);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceSetPixelShaderConstant.address, this,
                                       &SetPixelShaderConstant);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkDeviceSetStreamSource.address, this,
                                       &SetStreamSource);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkVertexBufferLock.address, this,
                                       &VertexBufferLock);
  fakes_.BoundAt<Convention::kStdcall>(sym::game::SdkMatrixMultiply4x4.address, this,
                                       &MatrixMultiply4x4);
  fakes_.BoundAt(sym::game::DynamicVertexBufferAcquire.address, this, &DynamicVertexBufferAcquire);
  fakes_.BoundAt(sym::game::DynamicVertexBufferCurrent.address, this, &DynamicVertexBufferCurrent);
  fakes_.BoundAt(sym::game::MatrixCreate.address, this, &MatrixCreate);
  fakes_.BoundAt(sym::game::MatrixDestroy.address, this, &MatrixDestroy);
  fakes_.BoundAt(sym::game::MatrixInvert.address, this, &MatrixInvert);
  fakes_.BoundAt(sym::game::MatrixMultiply.address, this, &MatrixMultiply);
  fakes_.BoundAt(sym::game::ModelPartRegisterPlugin.address, this, &RegisterPart);
  fakes_.BoundAt(sym::game::ModelPartSetPluginStreamFns.address, this, &PartStreamFns);
  fakes_.BoundAt(sym::game::WorldSectorRegisterPlugin.address, this, &RegisterSector);
  fakes_.BoundAt(sym::game::WorldSectorSetPluginStreamFns.address, this, &SectorStreamFns);
  fakes_.BoundAt(sym::game::MaterialEffectMakeBumpedTexture.address, this, &MakeBumped);
  fakes_.BoundAt(sym::game::TexDictGetCurrent.address, this, &TexDictGetCurrent);
  fakes_.BoundAt(sym::game::TexDictAddTexture.address, this, &TexDictAddTexture);
}

}  // namespace qv::testing
