/*
 * Creates a pipeline around one render node and draws the entries given to its callback. The
 * callback walks an entry's mesh records and hands each to the two-stage draw, which sets shaders,
 * texture matrices and stage states around a single indexed draw. These functions reach one
 * another through g.Call and their symbols, not as direct C++ calls. The two stage-state accessors
 * share a table in guest memory, and the draw depends on it to save two states of stage 0 before
 * overwriting them.
 */
#include "game/objects/part_pipeline.h"

#include "engine/core/image_data.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/mesh_instances.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/objects/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// These bounds split the setter's range: states 0 to 11 mark one bit per stage, 12 to 21 take
// their mark from a table, and 22 to 30 go to device library calls.
constexpr u32 kFirstMaskedState = 12;
constexpr u32 kFirstHandedState = 22;
constexpr u32 kLastState = 30;

constexpr u32 kDrawTexture0 = 0x4;
constexpr u32 kDrawStage1Coordinates = 0x80;
constexpr u32 kAlphaOpaque = 255;
constexpr u32 kRsAlphaBlend = 12;
constexpr u32 kStateColourOp = 12;
constexpr u32 kStateAlphaOp = 16;
constexpr u32 kStateTransformFlags = 21;
constexpr u32 kStateTexCoordIndex = 28;
constexpr u32 kTransformCount2 = 2;
constexpr u32 kTransformTexture0 = 2;
constexpr u32 kTransformTexture1 = 3;

struct StageState {
  u32 stage, state, value;
};
// Applied in this order just before the draw. Afterwards the draw itself writes back states 12 and
// 16 of stage 0 and sets state 12 of stages 1 and 2 to 1.
constexpr StageState kDrawStates[] = {
    {0, 12, 2}, {0, 14, 2}, {0, 16, 2}, {0, 18, 2}, {1, 12, 14}, {1, 14, 2}, {1, 15, 1},
    {1, 16, 2}, {1, 18, 1}, {2, 12, 4}, {2, 14, 1}, {2, 15, 0},  {2, 16, 2}, {2, 18, 1},
};

// t0..t5 laid into a 4x4 texture matrix, then multiplied by the image's constant.
void BuildTextureMatrix(Env& g, u32 t, u32 matrix) {
  const f32 one = 1.0f;
  // Codes 0 to 5 pick a float of t, 16 gives 0 and 17 gives 1. Element 9 has code 5 and takes t5,
  // element 10 has code 17 and becomes 1, so the third row reads t4 t5 1 0.
  const u32 from[16] = {0, 1, 16, 16, 2, 3, 16, 16, 4, 5, 17, 16, 16, 16, 16, 17};
  for (u32 i = 0; i < 16; ++i) {
    const f32 v = from[i] < 6 ? g.Load<f32>(t + 4 * from[i]) : from[i] == 17 ? one : 0.0f;
    g.Store<f32>(matrix + 4 * i, v);
  }
  // The product lands on its own left operand, so the multiply has to read an element before it
  // overwrites it.
  g.Call(sym::game::SdkMatrixMultiply4x4, matrix, matrix, kTextureConstant);
}

}  // namespace

u32 CreatePartPipeline(Env& g) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  if (g.Call(sym::game::PipelineOpenForEdit, pipeline) != 0) {
    g.Call(sym::game::PipelineAddNodes, pipeline, g.Call(sym::game::PartRenderNodeDefinition), 0u);
    g.Call(sym::game::PipelineBuild, pipeline);
    return pipeline;
  }
  // The caller gets just 0 and could not free the pipeline, so it is destroyed here.
  g.Call(sym::game::PipelineDestroy, pipeline);
  return 0;
}

void PartRenderCallback(Env& g, u32 entry, u32 object, u32 type, u32 flags) {
  const InstanceHeader e = g[Guest<InstanceHeader>{entry}];
  g.Call(sym::game::SdkDeviceSetStreamSource, 0u, e.vertex_buffer(), e.stride());
  // Only the low byte of the type is passed on: 0x1203 arrives as 3.
  g.Call(sym::game::LightingSetupForObject, entry, object, type & 0xFF, flags);
  // The end is looked up again before each mesh, so a change made by the calls in the body counts.
  // The test is for inequality, so the end must lie a whole number of records past the first; when
  // both are equal nothing is drawn.
  for (u32 mesh = e.first_mesh(); mesh != g[Guest<InstanceHeader>{entry}].end_mesh();
       mesh += InstanceMesh::kSize) {
    g.Call(sym::game::MaterialApplyColours, mesh);
    g.Call(sym::game::DrawMeshTwoStage, entry, mesh, flags);
  }
  g.Call(sym::game::LightingTakeChangedFlag);
}

void DrawMeshTwoStage(Env& g, u32 entry, u32 mesh, u32 flags) {
  // Below the frame's saved word: t0..t5, the two matrices and the two saved states.
  constexpr u32 kT = 4 + 24;
  constexpr u32 kM0 = kT + 64;
  constexpr u32 kM1 = kM0 + 64;
  constexpr u32 kSaved12 = kM1 + 4;
  constexpr u32 kSaved16 = kSaved12 + 4;
  // The offsets come to 28, 92, 156, 160 and 164 bytes; the first 4 are the saved word, which
  // leaves 160 to reserve. A new local has to enter this sum.
  GuestFrame frame(g, entry, kSaved16 - 4);
  const u32 t = frame.Local(kT, 24);
  const u32 m0 = frame.Local(kM0, 64);
  const u32 m1 = frame.Local(kM1, 64);
  const u32 saved12 = frame.Local(kSaved12, 4);
  const u32 saved16 = frame.Local(kSaved16, 4);

  const InstanceHeader e = g[Guest<InstanceHeader>{entry}];
  const InstanceMesh m = g[Guest<InstanceMesh>{mesh}];
  const u32 material = m.material();
  const u32 texture0 =
      (flags & (kDrawTexture0 | kDrawStage1Coordinates)) != 0 ? g.Load<u32>(material) : 0;
  g.Call(sym::game::BindTexture, texture0, 0u);
  const bool blend = e.vertex_alpha() != 0 || g[Guest<Material>{material}].alpha() != kAlphaOpaque;
  g.Call(sym::game::EngineSetRenderState, kRsAlphaBlend, blend ? 1u : 0u);
  g.Call(sym::game::DeviceSetVertexShaderCached, m.vertex_shader());
  const bool fixed = m.pixel_shader() == 0;
  // Done only without a pixel shader, and paired with the restore after the draw under the same
  // condition.
  if (fixed) g.Call(sym::game::MeshSetTextureStages, mesh, flags);
  g.Call(sym::game::DeviceSetPixelShaderCached, m.pixel_shader());
  g.Call(sym::game::BindTexture, g.Call(sym::game::MaterialTexTransformWord, material), 1u);
  g.Call(sym::game::DeviceSetTextureStageState, 1u, kStateTexCoordIndex,
         (flags & kDrawStage1Coordinates) != 0 ? 1u : 0u);
  g.Call(sym::game::MaterialStage1TextureMatrix, material, t);
  BuildTextureMatrix(g, t, m0);
  // This overwrites the six floats in t, so m0 must already be built from the first set.
  g.Call(sym::game::MaterialStage2TextureMatrix, material, t);
  BuildTextureMatrix(g, t, m1);
  g.Call(sym::game::DeviceSetTextureStageState, 0u, kStateTransformFlags, kTransformCount2);
  g.Call(sym::game::SdkDeviceSetTransform, kTransformTexture0, m0);
  g.Call(sym::game::DeviceSetTextureStageState, 1u, kStateTransformFlags, kTransformCount2);
  g.Call(sym::game::SdkDeviceSetTransform, kTransformTexture1, m1);
  // Both reads must come before the kDrawStates loop, which overwrites these two states.
  g.Call(sym::game::DeviceGetTextureStageState, 0u, kStateColourOp, saved12);
  g.Call(sym::game::DeviceGetTextureStageState, 0u, kStateAlphaOp, saved16);
  for (const StageState& s : kDrawStates)
    g.Call(sym::game::DeviceSetTextureStageState, s.stage, s.state, s.value);
  g.Call(sym::game::SdkDeviceDrawIndexedVertices, g.Load<u32>(e.primitive() + 8), m.index_count(),
         m.indices());
  if (fixed) g.Call(sym::game::MeshRestoreTextureStages);
  // Written after MeshRestoreTextureStages, so for these two states the values saved above have
  // the last word.
  g.Call(sym::game::DeviceSetTextureStageState, 0u, kStateColourOp, g.Load<u32>(saved12));
  g.Call(sym::game::DeviceSetTextureStageState, 0u, kStateAlphaOp, g.Load<u32>(saved16));
  g.Call(sym::game::BindTexture, 0u, 1u);
  g.Call(sym::game::DeviceSetTextureStageState, 1u, kStateColourOp, 1u);
  g.Call(sym::game::DeviceSetTextureStageState, 2u, kStateColourOp, 1u);
}

void DeviceGetTextureStageState(Env& g, u32 stage, u32 state, u32 out) {
  // A stage takes 128 bytes, 32 words: state 12 of stage 1 lies at 128 + 48 = 176.
  g.Store<u32>(out, g.Load<u32>(kStageStates + 128 * stage + 4 * state));
}

void DeviceSetTextureStageState(Env& g, u32 stage, u32 state, u32 value) {
  if (state < kFirstHandedState) {
    // State 5 of stage 2 marks 1 << 2 = 4, whereas state 14 marks word 14 of the mask table
    // whatever the stage. The mark is ORed in, so earlier marks stay.
    const u32 bits =
        state < kFirstMaskedState ? 1u << stage : g.Load<u32>(kStageStateDirtyBits + 4 * state);
    g.Store<u32>(kStageDirtyWord, g.Load<u32>(kStageDirtyWord) | bits);
    g.Store<u32>(kStageStates + 128 * stage + 4 * state, value);
  } else if (state < kStateTexCoordIndex) {
    // One library call serves six states, so it needs the state number as well; the calls for 28,
    // 29 and 30 do without it.
    g.Call(sym::game::SdkDeviceSetTextureStageStates22To27, stage, state, value);
  } else if (state == kStateTexCoordIndex) {
    g.Call(sym::game::SdkDeviceSetTextureStageState28, stage, value);
  } else if (state == kStateTexCoordIndex + 1) {
    g.Call(sym::game::SdkDeviceSetTextureStageState29, stage, value);
  } else if (state == kLastState) {
    // State 31 and above match no branch, and the call changes nothing.
    g.Call(sym::game::SdkDeviceSetTextureStageState30, stage, value);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CreatePartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::PartRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::DrawMeshTwoStage),
    QV_SYMBOL_ROW(Cdecl, game::DeviceGetTextureStageState),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetTextureStageState),
};

}  // namespace
}  // namespace qv::game
