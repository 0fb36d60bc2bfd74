/*
 * Programs the device's texture stages, render states and shaders for a material effect, draws one
 * mesh split with them and then resets the stages it used. The two bump renderers first have
 * BumpOffsetCoordinates fill a second vertex stream, fall back on the plain MeshDraw when it
 * returns 0, and otherwise share their stages, shaders and blend guard. The environment and dual
 * renderers draw in one or two passes, changing the states between them. Render states that a pass
 * overrides for its blending are read beforehand and written back after the draw. Meshes, splits
 * and effect blocks are guest addresses, so values that a guest routine reads or writes through a
 * pointer sit in StackLocals.
 */
#include "engine/utilities/effect_renderers.h"

#include <initializer_list>

#include "engine/core/device.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "engine/utilities/device_layer.h"
#include "engine/utilities/effects_render.h"
#include "engine/utilities/material_effects.h"
#include "runtime/cpu.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Compared with the address the transform forwarder returns, to tell the engine's own transform
// from a replacement.
constexpr u32 kDefaultVectorTransform = sym::game::Vec3TransformVectorsDefault.address;

// Device render states the effects save, set and restore.
constexpr u32 kRsSourceBlend = 62;
constexpr u32 kRsDestinationBlend = 63;
constexpr u32 kRsAlphaFunction = 58;
constexpr u32 kRsDepthWrite = 64;
constexpr u32 kRsFogEnable = 92;
constexpr u32 kRsColourVertex = 105;
constexpr u32 kRsDiffuseSource = 111;
constexpr u32 kRsSpecularSource = 112;
constexpr u32 kRsFogColour = 138;
constexpr u32 kAlphaAlways = 0x207;
constexpr u32 kBlendSourceAlpha = 0x302;
constexpr u32 kBlendOne = 1;
// Transform states of the stage-0 and stage-3 texture matrices.
constexpr u32 kTransformStage0 = 2;
constexpr u32 kTransformStage3 = 5;
// Texture-stage values beyond the device layer's.
constexpr u32 kStageSelectArg2 = 3;
constexpr u32 kStageAdd = 7;
constexpr u32 kStageMultiplyAdd = 23;
constexpr u32 kArgCurrent = 1;
constexpr u32 kArgTextureFactor = 3;
// Complement and alpha replicate are modifiers ORed onto a stage argument: with kArgTexture, the
// two together mean one minus the texture's alpha in every channel.
constexpr u32 kArgComplement = 0x10;
constexpr u32 kArgAlphaReplicate = 0x20;
constexpr u32 kCoordinatesFromNormal = 0x10000;
constexpr u32 kTransformTwoCoordinates = 2;

// Byte offsets inside a mesh vertex. Prelit vertices carry their texture coordinates four bytes
// further on.
constexpr u32 kVertexNormal = 12;
constexpr u32 kVertexCoordinates = 16;
constexpr u32 kVertexCoordinatesPrelit = 20;
constexpr u32 kReadOnlyNoWait = 0x80;
constexpr u32 kStreamCoordinates = 1;
// Two floats, u and v, for each vertex.
constexpr u32 kCoordinateStride = 8;
constexpr u32 kFlagTextured = 0x04;
constexpr u32 kFlagPrelit = 0x08;
constexpr u32 kFlagMaterialColour = 0x40;
constexpr u32 kFlagSecondCoordinates = 0x80;
// The last byte of the four-byte colour at offset 4 of a material; the shader path of
// MaterialEffectRenderEnv reads all four.
constexpr u32 kMaterialAlphaByte = 7;
constexpr u32 kRasterAlphaFlag = 0x12;
constexpr u32 kEnvRecord = 0x30;
constexpr u8 kOpaque = 0xFF;

struct StageValue {
  u32 state, value;
};

void SetStage(const Env& g, u32 stage, std::initializer_list<StageValue> values) {
  for (const StageValue& v : values) SetWantedStageState(g, stage, v.state, v.value);
}

// The device's getter writes through a pointer, so the result needs a word in guest memory, and it
// has to be loaded before that word is released.
u32 RenderStateOf(Env& g, u32 state) {
  StackLocal value(g, 4);
  g.Call(sym::game::DeviceRenderStateGet, state, value.Address());
  const u32 v = g.Load<u32>(value.Address());
  value.Release();
  return v;
}

u32 MaterialOf(const Env& g, u32 split) {
  return g[Guest<MeshSplit>{split}].material();
}

bool Translucent(const Env& g, u32 material) {
  return g.Load<u8>(material + kMaterialAlphaByte) != kOpaque;
}

// Needs a current camera: both loads are made without a test for 0.
u32 CameraFrame(const Env& g) {
  return g.Load<u32>(g.Load<u32>(kCurrentCamera) + 4);
}

// The texture matrix of an environment map placed by a frame: the frame's inverse times
// the camera, its right row negated and no translation, times the fixed matrix. Without a
// frame, or when the work matrices cannot be had, the fixed matrix alone.
void SetEnvironmentTransform(Env& g, u32 transform_state, u32 frame, u32 fixed) {
  if (frame == 0) {
    g.Call(sym::game::SdkDeviceSetTransform, transform_state, fixed);
    return;
  }
  const u32 m1 = g.Call(sym::game::MatrixCreate);
  // Both matrices are asked for before either is tested, so the failure path has to destroy
  // whichever one was made.
  const u32 m2 = g.Call(sym::game::MatrixCreate);
  if (m1 == 0 || m2 == 0) {
    if (m2 != 0) g.Call(sym::game::MatrixDestroy, m2);
    if (m1 != 0) g.Call(sym::game::MatrixDestroy, m1);
    g.Call(sym::game::SdkDeviceSetTransform, transform_state, fixed);
    return;
  }
  const u32 camera = g.Call(sym::game::FrameGetWorldMatrix, CameraFrame(g));
  const u32 placed = g.Call(sym::game::FrameGetWorldMatrix, frame);
  // m1 becomes the inverse of the placing frame's matrix and m2 that inverse times the camera's
  // matrix.
  g.Call(sym::game::MatrixInvert, m1, placed);
  g.Call(sym::game::MatrixMultiply, m2, m1, camera);
  // One allocation holds two matrices: the final product first, then the 4x4 copy that goes into
  // it.
  StackLocal t(g, 2 * Matrix::kSize);
  const u32 product = t.Address();
  const u32 rows = t.Address() + Matrix::kSize;
  for (u32 row = 0; row < 4; ++row) {
    for (u32 column = 0; column < 4; ++column) {
      // Starts from the identity's last row and column. Only the 3x3 part is then taken from m2,
      // so row 3 ends as 0, 0, 0, 1 and the translation is dropped. The two layouts have their own
      // strides: kMatrixRowStride for the source, 16 bytes for the copy.
      f32 value = row == 3 && column == 3 ? 1.0f : 0.0f;
      if (row < 3 && column < 3) value = g.Load<f32>(m2 + kMatrixRowStride * row + 4 * column);
      if (row == 0 && column < 3) value = -value;
      g.Store<f32>(rows + 16 * row + 4 * column, value);
    }
  }
  // The work matrices can go now, since the rows needed from m2 have been copied.
  g.Call(sym::game::MatrixDestroy, m2);
  g.Call(sym::game::MatrixDestroy, m1);
  g.Call(sym::game::SdkMatrixMultiply4x4, product, rows, fixed);
  g.Call(sym::game::SdkDeviceSetTransform, transform_state, product);
  t.Release();
}

// The shaders and the second stream of the bump draws.
void BumpShadersAndStream(Env& g, u32 split, u32 flags) {
  g.Call(sym::game::DeviceSetPixelShaderCached, u32{g[Guest<MeshSplit>{split}].pixel_shader()});
  g.Call(sym::game::DeviceSetVertexShaderCached,
         g.Load<u32>((flags & kFlagPrelit) != 0 ? kEffectsVertexShaderB : kEffectsVertexShaderA));
  // Binds whichever dynamic buffer is current, which must still be the one BumpOffsetCoordinates
  // filled, so nothing may acquire another between the two.
  g.Call(sym::game::SdkDeviceSetStreamSource, kStreamCoordinates,
         g.Call(sym::game::DynamicVertexBufferCurrent), kCoordinateStride);
}

void BumpStages(const Env& g) {
  SetStage(g, 0,
           {{kTssCoordinateIndex, 0},
            {kTssColourOp, kStageModulate},
            {kTssColourArg1, kArgTexture},
            {kTssColourArg2, kArgAlphaReplicate | kArgComplement | kArgTexture},
            {kTssAlphaOp, kStageSelectArg1},
            {kTssAlphaArg1, kArgDiffuse}});
  SetStage(g, 1,
           {{kTssCoordinateIndex, 1},
            {kTssColourOp, kStageMultiplyAdd},
            {kTssColourArg0, kArgCurrent},
            {kTssColourArg1, kArgTexture},
            {kTssColourArg2, kArgAlphaReplicate | kArgTexture},
            {kTssAlphaOp, kStageSelectArg1},
            {kTssAlphaArg1, kArgCurrent}});
  SetStage(g, 2,
           {{kTssCoordinateIndex, 2},
            {kTssColourOp, kStageModulate},
            {kTssColourArg1, kArgDiffuse},
            {kTssColourArg2, kArgCurrent},
            {kTssAlphaOp, kStageSelectArg1},
            {kTssAlphaArg1, kArgCurrent}});
}

// Alpha testing that is off turns blending off for the bump draw: the alpha the stages
// combine is the bump's, not the surface's.
struct BlendGuard {
  u32 blend = 0, test = 0;
};
// Has to run before ForceBlendOff, as it records what the device holds at that moment.
BlendGuard SaveBlend(Env& g) {
  return {RenderStateOf(g, kRsAlphaBlendEnable), RenderStateOf(g, kRsAlphaTestEnable)};
}
void ForceBlendOff(const Env& g, const BlendGuard& saved) {
  if (saved.test != 0) return;
  SetWantedRenderState(g, kRsAlphaBlendEnable, 0);
  SetWantedRenderState(g, kRsAlphaTestEnable, 0);
}
// Makes the same test as ForceBlendOff, so it writes back only what that changed. With blending 1
// and testing 0 saved, the draw runs with both at 0 and blending returns to 1; with testing on,
// neither function writes anything.
void RestoreBlend(const Env& g, const BlendGuard& saved) {
  if (saved.test != 0) return;
  SetWantedRenderState(g, kRsAlphaBlendEnable, saved.blend);
  SetWantedRenderState(g, kRsAlphaTestEnable, saved.test);
}

// The texture's first word is its raster, and the flag lies in the raster's device extension,
// whose offset is read from a guest global. No texture or no raster counts as no alpha.
bool TextureHasAlpha(const Env& g, u32 texture) {
  if (texture == 0) return false;
  const u32 raster = g.Load<u32>(texture);
  return raster != 0 &&
         g.Load<u8>(raster + g.Load<u32>(kRasterDeviceExtOffset) + kRasterAlphaFlag) != 0;
}

// A packed normal's three components: x and y from the low two 11-bit fields, z from the
// top ten bits, each signed and scaled.
void UnpackNormal(Env& g, u32 p, u32 out, double k1, double k2) {
  // Each result is rounded to the precision the emulated floating-point unit is set to, then
  // narrowed to a float.
  const auto step = [&g](double x) { return static_cast<f32>(cpu::ApplyPrecision(g.ctx, x)); };
  // Shifting left and then arithmetically right extends each field's sign. The word 0xFFC00801
  // gives x = 1 and y = 1, each times k1, and z = -1 times k2. The 11-bit fields run from -1024 to
  // 1023 and the 10-bit one from -512 to 511.
  g.Store<f32>(out, step(static_cast<double>(static_cast<s32>(p << 21) >> 21) * k1));
  g.Store<f32>(out + 4, step(static_cast<double>(static_cast<s32>(p << 10) >> 21) * k1));
  g.Store<f32>(out + 8, step(static_cast<double>(static_cast<s32>(p) >> 22) * k2));
}

}  // namespace

// Loads both scales on each call; the vertex loop of BumpOffsetCoordinates loads them once and
// calls UnpackNormal directly.
void NormalUnpack(Env& g, u32 packed, u32 out) {
  UnpackNormal(g, packed, out, g.Load<f32>(kPackedNormalScaleXY), g.Load<f32>(kPackedNormalScaleZ));
}

// A product of 128.9 truncates to 128, 0x80, and gives 0x80808080. Only the low byte is kept, so a
// product of 256 gives 0.
u32 EffectTextureFactor(Env& g, f32 coefficient) {
  const double scaled =
      cpu::ApplyPrecision(g.ctx, double{coefficient} * double{g.Load<f32>(k2DColourOffsetStore)});
  const u32 b = static_cast<u32>(cpu::TruncateToInt<int64_t>(scaled)) & 0xFF;
  return b * 0x01010101u;
}

// Moves each vertex's coordinates by the part of its world-space normal that lies along the light
// frame's first two axes, times the bump scale. The vertex alpha state and the material colours
// are set before anything can fail, so they are in place for the caller's MeshDraw even when 0 is
// returned.
u32 BumpOffsetCoordinates(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world) {
  const u32 material = MaterialOf(g, split);
  g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, Translucent(g, material) ? 1u : 0u);
  g.Call(sym::game::MaterialApplyColours, split);
  const MaterialEffect bump = g[Guest<MaterialEffectBlock>{block}].record0();
  // A bump without a frame of its own is lit from the camera's frame.
  const u32 frame = bump.word0() != 0 ? u32{bump.word0()} : CameraFrame(g);
  const u32 light = g.Call(sym::game::FrameGetWorldMatrix, frame);
  auto step = [&g](double x) { return cpu::ApplyPrecision(g.ctx, x); };
  const double scale = step(double{f32{bump.factor()}} * double{f32{bump.texel_step()}});
  const DeviceMeshHeader m = g[Guest<DeviceMeshHeader>{mesh}];
  const MeshSplit s = g[Guest<MeshSplit>{split}];
  const u32 stride = m.stride();
  const u32 first = s.first_vertex();
  const u32 count = s.vertex_count();
  const u32 data = g.Call(sym::game::SdkVertexBufferLock, u32{m.vertex_buffer()}, kReadOnlyNoWait);
  if (data == 0) return 0;
  // Room is taken for the vertices before the split as well, so a vertex has the same index in
  // both streams. With first = 100 and count = 50 it asks for 1200 bytes and writes from byte 800
  // on.
  const u32 acquired =
      g.Call(sym::game::DynamicVertexBufferAcquire, (first + count) * kCoordinateStride);
  if (acquired == 0) return 0;
  u32 src = data + first * stride;
  u32 dst = acquired + first * kCoordinateStride;
  const double k1 = g.Load<f32>(kPackedNormalScaleXY);
  const double k2 = g.Load<f32>(kPackedNormalScaleZ);
  const u32 coordinates =
      (flags & kFlagPrelit) != 0 ? kVertexCoordinatesPrelit : kVertexCoordinates;
  // Rows 0 and 1 of the light frame's world matrix, read once, as they do not change over the
  // loop.
  f32 right[3], up[3];
  for (u32 i = 0; i < 3; ++i) {
    right[i] = g.Load<f32>(light + 4 * i);
    up[i] = g.Load<f32>(light + kMatrixRowStride + 4 * i);
  }
  // The unpacked normal takes the first 12 bytes and its world-space form the next 12.
  StackLocal vectors(g, 24);
  const u32 n = vectors.Address();
  const u32 w = vectors.Address() + 12;
  for (u32 i = 0; i < count; ++i) {
    UnpackNormal(g, g.Load<u32>(src + kVertexNormal), n, k1, k2);
    // The module's transform word is read for every vertex, as a replacement may change it;
    // the forwarder, the default transform and the normalisation are this engine's own and
    // called by name.
    const ArrayTransform transform = Vec3TransformVectors(g, w, n, 1, world);
    if (transform.address == kDefaultVectorTransform) {
      Vec3TransformVectorsDefault(g, w, n, 1, Guest<Matrix>{world});
    } else {
      g.Call(transform, w, n, 1, world);
    }
    // Normalised in place, so that scaling in the world matrix does not lengthen the shift.
    Vec3NormalizeFast(g, Guest<Vec3>{w}, Guest<Vec3>{w});
    const double wx = g.Load<f32>(w), wy = g.Load<f32>(w + 4), wz = g.Load<f32>(w + 8);
    // The dot products are rounded after each multiplication and addition, in this order;
    // regrouping the sums could change the last bits of the stored coordinates.
    const double du = step(step(step(right[0] * wx) + step(right[1] * wy)) + step(right[2] * wz));
    const double dv = step(step(step(up[0] * wx) + step(up[1] * wy)) + step(up[2] * wz));
    const double su = g.Load<f32>(src + coordinates);
    const double sv = g.Load<f32>(src + coordinates + 4);
    // With u = 0.5, du = 0.6 and scale = 0.01 the shifted u is 0.506.
    g.Store<f32>(dst, static_cast<f32>(step(su + step(du * scale))));
    g.Store<f32>(dst + 4, static_cast<f32>(step(sv + step(dv * scale))));
    src += stride;
    dst += kCoordinateStride;
  }
  vectors.Release();
  // The start of the acquired room, not the first entry written; the callers only compare it with
  // 0.
  return acquired;
}

void MaterialEffectRenderBump(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world) {
  // Comes first because it fills the second stream and can fail; up to here no stage has been
  // touched, so the fallback draws from the usual setup.
  if (BumpOffsetCoordinates(g, mesh, split, block, flags, world) == 0) {
    g.Call(sym::game::MeshDraw, mesh, split, flags);
    return;
  }
  const u32 bumped = g[Guest<MaterialEffectBlock>{block}].record0().word1();
  g.Call(sym::game::TextureSetForStage, bumped, 0);
  g.Call(sym::game::TextureSetForStage, bumped, 1);
  const BlendGuard saved = SaveBlend(g);
  BumpStages(g);
  ForceBlendOff(g, saved);
  BumpShadersAndStream(g, split, flags);
  DrawSplit(g, mesh, split);
  RestoreBlend(g, saved);
  // Stages 0 to 2 are the ones BumpStages gave coordinate indices; the colour operation is then
  // disabled on all the device's stages.
  for (u32 stage = 0; stage < 3; ++stage) {
    SetStage(g, stage, {{kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}});
  }
  for (u32 stage = 0; stage < kDeviceStageCount; ++stage) {
    SetWantedStageState(g, stage, kTssColourOp, kStageDisable);
  }
  g.Call(sym::game::TextureSetForStage, 0, 1);
}

void MaterialEffectRenderBumpEnv(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world) {
  if (BumpOffsetCoordinates(g, mesh, split, block, flags, world) == 0) {
    g.Call(sym::game::MeshDraw, mesh, split, flags);
    return;
  }
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  const u32 bumped = b.record0().word1();
  g.Call(sym::game::TextureSetForStage, bumped, 0);
  g.Call(sym::game::TextureSetForStage, bumped, 1);
  const BlendGuard saved = SaveBlend(g);
  BumpStages(g);
  // Adds the environment map, scaled by the texture factor, to the lit bump colour: current +
  // factor * texture. Alpha still passes through from the stages before.
  SetStage(g, 3,
           {{kTssCoordinateIndex, 3},
            {kTssColourOp, kStageMultiplyAdd},
            {kTssColourArg0, kArgCurrent},
            {kTssColourArg1, kArgTextureFactor},
            {kTssColourArg2, kArgTexture},
            {kTssAlphaOp, kStageSelectArg1},
            {kTssAlphaArg1, kArgCurrent}});
  const MaterialEffect env = b.record1();
  // The strength comes from the second record; the first one holds the bump.
  SetWantedRenderState(g, kRsTextureFactor, EffectTextureFactor(g, env.coefficient()));
  ForceBlendOff(g, saved);
  BumpShadersAndStream(g, split, flags);
  SetEnvironmentTransform(g, kTransformStage3, env.word0(), kEffectStage3Matrix);
  // Replaces the coordinate index 3 given above: the stage now takes its coordinates from the
  // normal, through the matrix just set.
  SetStage(g, 3,
           {{kTssTransformFlags, kTransformTwoCoordinates},
            {kTssCoordinateIndex, kCoordinatesFromNormal}});
  g.Call(sym::game::TextureSetForStage, u32{env.word1()}, 3);
  DrawSplit(g, mesh, split);
  RestoreBlend(g, saved);
  for (u32 stage = 0; stage < kDeviceStageCount; ++stage) {
    SetStage(g, stage,
             {{kTssColourOp, kStageDisable}, {kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}});
  }
  g.Call(sym::game::TextureSetForStage, 0, 1);
  g.Call(sym::game::TextureSetForStage, 0, 3);
}

// Chooses one of three ways: a base pass with the map blended over it, a single pass with pixel
// shaders, or a single pass with texture stages. The alpha of the material and of its texture, the
// effect's single-pass word and the flags decide between them.
void MaterialEffectRenderEnv(Env& g, u32 mesh, u32 split, u32 block, u32 flags) {
  const u32 material = MaterialOf(g, split);
  const u32 texture = g.Load<u32>(material);
  const bool translucent = Translucent(g, material);
  const bool alpha = TextureHasAlpha(g, texture);
  const MaterialEffect env = g[Guest<MaterialEffectBlock>{block}].record0();
  const MeshSplit s = g[Guest<MeshSplit>{split}];
  g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, translucent ? 1u : 0u);
  g.Call(sym::game::MaterialApplyColours, split);
  SetWantedRenderState(g, kRsDiffuseSource, 0);
  SetWantedRenderState(g, kRsSpecularSource, 0);
  SetWantedRenderState(g, kRsColourVertex, 1);
  bool base_pass = false;
  // Single pass never draws a base; it only turns vertex alpha on for an opaque material whose
  // texture has alpha. Otherwise alpha in either place asks for a base pass, so an opaque material
  // with an alpha texture is drawn twice.
  if (env.single_pass() != 0) {
    if (alpha && !translucent) g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, 1);
  } else {
    base_pass = translucent || alpha;
  }
  // The surface itself, texture times diffuse in colour and alpha, before stage 0 is handed to the
  // environment map.
  if (base_pass) {
    g.Call(sym::game::TextureSetForStage, texture, 0);
    SetStage(g, 0,
             {{kTssColourOp, kStageModulate},
              {kTssColourArg1, kArgDiffuse},
              {kTssColourArg2, kArgTexture},
              {kTssAlphaOp, kStageModulate},
              {kTssAlphaArg1, kArgDiffuse},
              {kTssAlphaArg2, kArgTexture}});
    g.Call(sym::game::DeviceSetPixelShaderCached, u32{s.pixel_shader()});
    g.Call(sym::game::DeviceSetVertexShaderCached, u32{s.vertex_shader()});
    DrawSplit(g, mesh, split);
  }
  SetEnvironmentTransform(g, kTransformStage0, env.word0(), kEffectStage0Matrix);
  SetStage(g, 0,
           {{kTssTransformFlags, kTransformTwoCoordinates},
            {kTssCoordinateIndex, kCoordinatesFromNormal}});
  g.Call(sym::game::TextureSetForStage, u32{env.word1()}, 0);
  const f32 k = env.coefficient();
  const u32 factor = EffectTextureFactor(g, k);
  // Both bits are required: flags of 0x4C take the shader path and flags of 0x08 do not. A base
  // pass rules it out.
  const bool shader_path = !base_pass && (flags & (kFlagPrelit | kFlagMaterialColour)) ==
                                             (kFlagPrelit | kFlagMaterialColour);
  const bool textured = (flags & kFlagTextured) != 0 && texture != 0;
  u32 depth_write = 0, lighting = 0, fog = 0, fog_colour = 0, source = 0, destination = 0;
  if (base_pass) {
    SetStage(g, 0,
             {{kTssColourArg1, kArgTexture},
              {kTssAlphaOp, kStageSelectArg1},
              {kTssAlphaArg1, kArgTexture},
              {kTssColourOp, kStageModulate},
              {kTssColourArg2, kArgTextureFactor}});
    SetWantedStageState(g, 1, kTssColourOp, kStageDisable);
    SetWantedRenderState(g, kRsTextureFactor, factor);
    // The old values are read before the first write below, and are used again only if this branch
    // ran.
    lighting = RenderStateOf(g, kRsLighting);
    depth_write = RenderStateOf(g, kRsDepthWrite);
    fog = RenderStateOf(g, kRsFogEnable);
    SetWantedRenderState(g, kRsLighting, 0);
    // The base pass draws the same geometry, so the second pass need not write depth.
    SetWantedRenderState(g, kRsDepthWrite, 0);
    // The second pass is added onto the first, so its fog fades to black; with the real fog colour
    // the fog would be added twice.
    if (fog != 0) {
      fog_colour = RenderStateOf(g, kRsFogColour);
      SetWantedRenderState(g, kRsFogColour, 0);
    }
    source = RenderStateOf(g, kRsSourceBlend);
    destination = RenderStateOf(g, kRsDestinationBlend);
    // Source alpha and one: the map is weighted by its alpha and added to what the base pass drew.
    SetWantedRenderState(g, kRsSourceBlend, kBlendSourceAlpha);
    SetWantedRenderState(g, kRsDestinationBlend, kBlendOne);
    g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, 1);
    g.Call(sym::game::DeviceSetPixelShaderCached, 0);
  } else if (shader_path) {
    StackLocal constants(g, 32);
    // The first constant holds the material's colour bytes as floats from 0 to 255, not divided
    // down, and the second the effect's coefficient four times. This path therefore needs no
    // texture factor.
    for (u32 i = 0; i < 4; ++i) {
      g.Store<f32>(constants.Address() + 4 * i, static_cast<f32>(g.Load<u8>(material + 4 + i)));
      g.Store<f32>(constants.Address() + 16 + 4 * i, k);
    }
    if (textured) {
      g.Call(sym::game::TextureSetForStage, texture, 1);
      g.Call(sym::game::DeviceSetPixelShaderCached, g.Load<u32>(kEffectsPixelShader1));
    } else {
      g.Call(sym::game::DeviceSetPixelShaderCached, g.Load<u32>(kEffectsPixelShader2));
    }
    g.Call(sym::game::SdkDeviceSetPixelShaderConstant, 0, constants.Address(), 1);
    g.Call(sym::game::SdkDeviceSetPixelShaderConstant, 1, constants.Address() + 16, 1);
    constants.Release();
    g.Call(sym::game::DeviceSetVertexShaderCached, u32{s.vertex_shader()});
  } else {
    // Stage 0 scales the map by the texture factor. With a texture, stage 1 adds texture * diffuse
    // and takes the alpha product of the same two; without one, it adds diffuse alone and takes
    // its alpha.
    if (textured) {
      g.Call(sym::game::TextureSetForStage, texture, 1);
      SetStage(g, 0,
               {{kTssColourOp, kStageModulate},
                {kTssColourArg1, kArgTexture},
                {kTssColourArg2, kArgTextureFactor},
                {kTssAlphaOp, kStageSelectArg1},
                {kTssAlphaArg1, kArgTexture},
                {kTssAlphaArg2, kArgTextureFactor}});
      SetStage(g, 1,
               {{kTssColourOp, kStageMultiplyAdd},
                {kTssColourArg0, kArgCurrent},
                {kTssColourArg1, kArgTexture},
                {kTssColourArg2, kArgDiffuse},
                {kTssAlphaOp, kStageModulate},
                {kTssAlphaArg1, kArgTexture},
                {kTssAlphaArg2, kArgDiffuse}});
    } else {
      SetStage(g, 0,
               {{kTssColourOp, kStageModulate},
                {kTssColourArg1, kArgTexture},
                {kTssColourArg2, kArgTextureFactor}});
      SetStage(g, 1,
               {{kTssColourOp, kStageAdd},
                {kTssColourArg1, kArgCurrent},
                {kTssColourArg2, kArgDiffuse},
                {kTssAlphaOp, kStageSelectArg2},
                {kTssAlphaArg1, kArgCurrent},
                {kTssAlphaArg2, kArgDiffuse}});
    }
    SetWantedRenderState(g, kRsTextureFactor, factor);
    g.Call(sym::game::DeviceSetPixelShaderCached, u32{s.pixel_shader()});
    g.Call(sym::game::DeviceSetVertexShaderCached, u32{s.vertex_shader()});
  }
  DrawSplit(g, mesh, split);
  // Each path undoes its own changes. The fog colour is written back only when fog was on, since
  // only then was it read; otherwise fog_colour still holds 0.
  if (base_pass) {
    if (fog != 0) SetWantedRenderState(g, kRsFogColour, fog_colour);
    SetWantedRenderState(g, kRsDepthWrite, depth_write);
    SetWantedRenderState(g, kRsLighting, lighting);
    SetWantedRenderState(g, kRsSourceBlend, source);
    SetWantedRenderState(g, kRsDestinationBlend, destination);
    SetStage(g, 0, {{kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}});
  } else if (shader_path) {
    // The shader is cleared so that later draws go by their texture stages again.
    g.Call(sym::game::DeviceSetPixelShaderCached, 0);
    SetStage(g, 0, {{kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}});
    g.Call(sym::game::TextureSetForStage, 0, 1);
  } else {
    for (u32 stage = 0; stage < kDeviceStageCount; ++stage) {
      SetStage(g, stage,
               {{kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}, {kTssColourOp, kStageDisable}});
    }
    g.Call(sym::game::TextureSetForStage, 0, 1);
  }
}

void MaterialEffectRenderDual(Env& g, u32 mesh, u32 split, u32 block, u32 flags) {
  const u32 material = MaterialOf(g, split);
  const u32 texture = g.Load<u32>(material);
  const MaterialEffect dual = g[Guest<MaterialEffectBlock>{block}].record0();
  const MeshSplit s = g[Guest<MeshSplit>{split}];
  g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, Translucent(g, material) ? 1u : 0u);
  g.Call(sym::game::MaterialApplyColours, split);
  // Both passes use the same stage values and shaders; only the texture, the coordinate index and
  // the blending set around the calls differ.
  auto pass = [&] {
    SetStage(g, 0,
             {{kTssColourOp, kStageModulate},
              {kTssColourArg1, kArgTexture},
              {kTssColourArg2, kArgDiffuse},
              {kTssAlphaOp, kStageSelectArg1},
              {kTssAlphaArg1, kArgTexture},
              {kTssAlphaArg2, kArgTexture}});
    g.Call(sym::game::DeviceSetPixelShaderCached, u32{s.pixel_shader()});
    g.Call(sym::game::DeviceSetVertexShaderCached, u32{s.vertex_shader()});
    DrawSplit(g, mesh, split);
  };
  // Without the textured or second-coordinates flag the first pass is drawn with no texture on
  // stage 0.
  g.Call(sym::game::TextureSetForStage,
         (flags & (kFlagTextured | kFlagSecondCoordinates)) != 0 ? texture : 0, 0);
  SetWantedStageState(g, 0, kTssCoordinateIndex, 0);
  pass();
  SetWantedStageState(g, 0, kTssCoordinateIndex, (flags & kFlagSecondCoordinates) != 0 ? 1 : 0);
  g.Call(sym::game::TextureSetForStage, u32{dual.word0()}, 0);
  // Read after the first pass, which is drawn with the blending already in force; the changes
  // below touch the second pass alone.
  const u32 source = RenderStateOf(g, kRsSourceBlend);
  const u32 destination = RenderStateOf(g, kRsDestinationBlend);
  const u32 function = RenderStateOf(g, kRsAlphaFunction);
  const u32 blend = RenderStateOf(g, kRsAlphaBlendEnable);
  // The effect's two blend modes are indices into a table of device blend values, four bytes each:
  // mode 5 is read at offset 20.
  SetWantedRenderState(g, kRsSourceBlend, g.Load<u32>(kEffectBlendTable + 4 * dual.word1()));
  SetWantedRenderState(g, kRsDestinationBlend, g.Load<u32>(kEffectBlendTable + 4 * dual.word2()));
  // Lets each pixel of the second pass through the alpha test, whatever its texture's alpha.
  SetWantedRenderState(g, kRsAlphaFunction, kAlphaAlways);
  SetWantedRenderState(g, kRsAlphaBlendEnable, 1);
  pass();
  SetWantedRenderState(g, kRsSourceBlend, source);
  SetWantedRenderState(g, kRsDestinationBlend, destination);
  SetWantedRenderState(g, kRsAlphaFunction, function);
  SetWantedRenderState(g, kRsAlphaBlendEnable, blend);
  for (u32 stage = 0; stage < 3; ++stage) {
    SetStage(g, stage,
             {{kTssTransformFlags, 0}, {kTssCoordinateIndex, 0}, {kTssColourOp, kStageDisable}});
  }
}

namespace {

// Ties the functions to their symbols. NormalUnpack's registers are listed in the order of its
// parameters, packed in eax and out in ecx.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::NormalUnpack, "eax ecx"),
    QV_SYMBOL_ROW(Cdecl, game::BumpOffsetCoordinates),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectRenderBump),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectRenderBumpEnv),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectRenderEnv),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectRenderDual),
};

}  // namespace
}  // namespace qv::game
