/*
 * Draws one mesh instance by first turning its format flags and the device's lighting state into a
 * few shared words, then walking its meshes. LightingSetupForObject writes those words
 * (kLightingLit, kLightingMaterialColourLit, kLightingFactorColour, kLightingRescaled), and the
 * material and texture stage steps read them instead of working the case out again, so it has to
 * run before them for each object. InstanceDraw shows the order: stream source, lighting, then
 * material and draw per mesh. Stage 1 and normal normalizing are switched on only for the cases
 * that need them and switched off again afterwards.
 */
#include "engine/worlds/instance_draw.h"

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Device render states written here beside the device layer's own names.
constexpr u32 kRsColourVertex = 105;
constexpr u32 kRsVertexAlphaSource = 111;
constexpr u32 kRsDiffuseFromVertex = 113;
constexpr u32 kRsNormalizeNormals = 142;
constexpr u32 kArgCurrent = 1;
constexpr u32 kArgTextureFactor = 3;

// Either bit is enough for a format to count as textured.
constexpr u32 kTextured = kFormatOneTextureSet | kFormatTextureSets;
constexpr u32 kMaterialDiffuseAt = 0;
// Ambient follows diffuse's four floats: 4 * 4 = 16 bytes.
constexpr u32 kMaterialAmbientAt = 16;

bool Flag(const Env& g, u32 word) {
  return g.Load<u32>(word) != 0;
}

void DisableStage1(const Env& g) {
  SetWantedStageState(g, 1, kTssColourOp, kStageDisable);
  SetWantedStageState(g, 1, kTssAlphaOp, kStageDisable);
}

}  // namespace

// Decides where the material colour enters. With device lighting on and a lit format, modulate
// without prelight puts it in the device material (material_lit 1, factor 0), modulate with
// prelight puts it in the texture factor (0, 1), and no modulate uses neither (0, 0). An unlit
// format, or device lighting off, keeps the starting factor of 1.
void LightingSetupForObject(Env& g, Guest<InstanceHeader> inst, u32 object, u32 kind, u32 flags) {
  const u32 f = flags & 0xFF;
  g.Call(sym::game::DeviceRenderStateGet, kRsLighting, kLightingDeviceLighting);
  u32 lit = 0;
  u32 material_lit = 0;
  u32 factor = 1;
  if (Flag(g, kLightingDeviceLighting)) {
    lit = (f & kFormatLit) != 0 ? 1 : 0;
    if (lit != 0) {
      const bool modulate = (f & kFormatModulate) != 0;
      const bool prelight = (f & kFormatPrelight) != 0;
      material_lit = modulate && !prelight ? 1 : 0;
      factor = modulate && prelight ? 1 : 0;
    }
    const u32 prelit = (f & kFormatPrelight) != 0 ? 1 : 0;
    SetWantedRenderState(g, kRsColourVertex, prelit);
    SetWantedRenderState(g, kRsDiffuseFromVertex, prelit);
    SetWantedRenderState(g, kRsVertexAlphaSource, g[inst].vertex_alpha());
  }
  g.Store<u32>(kLightingLit, lit);
  g.Store<u32>(kLightingMaterialColourLit, material_lit);
  g.Store<u32>(kLightingFactorColour, factor);
  // Cleared for each object, so that a scaled object's mark does not carry over to the next one.
  g.Store<u32>(kLightingRescaled, 0);
  // Scale in the frame's matrix would change the length of the normals and with it the lit result,
  // so the device is asked to normalize them. The matrix is looked at only for objects on a frame
  // whose format has normals.
  if ((f & kFormatNormals) != 0 && kind == kObjectOnFrame && MatrixHasScale(g, object)) {
    SetWantedRenderState(g, kRsNormalizeNormals, 1);
    g.Store<u32>(kLightingRescaled, 1);
  }
}

// Undoes the normalizing that LightingSetupForObject turned on and reports whether it had. The
// word itself stays set until the next set-up.
u32 LightingTakeChangedFlag(Env& g) {
  const u32 rescaled = g.Load<u32>(kLightingRescaled);
  if (rescaled != 0) SetWantedRenderState(g, kRsNormalizeNormals, 0);
  return rescaled;
}

bool MatrixHasScale(Env& g, u32 object) {
  const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, g.Load<u32>(object + 4));
  // Matrices flagged as identity or as having unit axes skip the row test.
  if ((g[Guest<Matrix>{matrix}].flags() & (kMatrixUnitAxes | kMatrixIdentity)) != 0) return false;
  const Real upper = Load(g, g.Load<f32>(kScaleToleranceUpper));
  const Real lower = Load(g, g.Load<f32>(kScaleToleranceLower));
  for (u32 row = 0; row < 3; ++row) {
    const Vec3Value v = LoadVec3(g, Guest<Vec3>{matrix + kMatrixRowStride * row});
    // This is the squared length, so no root is taken and both tolerances bound squared values: a
    // row (0, 2, 0) is compared as 4. One row out of range is enough.
    const Real s = Dot(v, v);
    if (s.value() > upper.value() || s.value() < lower.value()) return true;
  }
  return false;
}

// Fills the diffuse and ambient parts of the shared device material and hands it to the device.
// For an unlit object nothing is written or set, so the previous material stays in place.
void MaterialApplyColours(Env& g, Guest<InstanceMesh> mesh) {
  if (!Flag(g, kLightingLit)) return;
  const Material m = g[Guest<Material>{g[mesh].material()}];
  const Real a = Load(g, m.ambient());
  const Real d = Load(g, m.diffuse());
  const u32 diffuse = kDeviceMaterial + kMaterialDiffuseAt;
  const u32 ambient = kDeviceMaterial + kMaterialAmbientAt;
  if (Flag(g, kLightingMaterialColourLit)) {
    // The loaded factor scales each colour byte before the material's diffuse or ambient
    // coefficient is applied. Without material colour, all four components simply get the
    // coefficient, so a diffuse of 0.5 gives 0.5 four times.
    const Real c = Load(g, g.Load<f32>(k2DColourOffsetRead));
    for (u32 i = 0; i < 4; ++i) {
      const Real byte = c * static_cast<double>(g.Load<u8>(m.Address() + 4 + i));
      g.Store<f32>(diffuse + 4 * i, (byte * d).Single());
      g.Store<f32>(ambient + 4 * i, (byte * a).Single());
    }
  } else {
    for (u32 i = 0; i < 4; ++i) {
      g.Store<f32>(diffuse + 4 * i, d.Single());
      g.Store<f32>(ambient + 4 * i, a.Single());
    }
  }
  g.Call(sym::game::SdkDeviceSetMaterial, kDeviceMaterial);
}

// Stage 0 yields the diffuse colour, multiplied by the texture if there is one. Stage 1 then
// multiplies that result by a constant colour, but only when the factor word is set; otherwise it
// is left untouched.
void MeshSetTextureStages(Env& g, Guest<InstanceMesh> mesh, u32 flags) {
  SetWantedStageState(g, 0, kTssColourArg1, kArgDiffuse);
  SetWantedStageState(g, 0, kTssAlphaArg1, kArgDiffuse);
  if ((flags & kTextured) != 0) {
    SetWantedStageState(g, 0, kTssColourArg2, kArgTexture);
    SetWantedStageState(g, 0, kTssAlphaArg2, kArgTexture);
    SetWantedStageState(g, 0, kTssColourOp, kStageModulate);
    SetWantedStageState(g, 0, kTssAlphaOp, kStageModulate);
  } else {
    SetWantedStageState(g, 0, kTssColourOp, kStageSelectArg1);
    SetWantedStageState(g, 0, kTssAlphaOp, kStageSelectArg1);
  }
  if (!Flag(g, kLightingFactorColour)) return;
  const bool modulate = (flags & kFormatModulate) != 0;
  const u32 colour =
      modulate ? ArgbOfBytes(g[Guest<Material>{g[mesh].material()}].colour()) : 0xFFFFFFFF;
  u32 factor = colour;
  // Lit by its format while the device's lighting is off: black, keeping the alpha.
  if ((flags & (kFormatLit | kFormatPrelight)) == kFormatLit && !Flag(g, kLightingDeviceLighting)) {
    // With modulate, 0x80FF4020 becomes 0x80000000; without it the result is opaque black.
    factor = modulate ? colour & 0xFF000000 : 0xFF000000;
  }
  SetWantedRenderState(g, kRsTextureFactor, factor);
  SetWantedStageState(g, 1, kTssColourOp, kStageModulate);
  SetWantedStageState(g, 1, kTssAlphaOp, kStageModulate);
  SetWantedStageState(g, 1, kTssColourArg1, kArgTextureFactor);
  SetWantedStageState(g, 1, kTssAlphaArg1, kArgTextureFactor);
  SetWantedStageState(g, 1, kTssColourArg2, kArgCurrent);
  SetWantedStageState(g, 1, kTssAlphaArg2, kArgCurrent);
}

// Counterpart of MeshSetTextureStages for callers that issue the draw themselves; MeshDraw does
// the same step inline.
u32 MeshRestoreTextureStages(Env& g) {
  const u32 factor = g.Load<u32>(kLightingFactorColour);
  if (factor != 0) DisableStage1(g);
  return factor;
}

void MeshDraw(Env& g, Guest<InstanceHeader> inst, Guest<InstanceMesh> mesh, u32 flags) {
  const InstanceMesh m = g[mesh];
  const Material material = g[Guest<Material>{m.material()}];
  g.Call(sym::game::TextureSetForStage, (flags & kTextured) != 0 ? u32{material.texture()} : 0u,
         0u);
  // Transparency can come from the vertices or from the material, so either one turns the alpha
  // state on.
  const bool alpha = g[inst].vertex_alpha() != 0 || material.alpha() != 0xFF;
  g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, alpha ? 1u : 0u);
  g.Call(sym::game::DeviceSetVertexShaderCached, u32{m.vertex_shader()});
  const u32 pixel_shader = m.pixel_shader();
  // The fixed-function stages matter only when no pixel shader is bound, so a mesh with its own
  // shader skips both their set-up and the undo after the draw.
  if (pixel_shader == 0) MeshSetTextureStages(g, mesh, flags);
  g.Call(sym::game::DeviceSetPixelShaderCached, pixel_shader);
  g.Call(sym::game::DeviceDrawIndexedVertices, u32{g[inst].primitive()}, u32{m.index_count()},
         u32{m.indices()});
  if (pixel_shader == 0 && Flag(g, kLightingFactorColour)) DisableStage1(g);
}

void InstanceDraw(Env& g, Guest<InstanceHeader> inst, u32 object, u32 kind, u32 flags) {
  const InstanceHeader ih = g[inst];
  g.Call(sym::game::SdkDeviceSetStreamSource, 0u, u32{ih.vertex_buffer()}, u32{ih.stride()});
  LightingSetupForObject(g, inst, object, kind, flags);
  // The end is tested with !=, so the range must be a whole number of InstanceMesh records. Equal
  // bounds draw nothing.
  for (u32 m = ih.first_mesh(); m != ih.end_mesh(); m += InstanceMesh::kSize) {
    const Guest<InstanceMesh> mesh{m};
    // A mesh of triangles without a material has no colour or texture to draw with.
    if (g[mesh].material() == 0) continue;
    MaterialApplyColours(g, mesh);
    MeshDraw(g, inst, mesh, flags);
  }
  // The set-up only ever turns normalizing on, so without this step it would stay on for objects
  // drawn later.
  if (g.Load<u32>(kLightingRescaled) != 0) SetWantedRenderState(g, kRsNormalizeNormals, 0);
}

namespace {

// MatrixHasScale has no row here; it is used through its C++ declaration.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::InstanceDraw),
    QV_SYMBOL_ROW(Cdecl, game::LightingSetupForObject),
    QV_SYMBOL_ROW(Cdecl, game::LightingTakeChangedFlag),
    QV_SYMBOL_ROW(Cdecl, game::MaterialApplyColours),
    QV_SYMBOL_ROW(Cdecl, game::MeshSetTextureStages),
    QV_SYMBOL_ROW(Cdecl, game::MeshRestoreTextureStages),
    QV_SYMBOL_ROW(Cdecl, game::MeshDraw),
};

}  // namespace
}  // namespace qv::game
