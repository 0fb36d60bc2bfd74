#pragma once
// Paints: four corner colours and texture coordinates spread over what is drawn, an
// optional texture, a stroke half-width and 256 prepared immediate-mode vertices that the
// drawing routines also use as their vertex buffer.

#include "engine/pictures/textures.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPaintSlots = 256;
// Flag bits: colours, and texture coordinates, vary over the drawn item.
constexpr u32 kPaintColoursVary = 1;
constexpr u32 kPaintUVsVary = 2;

// Corner 3 is colour A, corner 2 - corner 3 colour AB, corner 0 colour C and corner 1 -
// corner 0 colour CD; the same for the uvs.
struct Paint : GuestRecord<9324> {
  Guest<Immediate3DVertex> Slot(u32 i) const { return {Address() + i * Immediate3DVertex::kSize}; }
  auto colour_a() const { return Field<f32[4], 9216>(); }
  auto uv_a() const { return Field<f32[2], 9232>(); }
  auto colour_ab() const { return Field<f32[4], 9240>(); }
  auto uv_ab() const { return Field<f32[2], 9256>(); }
  auto colour_c() const { return Field<f32[4], 9264>(); }
  auto uv_c() const { return Field<f32[2], 9280>(); }
  auto colour_cd() const { return Field<f32[4], 9288>(); }
  auto uv_cd() const { return Field<f32[2], 9304>(); }
  auto flags() const { return Field<u32, 9312>(); }
  auto texture() const { return Field<u32, 9316>(); }
  auto half_width() const { return Field<f32, 9320>(); }
};

Guest<Paint> PaintCreate(Env& g);
u32 PaintDestroy(Env& g, Guest<Paint> paint);
Guest<Paint> PaintSetColours(Env& g, Guest<Paint> paint, u32 c0, u32 c1, u32 c2, u32 c3);
// The two colours (4 bytes r, g, b, a each) written into the even and odd slots when
// nothing varies along x.
void PaintFillTemplateColours(Env& g, Guest<Paint> paint, u32 even, u32 odd);
Guest<Paint> PaintSetColourFloats(Env& g, Guest<Paint> paint, u32 s0, u32 s1, u32 s2, u32 s3);
Guest<Paint> PaintSetUVs(Env& g, Guest<Paint> paint, u32 t0, u32 t1, u32 t2, u32 t3);
Guest<Paint> PaintSetTexture(Env& g, Guest<Paint> paint, u32 texture);

// Texture states 1, 9 and 2 from the paint's texture, or state 1 = 0 without one.
void SetPaintTextureStates(Env& g, Guest<Paint> paint);
// The engine render state of the texture raster.
constexpr u32 kTextureRasterState = 1;

// r, g, b, a truncated toward zero, their low bytes as 0xAARRGGBB.
u32 PackColour(const f32 (&rgba)[4]);
// base + delta x s, component by component, packed.
template <class Base, class Delta>
u32 ColourAlong(const Base& base, const Delta& delta, f32 s) {
  f32 c[4];
  for (u32 i = 0; i < 4; ++i) c[i] = f32{base[i]} + f32{delta[i]} * s;
  return PackColour(c);
}
// One immediate-mode batch: opened on the vertices, drawn through the indices and closed;
// nothing is drawn when the batch cannot be opened.
void DrawBatch(Env& g, u32 vertices, u32 count, Guest<Matrix> matrix, u32 flags, u32 primitive,
               u32 indices, u32 index_count);

}  // namespace qv::game
