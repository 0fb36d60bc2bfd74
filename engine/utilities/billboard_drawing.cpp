// Drawing billboard sets: the vertex build through the writer slots, the quad set-up into
// the rotating vertex buffer, the quad and point-sprite draws through the device layer's
// wanted tables, and the geometry mode that keeps the quads in the part's own geometry.

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "runtime/math/math.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kWorldTransform = 6;
constexpr u32 kTriangleListPrimitive = 5;
constexpr u32 kPointListPrimitive = 1;
constexpr u32 kPointStage = 3;
// Bit of the update mask that makes BillboardGeometrySetUp collapse quads before it sets up the
// arrays.
constexpr u32 kCollapseMask = 0x800000;

// Device render states the draws write.
enum : u32 {
  kRsNormaliseLit = 105,
  kRsMaterialSource = 111,
  kRsSpecularLit = 113,
  kRsPointSize = 116,
  kRsPointSizeMin = 117,
  kRsPointSprite = 118,
  kRsPointScale = 119,
  kRsPointScaleA = 120,
  kRsPointScaleB = 121,
  kRsPointScaleC = 122,
  kRsPointSizeMax = 123,
  kRsNormalise = 142,
};

// The hooks receive p, an address kBillboardPublicAt bytes into the set's record, so the record's
// start lies that far back. The point setters begin from the part and use BillboardSetOf instead.
BillboardSet SetOfPublic(const Env& g, u32 p) {
  return g[Guest<BillboardSet>{p - kBillboardPublicAt}];
}
u32 GeometryOf(const Env& g, u32 part) {
  return g[Guest<ModelPart>{part}].geometry();
}
// Gives 0 both for a part without geometry and for an empty material list, which TextureOf then
// passes on as no texture.
u32 FirstMaterial(const Env& g, u32 part) {
  const u32 geometry = GeometryOf(g, part);
  if (geometry == 0) return 0;
  const MaterialList list = g[GeometryAt(g, geometry).materials()];
  return list.count() > 0 ? g.Load<u32>(list.entries()) : 0;
}
u32 TextureOf(const Env& g, u32 material) {
  return material != 0 ? g.Load<u32>(material) : 0;
}
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}
// Reads four bytes with alpha last and packs them with alpha on top: bytes 10, 20, 30, 40 in hex
// give 0x40102030.
u32 PackedColour(const Env& g, u32 at) {
  return u32{g.Load<u8>(at + 3)} << 24 | u32{g.Load<u8>(at)} << 16 | u32{g.Load<u8>(at + 1)} << 8 |
         u32{g.Load<u8>(at + 2)};
}
// The engine writes the state through a pointer, so a guest stack slot is needed, and its value
// must be read before the slot is released.
u32 EngineState(Env& g, u32 state) {
  StackLocal value(g, 4);
  g.Call(sym::game::EngineGetRenderState, state, value.Address());
  const u32 result = g.Load<u32>(value.Address());
  value.Release();
  return result;
}
// Requires a current camera: the first word of the globals is followed to the frame at its offset
// 4.
u32 CameraMatrix(Env& g) {
  const u32 camera = g.Load<u32>(kEngineGlobals);
  return g.Call(sym::game::FrameGetWorldMatrix, g.Load<u32>(camera + 4));
}

struct VertexLayout {
  bool texcoords, colours, normals;
  u32 stride, format;
};
// Works out the stride and format code of one interleaved vertex. Colours and one texture set give
// 12 + 4 + 8 = 24 bytes and 0x002 | 0x040 | 0x100 = 0x142. The element order, position, normal,
// colour, texture coordinates, must match the offsets BillboardQuadSetup hands out.
VertexLayout LayoutOf(u32 geometry_format) {
  VertexLayout v{(geometry_format & kFormatOneTextureSet) != 0,
                 (geometry_format & kFormatPrelight) != 0, (geometry_format & kFormatNormals) != 0,
                 12, 0x002};
  if (v.normals) v.stride += 12, v.format |= 0x010;
  if (v.colours) v.stride += 4, v.format |= 0x040;
  if (v.texcoords) v.stride += 8, v.format |= 0x100;
  return v;
}

// The quad axes of a set from the camera's right and up rows, or the set's own matrix: the
// choice the quad set-up and the geometry mode share.
void StoreAxes(Env& g, const BillboardSet& set, const BillboardQuad& q, u32 camera) {
  const u32 w = set.format();
  // Fixed axes come from the set's own matrix, rows at 0 and 16, and the camera is ignored.
  if ((w & kBbFixedAxes) != 0) {
    std::memmove(g.mem + q.Right(), g.mem + set.Matrix(), 12);
    std::memmove(g.mem + q.Up(), g.mem + set.Matrix() + 16, 12);
    return;
  }
  const Vec3Value r = LoadVec3(g, Guest<Vec3>{camera});
  const Vec3Value u = LoadVec3(g, Guest<Vec3>{camera + 16});
  const Vec3Value a{-r.x, -r.y, -r.z};
  if ((w & kBbCommonAngle) == 0) {
    StoreVec3(g, Guest<Vec3>{q.Right()}, a);
    StoreVec3(g, Guest<Vec3>{q.Up()}, u);
    return;
  }
  const f32 t = set.angle();
  // Sine and cosine are computed in double but rounded to f32 before use, so the products below
  // start from single-precision factors.
  const Real s = Load(g, static_cast<f32>(math::Sin(static_cast<double>(t))));
  const Real c = Load(g, static_cast<f32>(math::Cos(static_cast<double>(t))));
  // Rotates the axes by the shared angle. At a quarter turn (s = 1, c = 0) this gives right = a
  // and up = u, the same as the unrotated case above; at angle 0 it gives right = u and up = -a.
  StoreVec3(g, Guest<Vec3>{q.Right()}, u * c + a * s);
  const Vec3Value up = u * s;
  StoreVec3(g, Guest<Vec3>{q.Up()}, {up.x - a.x * c, up.y - a.y * c, up.z - a.z * c});
}

// A pair whose array stays 0 is one BillboardBuildVertices skips, so calling this is what switches
// a writer on.
void SetPair(const Env& g, Guest<BillboardArray> pair, u32 array, u32 stride) {
  const BillboardArray a = g[pair];
  a.array() = array;
  a.stride() = static_cast<s32>(stride);
}

// Blend states 10 and 11 from the set (or the values given), kept for the restore.
struct KeptBlend {
  u32 source, destination;
};
// Both current values are read before either is overwritten, otherwise the restore would put back
// the set's own blend.
KeptBlend SwitchBlend(Env& g, u32 source, u32 destination) {
  const KeptBlend kept{EngineState(g, kErsSourceBlend), EngineState(g, kErsDestinationBlend)};
  g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, source);
  g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend, destination);
  // Vertex alpha is not among the kept values, and RestoreBlend leaves it at 1. Each draw below
  // therefore sets it itself, also when it does not blend.
  g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, 1);
  return kept;
}
void RestoreBlend(Env& g, const KeptBlend& kept) {
  g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, kept.source);
  g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend, kept.destination);
}
// With blending the result equals the colour op the draws choose from the texture alone (4 or 3).
// Without blending it is 2 or 1, so a textured opaque quad uses 4 for colour and 2 for alpha.
u32 AlphaOp(bool blend, bool textured) {
  return blend ? (textured ? 4 : 3) : (textured ? 2 : 1);
}

}  // namespace

// Runs the set's slots in a fixed order: the set-up fills the quad record with axes and arrays,
// each writer then fills its array, and the final step closes the build. A writer runs only if its
// slot is set and the set-up gave it an array.
u32 BillboardBuildVertices(Env& g, u32 part, u32 p, s32 live, u32 mask) {
  const BillboardSet set = SetOfPublic(g, p);
  StackLocal local(g, BillboardQuad::kSize);
  const u32 quad = local.Address();
  const BillboardQuad q = g[Guest<BillboardQuad>{quad}];
  // The record must start as zeros: a set-up that is absent or leaves early then has null arrays,
  // and every writer is skipped.
  std::memset(g.mem + quad, 0, BillboardQuad::kSize);
  if (set.quad_setup() != 0) {
    g.Call(GuestFn<u32(u32, u32, u32, s32, u32)>{set.quad_setup()}, quad, part, p, live, mask);
  }
  using Corners = GuestFn<u32(u32, u32, u32, s32, u32)>;
  using Writer = GuestFn<u32(u32, s32, u32)>;
  if (set.corner_writer() != 0 && g[q.positions()].array() != 0) {
    g.Call(Corners{set.corner_writer()}, q.positions().address, q.Right(), q.Up(), live, p);
  }
  if (set.texture_writer() != 0 && g[q.texcoords()].array() != 0) {
    g.Call(Writer{set.texture_writer()}, q.texcoords().address, live, p);
  }
  if (set.colour_writer() != 0 && g[q.colours()].array() != 0) {
    g.Call(Writer{set.colour_writer()}, q.colours().address, live, p);
  }
  if (set.normal_writer() != 0 && g[q.normals()].array() != 0) {
    g.Call(Writer{set.normal_writer()}, q.normals().address, live, p);
  }
  // The final step runs even when no writer did, so it can undo what the set-up took, such as
  // geometry locks.
  if (set.final_step() != 0) {
    g.Call(GuestFn<u32(u32, u32, u32, s32, u32)>{set.final_step()}, quad, part, p, live, mask);
  }
  // The record lives on the guest stack and its address goes to every slot, so it is released
  // after the last call.
  local.Release();
  return 1;
}

u32 BillboardUpdateHook(Env& g, u32 part, u32 p, s32 live, u32 mask) {
  // Point sprites have no quads to build; their vertices are written between BillboardPointsLock
  // and BillboardPointsUnlock.
  if (SetOfPublic(g, p).point_flag() == 1) return BillboardKeepChangedMask(g, part, p, live, mask);
  const u32 result = BillboardBuildVertices(g, part, p, live, mask);
  g.Call(sym::game::GeometryUnlock, GeometryOf(g, part));
  return result;
}

// Prepares the quad record for vertices that are rebuilt for each draw in the shared dynamic
// buffer. The layout follows the format of the part's geometry, and BillboardDrawHook derives the
// same layout again when it binds the buffer.
void BillboardQuadSetup(Env& g, u32 quad, u32 part, u32 p, s32 live, u32 /*mask*/) {
  const BillboardSet set = SetOfPublic(g, p);
  const BillboardQuad q = g[Guest<BillboardQuad>{quad}];
  const u32 camera = CameraMatrix(g);
  const VertexLayout v = LayoutOf(GeometryAt(g, GeometryOf(g, part)).format());
  q.positions_on() = 1;
  q.texcoords_on() = v.texcoords ? 1 : 0;
  q.colours_on() = v.colours ? 1 : 0;
  q.normals_on() = v.normals ? 1 : 0;
  StoreAxes(g, set, q, camera);
  // Four vertices per billboard: a stride of 24 and 10 live billboards ask for 960 bytes.
  const u32 vertices =
      g.Call(sym::game::DynamicVertexBufferAcquire, v.stride * static_cast<u32>(live) * 4);
  // The arrays are still 0 at this point, so the writers are skipped, although the axes and the on
  // flags are already filled in.
  if (vertices == 0) return;
  SetPair(g, q.positions(), vertices, v.stride);
  // All arrays point into the same interleaved vertex and share its stride. Without normals the
  // colour sits at 12 and the texture coordinates at 16; with them, at 24 and 28.
  u32 at = vertices + 12;
  if (v.normals) SetPair(g, q.normals(), at, v.stride), at += 12;
  if (v.colours) SetPair(g, q.colours(), at, v.stride), at += 4;
  if (v.texcoords) SetPair(g, q.texcoords(), at, v.stride);
}

// Draws the quads that BillboardQuadSetup placed in the dynamic buffer. Point sets branch off
// before the geometry is read. The quad path returns 0 and the point path 1.
u32 BillboardDrawHook(Env& g, u32 part, u32 p, s32 live) {
  const BillboardSet set = SetOfPublic(g, p);
  if (set.point_flag() == 1) return BillboardDrawPoints(g, part, p, live);
  const u32 format = GeometryAt(g, GeometryOf(g, part)).format();
  const VertexLayout v = LayoutOf(format);
  g.Call(sym::game::ModelPartApplyLights, part);
  g.Call(sym::game::SdkDeviceSetTransform, kWorldTransform, kBillboardQuadWorld);
  StackLocal value(g, 4);
  // Lighting is read after ModelPartApplyLights, so the value is the one that call leaves behind.
  g.Call(sym::game::DeviceRenderStateGet, kRsLighting, value.Address());
  const u32 lit = g.Load<u32>(value.Address());
  value.Release();
  const u32 m =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<ModelPart>{part}].frame().Get().address);
  if (lit != 0) {
    u32 renormalise = 0;
    // If either of these two bits is set the axes are not measured and no renormalising is asked
    // for.
    if ((g.Load<u32>(m + 12) & 0x20001) == 0) {
      for (const u32 row : {0u, 16u, 32u}) {
        const Vec3Value axis = LoadVec3(g, Guest<Vec3>{m + row});
        // Non-negative floats sort like their bit patterns, so unsigned words can be compared, and
        // a NaN also ends up above the limit. The bounds apply to the squared length: a scale of
        // 1.04 gives 1.0816 and passes, 1.05 gives 1.1025 and asks for renormalising.
        const u32 length = Bits(Dot(axis, axis).Single());
        if (length < Bits(0.9f) || length > Bits(1.1f)) renormalise = 1;
      }
    }
    SetWantedRenderState(g, kRsNormalise, renormalise);
    SetWantedRenderState(g, kRsNormaliseLit, 1);
    SetWantedRenderState(g, kRsSpecularLit, 1);
  } else {
    SetWantedRenderState(g, kRsNormalise, 0);
  }
  const u32 material = FirstMaterial(g, part);
  const u32 texture = TextureOf(g, material);
  const bool tex = texture != 0;
  g.Call(sym::game::TextureSetForStage, texture, 0);
  g.Call(sym::game::DeviceSetPixelShaderCached, 0);
  g.Call(sym::game::DeviceSetVertexShaderCached, v.format);
  const bool blend = set.kept_vertex_alpha() != 0;
  KeptBlend kept{};
  if (blend) {
    kept = SwitchBlend(g, set.kept_source_blend(), set.kept_destination_blend());
  } else {
    g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, 0);
  }
  // Unlit vertices without prelight carry no colour, so the set's single colour is supplied
  // through the texture factor, and the second arguments switch from 0 to 3 to read it.
  const bool constant = lit == 0 && (format & kFormatPrelight) == 0;
  if (constant) SetWantedRenderState(g, kRsTextureFactor, PackedColour(g, set.colour().Address()));
  SetWantedStageState(g, 0, kTssColourArg1, 2);
  SetWantedStageState(g, 0, kTssColourArg2, constant ? 3 : 0);
  SetWantedStageState(g, 0, kTssColourOp, tex ? 4 : 3);
  SetWantedStageState(g, 0, kTssAlphaArg1, 2);
  SetWantedStageState(g, 0, kTssAlphaArg2, constant ? 3 : 0);
  SetWantedStageState(g, 0, kTssAlphaOp, AlphaOp(blend, tex));
  // Lit draws get here, since constant is false whenever lighting is on. A part without a material
  // still has the source state set.
  if (!constant && lit != 0) {
    SetWantedRenderState(g, kRsMaterialSource, 0);
    if (material != 0) g.Call(sym::game::DeviceMaterialApply, material + 4, material + 12, 1);
  }
  // The stride has to be the one the vertices were written with; both sides get it from LayoutOf
  // on the same geometry format.
  g.Call(sym::game::DynamicVertexBufferBind, v.stride);
  // Without the shared index list (its allocation failed) there is nothing to draw from.
  const u32 indices = g.Load<u32>(kBillboardIndexList);
  if (indices != 0) {
    // Six indices per billboard cover two triangles over its four vertices: 10 live billboards
    // draw 60 indices from 40 vertices.
    g.Call(sym::game::DeviceDrawIndexedVertices, kTriangleListPrimitive, 6 * static_cast<u32>(live),
           indices);
  }
  if (blend) RestoreBlend(g, kept);
  return 0;
}

// Draws one vertex per billboard and lets the device expand it to a sprite. Texture and combiner
// states go to stage 3 instead of stage 0, and part of the state is reset after the draw.
u32 BillboardDrawPoints(Env& g, u32 part, u32 p, s32 live) {
  const BillboardSet set = SetOfPublic(g, p);
  const BillboardPoints rec = g[Guest<BillboardPoints>{set.point_record()}];
  g.Call(sym::game::ModelPartApplyLights, part);
  g.Call(sym::game::SdkDeviceSetTransform, kWorldTransform, kBillboardPointWorld);
  SetWantedRenderState(g, kRsPointSprite, 1);
  SetWantedRenderState(g, kRsPointScale, 1);
  // Float states are passed as raw bit patterns, hence Bits; a converted integer 1 would be read
  // as a tiny float. The plain 0 used for two scale factors is also the pattern of 0.0f.
  SetWantedRenderState(g, kRsPointSizeMin, Bits(1.0f));
  SetWantedRenderState(g, kRsPointScaleA, 0);
  SetWantedRenderState(g, kRsPointScaleB, 0);
  SetWantedRenderState(g, kRsPointSizeMax, Bits(64.0f));
  SetWantedRenderState(g, kRsPointSize, Bits(set.width()));
  SetWantedRenderState(g, kRsPointScaleC, Bits(0.5f));
  g.Call(sym::game::DeviceSetPixelShaderCached, 0);
  // A 16-byte vertex is a position and a packed colour, 0x002 | 0x040; any other size is treated
  // as position only.
  g.Call(sym::game::DeviceSetVertexShaderCached, rec.vertex_size() == 16 ? 0x042u : 0x002u);
  const u32 texture = TextureOf(g, FirstMaterial(g, part));
  const bool tex = texture != 0;
  g.Call(sym::game::TextureSetForStage, texture, kPointStage);
  u32 alpha = 0;
  // The texture's first word leads to its raster, whose device extension holds this byte. It is
  // read only with a texture present, as there is no raster to follow otherwise.
  if (tex) alpha = g.Load<u8>(g.Load<u32>(texture) + g.Load<u32>(kRasterDeviceExtOffset) + 18);
  const bool blend = set.kept_vertex_alpha() != 0 || alpha != 0;
  KeptBlend kept{};
  // The set's own blend wins. A nonzero byte from the texture's raster switches blending on with
  // the pair 5 and 6 only when the set asks for none.
  if (set.kept_vertex_alpha() != 0) {
    kept = SwitchBlend(g, set.kept_source_blend(), set.kept_destination_blend());
  } else if (alpha != 0) {
    kept = SwitchBlend(g, 5, 6);
  } else {
    g.Call(sym::game::EngineSetRenderState, kErsVertexAlpha, 0);
  }
  // Unlike the quads, the choice here ignores lighting: it depends on whether the point record
  // says its vertices have no colour.
  const bool constant = rec.no_colour() == 1;
  if (constant) SetWantedRenderState(g, kRsTextureFactor, PackedColour(g, set.colour().Address()));
  SetWantedStageState(g, kPointStage, kTssColourArg2, constant ? 3 : 0);
  SetWantedStageState(g, kPointStage, kTssColourOp, tex ? 4 : 3);
  SetWantedStageState(g, kPointStage, kTssColourArg1, 2);
  SetWantedStageState(g, kPointStage, kTssAlphaArg2, constant ? 3 : 0);
  SetWantedStageState(g, kPointStage, kTssAlphaArg1, 2);
  SetWantedStageState(g, kPointStage, kTssAlphaOp, AlphaOp(blend, tex));
  g.Call(sym::game::DynamicVertexBufferBind, static_cast<u32>(s32{rec.vertex_size()}));
  g.Call(sym::game::DeviceDrawVertices, kPointListPrimitive, 0, static_cast<u32>(live));
  // Point sprites and the texture and colour op of stage 3 are switched off so that later draws do
  // not inherit them. The size and scale states stay as set.
  SetWantedRenderState(g, kRsPointSprite, 0);
  g.Call(sym::game::TextureSetForStage, 0, kPointStage);
  SetWantedStageState(g, kPointStage, kTssColourOp, 1);
  if (blend) RestoreBlend(g, kept);
  return 1;
}

// Reserves room for all live points, for example 10 * 16 = 160 bytes, and keeps the address in the
// record, where the two setters find it. Positions and colours may be set only between this call
// and BillboardPointsUnlock.
u32 BillboardPointsLock(Env& g, u32 part) {
  const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
  const BillboardPoints rec = g[Guest<BillboardPoints>{set.point_record()}];
  rec.locked() =
      g.Call(sym::game::DynamicVertexBufferAcquire,
             static_cast<u32>(s32{set.live()}) * static_cast<u32>(s32{rec.vertex_size()}));
  return rec.locked();
}

void BillboardPointsUnlock(Env& g, u32 part) {
  const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
  // Clearing the address just ends the writing period; the vertices stay in the dynamic buffer for
  // BillboardDrawPoints.
  g[Guest<BillboardPoints>{set.point_record()}].locked() = 0;
}

// Needs a lock in force and an index from 0 to live - 1. The three components are copied as words,
// so their bits arrive unchanged.
void BillboardPointSetPosition(Env& g, u32 part, u32 position, s32 index) {
  const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
  const BillboardPoints rec = g[Guest<BillboardPoints>{set.point_record()}];
  const u32 at = rec.locked() + static_cast<u32>(index) * static_cast<u32>(s32{rec.vertex_size()});
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(at + 4 * k, g.Load<u32>(position + 4 * k));
}

// Needs the 16-byte vertex, where the packed colour follows the 12-byte position. The source is
// four bytes with alpha last, reordered by PackedColour.
void BillboardPointSetColour(Env& g, u32 part, u32 colour, s32 index) {
  const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
  const BillboardPoints rec = g[Guest<BillboardPoints>{set.point_record()}];
  const u32 at = rec.locked() + static_cast<u32>(index) * static_cast<u32>(s32{rec.vertex_size()});
  g.Store<u32>(at + 12, PackedColour(g, colour));
}

void EmptyRoutine(Env& /*g*/) {}

// The counterpart of BillboardQuadSetup for quads kept in the part's own geometry. Each array is
// separate here, so each pair has its own stride: 12, 4, 8 or 12 bytes.
void BillboardGeometrySetUp(Env& g, u32 quad, u32 part, u32 p, s32 live, u32 mask) {
  const BillboardSet set = SetOfPublic(g, p);
  const BillboardQuad q = g[Guest<BillboardQuad>{quad}];
  if ((mask & kCollapseMask) != 0) BillboardCollapseQuads(g, part, live, set.capacity());
  StoreAxes(g, set, q, CameraMatrix(g));
  // The mask decides which optional arrays are touched. One left off is neither locked nor given
  // an address, so its writer is skipped and its old contents stay; positions are rewritten on
  // every call.
  q.colours_on() = (mask & 0x42042) != 0 ? 1 : 0;
  q.texcoords_on() = (mask & 0x180180) != 0 ? 1 : 0;
  q.positions_on() = 1;
  q.normals_on() = (mask & kBbNormal) != 0 ? 1 : 0;
  const u32 geometry = GeometryOf(g, part);
  const Geometry geo = GeometryAt(g, geometry);
  // Each array is locked with its own bit, 2 for positions, 8 for prelight, 16 for texture
  // coordinates and 4 for normals, before its address is handed out.
  g.Call(sym::game::GeometryLock, geometry, 2);
  const MorphTarget target = g[geo.TargetAt(0)];
  SetPair(g, q.positions(), target.positions(), 12);
  if (q.colours_on() != 0) {
    g.Call(sym::game::GeometryLock, geometry, 8);
    SetPair(g, q.colours(), geo.prelight(), 4);
  }
  if (q.texcoords_on() != 0) {
    g.Call(sym::game::GeometryLock, geometry, 16);
    SetPair(g, q.texcoords(), geo.texture_sets()[0], 8);
  }
  if (q.normals_on() != 0) {
    g.Call(sym::game::GeometryLock, geometry, 4);
    SetPair(g, q.normals(), target.normals(), 12);
  }
}

// Has the signature of the final step and ends the locks taken by BillboardGeometrySetUp, so it
// must follow the last writer.
void BillboardGeometryFinish(Env& g, u32 /*quad*/, u32 part, u32 /*p*/, s32 /*live*/,
                             u32 /*mask*/) {
  g.Call(sym::game::GeometryUnlock, GeometryOf(g, part));
}

// Builds the geometry that holds count quads, with one material shared by all triangles, and
// attaches it to the part. Returns 1, or 0 with the part unchanged if either object cannot be
// created.
u32 BillboardBuildGeometry(Env& g, u32 part, s32 count, u32 flags) {
  u32 format = (flags & kBbNormal) != 0 ? 0x76 : 0x0E;
  if ((flags & 0x40042) != 0) format |= kFormatPrelight;
  // Four vertices and two triangles per quad: a count of 10 gives 40 and 20. The product is formed
  // unsigned because signed overflow would be undefined.
  const s32 vertices = static_cast<s32>(4 * static_cast<u32>(count));
  const u32 geometry = g.Call(sym::game::GeometryCreate, vertices,
                              static_cast<s32>(2 * static_cast<u32>(count)), format);
  // A creation that fails leaves the part as it was.
  if (geometry == 0) return 0;
  const u32 material = g.Call(sym::game::MaterialCreate);
  if (material == 0) {
    // Nothing else holds the new geometry yet, so it is released here rather than leaked.
    g.Call(sym::game::GeometryRelease, geometry);
    return 0;
  }
  const Material m = g[Guest<Material>{material}];
  m.ambient() = 0.3f;
  m.second() = 1.0f;
  m.diffuse() = 1.0f;
  const Geometry geo = GeometryAt(g, geometry);
  const MorphTarget target = g[geo.TargetAt(0)];
  // The loop below counts unsigned, so a negative count must become 0 first; converted directly it
  // would be a huge number.
  const u32 n = count > 0 ? static_cast<u32>(count) : 0;
  const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const u32 texcoords = geo.texture_sets()[0];
  for (u32 e = 0; e < n; ++e) {
    for (u32 j = 0; j < 4; ++j) {
      const u32 vertex = 4 * e + j;
      // All corners start at the origin, so a quad covers no area until a writer places it.
      for (u32 k = 0; k < 3; ++k) g.Store<f32>(target.positions() + 12 * vertex + 4 * k, 0.0f);
      g.Store<f32>(texcoords + 8 * vertex, uv[j][0]);
      g.Store<f32>(texcoords + 8 * vertex + 4, uv[j][1]);
      // Prelight and normals exist only when the format asked for them, so both pointers are
      // tested. The starting colour has alpha 255 and the rest 0.
      if (geo.prelight() != 0) g.Store<u32>(geo.prelight() + 4 * vertex, 0xFF000000);
      if (target.normals() != 0) {
        g.Store<f32>(target.normals() + 12 * vertex, 1.0f);
        g.Store<f32>(target.normals() + 12 * vertex + 4, 0.0f);
        g.Store<f32>(target.normals() + 12 * vertex + 8, 0.0f);
      }
    }
    const u32 first = geo.TriangleAt(2 * e).address;
    // The two triangles share the edge from corner 0 to corner 2. For e = 1 they are (6, 5, 4) and
    // (7, 6, 4), both wound the same way.
    g.Call(sym::game::TriangleSetVertices, geometry, first, 4 * e + 2, 4 * e + 1, 4 * e);
    g.Call(sym::game::TriangleSetMaterial, geometry, first, material);
    const u32 second = geo.TriangleAt(2 * e + 1).address;
    g.Call(sym::game::TriangleSetVertices, geometry, second, 4 * e + 3, 4 * e + 2, 4 * e);
    g.Call(sym::game::TriangleSetMaterial, geometry, second, material);
  }
  g.Call(sym::game::MorphTargetComputeSphere, target.Address(), target.Sphere());
  // With every position still at 0 a sphere fitted to them has no extent, so the radius is set to
  // 1 by hand after the computation; the other order would lose it.
  target.radius() = 1.0f;
  g.Call(sym::game::GeometryUnlock, geometry);
  g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0);
  // The references from the two create calls are given up once the part has the geometry and the
  // triangles have the material. Releasing earlier could destroy them before they were attached.
  g.Call(sym::game::GeometryRelease, geometry);
  g.Call(sym::game::MaterialRelease, material);
  // Comes after the geometry is attached because it is given nothing but the part to work from.
  BillboardChooseWriters(g, part);
  return 1;
}

// Wraps the part's saved render function in the set's blend states. Returns 1 without drawing when
// the set keeps no vertex alpha, and 0 once it has drawn the part itself.
u32 BillboardBlendDrawHook(Env& g, u32 part, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  // Both states are read before any change so that they can be put back after the draw. Vertex
  // alpha is left alone here, unlike in SwitchBlend.
  const u32 destination = EngineState(g, kErsDestinationBlend);
  const u32 source = EngineState(g, kErsSourceBlend);
  if (set.kept_vertex_alpha() == 0) return 1;
  g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend, set.kept_destination_blend().Get());
  g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, set.kept_source_blend().Get());
  g.Call(GuestFn<u32(u32)>{set.saved_render()}, part);
  g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend, destination);
  g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, source);
  return 0;
}

namespace {

// Every routine defined outside the unnamed namespaces has a row under its symbol; the helpers
// inside them are plain C++ calls and have none.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BillboardBuildVertices),
    QV_SYMBOL_ROW(Cdecl, game::BillboardUpdateHook),
    QV_SYMBOL_ROW(Cdecl, game::BillboardQuadSetup),
    QV_SYMBOL_ROW(Cdecl, game::BillboardDrawHook),
    QV_SYMBOL_ROW(Cdecl, game::BillboardDrawPoints),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointsLock),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointsUnlock),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointSetColour),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine),
    QV_SYMBOL_ROW(Cdecl, game::BillboardGeometrySetUp),
    QV_SYMBOL_ROW(Cdecl, game::BillboardGeometryFinish),
    QV_SYMBOL_ROW(Cdecl, game::BillboardBuildGeometry),
    QV_SYMBOL_ROW(Cdecl, game::BillboardBlendDrawHook),
};

}  // namespace
}  // namespace qv::game
