/*
 * Draws caller-supplied 2-D vertices of 28 bytes each straight from guest memory. Every draw first
 * runs Device2DSetup, which picks plain vertex colour or colour times texture by whether a raster
 * is bound, and then makes one device call. Lines and triangles build their short index list on
 * the guest stack, while the primitive forms look up the device's type word in a table. The draws
 * return 1 whatever the device answers.
 */
#include "engine/utilities/device_2d.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr u32 k2DFormat = 0x144;
constexpr u32 k2DStride = 28;
constexpr u32 kDeviceLineList = 2;
constexpr u32 kDeviceTriangleList = 5;

// The table holds one 32-bit word per engine type, so type 3 is read at offset 12. The index is
// not range-checked, so callers must pass a type the table covers.
u32 DeviceType(const Env& g, u32 type) {
  return g.Load<u32>(k2DPrimitiveTypes + 4 * type);
}

// Draws the listed vertices from a list of 16-bit indices made on the guest stack.
u32 DrawListed(Env& g, u32 primitive, u32 vertices, std::initializer_list<u32> indices) {
  const u32 n = static_cast<u32>(indices.size());
  StackLocal local(g, 2 * n + 2);
  u32 at = local.Address();
  for (const u32 i : indices) {
    // Only the low 16 bits of an index are kept: 0x10006 is stored as 6.
    g.Store<u16>(at, static_cast<u16>(i));
    at += 2;
  }
  Device2DSetup(g);
  g.Call(sym::game::DeviceDrawIndexedVerticesUP, primitive, n, local.Address(), vertices,
         k2DStride);
  // The device call is given the address of these indices, so the stack space is released only
  // after it returns.
  local.Release();
  return 1;
}

}  // namespace

void Device2DSetup(Env& g) {
  StackLocal local(g, 4);
  // Starting from 0 makes the word read as no raster if the query leaves it unwritten.
  g.Store<u32>(local.Address(), 0);
  g.Call(sym::game::RenderStateGet, kErsTextureRaster, local.Address());
  const u32 raster = g.Load<u32>(local.Address());
  local.Release();
  SetWantedStageState(g, 0, kTssColourArg1, kArgDiffuse);
  SetWantedStageState(g, 0, kTssAlphaArg1, kArgDiffuse);
  u32 operation = kStageSelectArg1;
  // Without a raster the second arguments keep their old values, which is harmless because
  // selecting argument 1 ignores them.
  if (raster != 0) {
    SetWantedStageState(g, 0, kTssColourArg2, kArgTexture);
    SetWantedStageState(g, 0, kTssAlphaArg2, kArgTexture);
    operation = kStageModulate;
  }
  SetWantedStageState(g, 0, kTssColourOp, operation);
  SetWantedStageState(g, 0, kTssAlphaOp, operation);
  SetWantedRenderState(g, kRsLighting, 0);
  g.Call(sym::game::DeviceSetVertexShaderCached, k2DFormat);
  g.Call(sym::game::DeviceSetPixelShaderCached, 0);
}

u32 Device2DDrawLine(Env& g, u32 vertices, u32 /*count*/, u32 a, u32 b) {
  return DrawListed(g, kDeviceLineList, vertices, {a, b});
}

u32 Device2DDrawTriangle(Env& g, u32 vertices, u32 /*count*/, u32 a, u32 b, u32 c) {
  return DrawListed(g, kDeviceTriangleList, vertices, {a, b, c});
}

u32 Device2DDrawPrimitive(Env& g, u32 type, u32 vertices, u32 count) {
  Device2DSetup(g);
  g.Call(sym::game::DeviceDrawVerticesUP, DeviceType(g, type), count, vertices, k2DStride);
  return 1;
}

u32 Device2DDrawIndexedPrimitive(Env& g, u32 type, u32 vertices, u32 /*count*/, u32 indices,
                                 u32 index_count) {
  Device2DSetup(g);
  g.Call(sym::game::DeviceDrawIndexedVerticesUP, DeviceType(g, type), index_count, indices,
         vertices, k2DStride);
  return 1;
}

void DeviceCallbackEmptyA() {}
void DeviceCallbackEmptyB() {}

s32 FloatToIntTruncate(f32 value) {
  // The fraction is dropped, so -2.7 gives -2. NaN and values beyond 32 bits give 0x80000000.
  return cpu::TruncateToInt<s32>(value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Device2DDrawLine),
    QV_SYMBOL_ROW(Cdecl, game::Device2DDrawTriangle),
    QV_SYMBOL_ROW(Cdecl, game::Device2DDrawPrimitive),
    QV_SYMBOL_ROW(Cdecl, game::Device2DDrawIndexedPrimitive),
    QV_SYMBOL_ROW(Cdecl, game::Device2DSetup),
    QV_SYMBOL_ROW(Cdecl, game::DeviceCallbackEmptyA),
    QV_SYMBOL_ROW(Cdecl, game::DeviceCallbackEmptyB),
    QV_SYMBOL_ROW(Cdecl, game::FloatToIntTruncate),
};

}  // namespace
}  // namespace qv::game
