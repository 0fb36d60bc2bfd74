#pragma once
// Shadows laid on the level's collision meshes as extra textured triangles: the shadow
// caster's texture projected from its camera around the current game record, and the blob
// texture projected straight down under nearby objects, gathered into two vertex buffers
// and drawn through the engine's immediate mode over the picture.
// A blob triangle that would pass the buffer's 900 vertices, and a listed quad index past its
// mesh, are dropped.

#include "engine/transforms/matrix.h"
#include "game/common/shadow_caster.h"
#include "runtime/guest.h"

namespace qv::game {

struct ShadowProjection : GuestRecord<96> {
  auto direction_x() const { return Field<f32, 0>(); }
  auto direction_y() const { return Field<f32, 4>(); }
  auto direction_z() const { return Field<f32, 8>(); }
  // The texture matrix: world point to (u, v, depth).
  Guest<Matrix> texture_matrix() const { return {Address() + 16}; }
  auto intensity() const { return Field<u8, 80>(); }
  auto depth_fade() const { return Field<u32, 84>(); }
  auto flushes() const { return Field<u32, 88>(); }
  auto object() const { return Field<u32, 92>(); }
};
inline constexpr u32 kProjectionSize = 96;

// A receiving triangle as the collectors build it: the unit normal and the three corners'
// addresses.
struct ShadowTriangle : GuestRecord<40> {
  auto corner1() const { return Field<u32, 28>(); }
  auto corner2() const { return Field<u32, 32>(); }
  auto corner3() const { return Field<u32, 36>(); }
};
inline constexpr u32 kShadowTriangleSize = 40;

// The buffers' capacities in vertices.
inline constexpr s32 kShadowCapacityA = 300;
inline constexpr s32 kShadowCapacityB = 900;

u32 ShadowCasterRender(Env& g, Guest<ShadowCaster> self);
u32 ProjectShadowTexture(Env& g, u32 camera, u32 texture, u32 world, u32 box, f32 strength,
                         f32 depth);
u32 CollectShadowReceivers(Env& g, u32 box, u32 projection);
u32 EmitShadowTriangle(Env& g, u32 triangle, u32 projection);
u32 EmitShadowTriangleAt(Env& g, u32, u32, u32 triangle, u32, u32 projection);
u32 CastObjectShadow(Env& g, u32 box, u32 projection);
u32 EmitObjectShadowTriangle(Env& g, u32 triangle, u32 projection);
u32 EmitObjectShadowQuad(Env& g, u32 child_id, u32 quad_index);
u32 FlushObjectShadows(Env& g, u32 camera, u32 texture, u32 world, u32 box, f32 strength,
                       f32 depth);

}  // namespace qv::game
