/*
 * Computes the shader constants of one skinned part from the current camera, the world's lights
 * and the part's skeleton, and stores them as 16-byte slots at addresses the caller picks.
 * Lighting takes two steps: the setup gathers light addresses into arrays with counts, and the
 * light constants turn those arrays into entries in the part's space. Engine matrices keep the
 * position in their fourth row, so they are transposed on the way out. The material colour skips
 * the staging block and goes straight to the device.
 */
#include "engine/skins/skin_constants.h"

#include "engine/collision/skeletons.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/skins/skins.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using MatrixFn2 = GuestFn<u32(u32, u32)>;

constexpr u8 kLightDirectional = 1;
constexpr u8 kLightAmbient = 2;
constexpr u8 kLightPoint = 0x80;
constexpr u8 kLightsParts = 1;
constexpr u32 kProjectionParallel = 2;
// Byte offset of the world list's link inside a light. The list points at links, so this is
// subtracted to reach the light itself.
constexpr u32 kLightWorldLink = 52;
constexpr u32 kSkeletonModeFrames = 0x2;
constexpr u32 kSkeletonModeLocal = 0x4000;

// The matrix's rows: right, up, at, position at 16-byte steps.
f32 Element(const Env& g, u32 matrix, u32 row, u32 column) {
  return g.Load<f32>(matrix + 16 * row + 4 * column);
}
// The transposed 4x3 of a matrix with (0, 0, 0, 1) below, negating the first row as asked.
HostMatrix4 Arranged(const Env& g, u32 m, bool negate_first) {
  // Row r of the result is column r of the source, which moves the position from the fourth row to
  // the fourth column. The fourth column of the source is never read.
  HostMatrix4 out{};
  for (u32 r = 0; r < 3; ++r) {
    for (u32 c = 0; c < 4; ++c) {
      const f32 v = Element(g, m, c, r);
      out[4 * r + c] = r == 0 && negate_first ? -v : v;
    }
  }
  out[15] = 1.0f;
  return out;
}
void StoreRows(const Env& g, u32 out, const HostMatrix4& m) {
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, m[i]);
}
void StoreSlot(const Env& g, u32 out, f32 a, f32 b, f32 c, f32 d) {
  g.Store<f32>(out, a);
  g.Store<f32>(out + 4, b);
  g.Store<f32>(out + 8, c);
  g.Store<f32>(out + 12, d);
}
// The end of the staging block's slots that are filled, for writes that reach it.
u32 StagingLimit(const Env& g) {
  return SkinStateAt(g, SkinState::kConstantBlock) + (kSkinLastStagedSlot + 1) * kSkinSlotBytes;
}
// Inside the 192-slot block, slots 0 to 190 pass and slot 191, the material colour's, is refused.
// An address outside the block passes, so the same writers also serve other buffers.
bool Fits(const Env& g, u32 slot) {
  const u32 block = SkinStateAt(g, SkinState::kConstantBlock);
  return slot < block || slot + kSkinSlotBytes > block + kSkinConstantSlots * kSkinSlotBytes ||
         slot + kSkinSlotBytes <= StagingLimit(g);
}
void PutSlot(const Env& g, u32 out, f32 a, f32 b, f32 c, f32 d) {
  if (Fits(g, out)) StoreSlot(g, out, a, b, c, d);
}
u32 PartWorldMatrix(Env& g, u32 part) {
  return g.Call(sym::game::FrameGetWorldMatrix, g[Guest<ModelPart>{part}].frame().Get().address);
}
u32 LightWorldMatrix(Env& g, u32 light) {
  return g.Call(sym::game::FrameGetWorldMatrix, g[Guest<Light>{light}].frame().Get().address);
}
void Append(const Env& g, u32 array, u32 count_word, u32 light) {
  const u32 count = g.Load<u32>(count_word);
  // A full list drops further lights and leaves the count as it is, so the array never grows past
  // kSkinLightsPerKind entries.
  if (count >= kSkinLightsPerKind) return;
  g.Store<u32>(array + 4 * count, light);
  g.Store<u32>(count_word, count + 1);
}
void PutColour(const Env& g, u32 out, u32 light) {
  const auto colour = g[Guest<Light>{light}].colour();
  PutSlot(g, out, colour[0], colour[1], colour[2], colour[3]);
}

}  // namespace

// Each element is row r of a times column c of b. With vectors as columns, the right-hand matrix
// therefore applies first.
HostMatrix4 MatrixMultiply4x4(const HostMatrix4& a, const HostMatrix4& b) {
  HostMatrix4 out{};
  for (u32 r = 0; r < 4; ++r) {
    for (u32 c = 0; c < 4; ++c) {
      out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                       a[4 * r + 3] * b[12 + c];
    }
  }
  return out;
}

// Builds the projection on the host, then the view and world matrices from the engine's frames,
// and stores three 64-byte matrices. The scale is three floats: the horizontal, vertical and depth
// extents of the target.
void SkinCameraConstants(Env& g, u32 normal_out, u32 view_out, u32 wvp_out, u32 part, u32 scale) {
  const Camera camera = g[Guest<Camera>{g.Load<u32>(kEngineGlobals)}];
  const Real sx = Load(g, g.Load<f32>(scale));
  const Real sy = Load(g, g.Load<f32>(scale + 4));
  const Real sz = Load(g, g.Load<f32>(scale + 8));
  const Real rx = Load(g, camera.inverse_window_x());
  const Real ry = Load(g, camera.inverse_window_y());
  const Real ox = Load(g, camera.offset_x());
  const Real oy = Load(g, camera.offset_y());
  const Real n = Load(g, camera.near_clip());
  const Real f = Load(g, camera.far_clip());
  const bool parallel = camera.projection() == kProjectionParallel;
  // Depth runs from 0 at the near plane to the depth scale at the far one. With near 1, far 5 and
  // scale 8, z is 2 in parallel, and view depth 5 gives 2 * 5 - 2 = 8. In perspective z is 10, and
  // 10 * 5 - 10 = 40 divided by w = 5 is 8 again.
  const Real z = parallel ? sz / (f - n) : sz * f / (f - n);
  HostMatrix4 p{};
  p[0] = (sx * rx).Single();
  p[2] = (sx * rx * ox).Single();
  p[3] = (-(sx * ox)).Single();
  p[5] = (sy * ry).Single();
  p[6] = (sy * ry * oy).Single();
  p[7] = (-(sy * oy)).Single();
  p[10] = z.Single();
  p[11] = (-(n * z)).Single();
  // The last row picks w: the view depth for perspective, the constant 1 for parallel.
  p[14] = parallel ? 0.0f : 1.0f;
  p[15] = parallel ? 1.0f : 0.0f;

  StackLocal scratch(g, 64);
  g.Call(sym::game::MatrixInvert, scratch.Address(),
         g.Call(sym::game::FrameGetWorldMatrix, camera.frame().Get().address));
  // Copied to the host at once, because the same scratch matrix is overwritten by the
  // orthonormalised world matrix below. The first row is negated to mirror the camera's x axis.
  const HostMatrix4 v = Arranged(g, scratch.Address(), true);
  StoreRows(g, view_out, v);
  const u32 world = PartWorldMatrix(g, part);
  const HostMatrix4 t = Arranged(g, world, false);
  // Normals use the orthonormalised matrix, so a scaled part frame does not change their length.
  g.Call(sym::game::MatrixOrthoNormalize, scratch.Address(), world);
  StoreRows(g, normal_out, Arranged(g, scratch.Address(), false));
  scratch.Release();
  // Applied right to left: part to world, world to camera, camera to screen.
  StoreRows(g, wvp_out, MatrixMultiply4x4(p, MatrixMultiply4x4(v, t)));
}

void SkinLightingSetup(Env& g, u32 ambient_out, u32 directional_count, u32 directional,
                       u32 point_count, u32 point, u32 part) {
  // Both counts are cleared before the early returns, so the caller finds valid empty lists for an
  // unlit part or when no world is current.
  g.Store<u32>(directional_count, 0);
  g.Store<u32>(point_count, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if ((g[Guest<Geometry>{geometry}].format() & kFormatLit) == 0) {
    StoreSlot(g, ambient_out, 1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  // Ambient light starts as black with alpha 1, and this is what a lit part keeps without a world.
  StoreSlot(g, ambient_out, 0.0f, 0.0f, 0.0f, 1.0f);
  if (g.Load<u32>(kCurrentWorld) == 0) return;
  SkinCollectGlobalLights(g, ambient_out, directional, directional_count);
  SkinCollectLocalLights(g, point_count, point, part);
}

void SkinCollectGlobalLights(Env& g, u32 ambient, u32 directional, u32 directional_count) {
  const World world = g[Guest<World>{g.Load<u32>(kCurrentWorld)}];
  const u32 head = world.global_lights().address;
  // A circular list whose head is a bare link: an empty list points at itself and the loop body
  // never runs.
  for (u32 link = g.Load<u32>(head); link != head; link = g.Load<u32>(link)) {
    const u32 light = link - kLightWorldLink;
    const Light l = g[Guest<Light>{light}];
    if ((l.object_flags() & kLightsParts) == 0) continue;
    if (l.light_type() == kLightDirectional) {
      Append(g, directional, directional_count, light);
    } else if (l.light_type() == kLightAmbient) {
      for (u32 c = 0; c < 4; ++c) {
        g.Store<f32>(ambient + 4 * c,
                     (Load(g, g.Load<f32>(ambient + 4 * c)) + Load(g, l.colour()[c])).Single());
      }
    }
  }
  for (u32 c = 0; c < 4; ++c) {
    // Clamped once after all lights are summed, so two lights of 0.6 give 1.2 and end as 1. The
    // negated test also turns a NaN into 1.
    if (!(g.Load<f32>(ambient + 4 * c) < 1.0f)) g.Store<f32>(ambient + 4 * c, 1.0f);
  }
}

// Walks the part's sector ties and each sector's lights. Every call takes a new stamp, and a light
// that already carries it is skipped, so a light that reaches into several sectors is added once.
void SkinCollectLocalLights(Env& g, u32 point_count, u32 point, u32 part) {
  const u16 stamp = static_cast<u16>(g.Load<u16>(kEngineLightStamp) + 1);
  g.Store<u16>(kEngineLightStamp, stamp);
  const u32 ties = g[Guest<ModelPart>{part}].ties().address;
  for (u32 tie = g.Load<u32>(ties); tie != ties; tie = g.Load<u32>(tie)) {
    const u32 sector = g.Load<u32>(tie + 8);
    const u32 lights = g[Guest<WorldSector>{sector}].lights().address;
    for (u32 lt = g.Load<u32>(lights); lt != lights; lt = g.Load<u32>(lt)) {
      const u32 light = g.Load<u32>(lt + 8);
      if (light == 0) continue;
      const Light l = g[Guest<Light>{light}];
      if (l.stamp() == stamp || (l.object_flags() & kLightsParts) == 0) continue;
      // Stamped before the type test, so lights of other kinds are passed over on later sectors
      // too.
      l.stamp() = stamp;
      if (l.light_type() == kLightPoint) Append(g, point, point_count, light);
    }
  }
}

// Writes the directional entries, then the point groups, and returns the address just past the
// last one. An entry is 32 bytes: direction or position, then colour.
u32 SkinLightConstants(Env& g, u32 out, s32 directional_count, s32 directional_slots,
                       u32 directional, s32 point_count, s32 point_slots, u32 point, u32 part) {
  // Three parts: the part-space matrix, the inverse it is made from, and one 16-byte vector for
  // the transform results.
  StackLocal scratch(g, 2 * 64 + 16);
  const u32 l = scratch.Address();
  const u32 inverse = l + 64;
  const u32 v = inverse + 64;
  g.Call(sym::game::MatrixInvert, inverse, PartWorldMatrix(g, part));
  g.Call(sym::game::MatrixOrthoNormalize, l, inverse);
  for (s32 i = 0; i < directional_count; ++i) {
    const u32 light = g.Load<u32>(directional + 4 * static_cast<u32>(i));
    // Offset 32 is the third row of the light's matrix, its at axis, transformed as a vector so
    // that no translation enters.
    g.Call(sym::game::Vec3TransformVectors, v, LightWorldMatrix(g, light) + 32, 1u, l);
    PutSlot(g, out, g.Load<f32>(v), g.Load<f32>(v + 4), g.Load<f32>(v + 8), 0.0f);
    PutColour(g, out + 16, light);
    out += 32;
  }
  // Spare slots are zeroed so that the program reads black lights there instead of older contents.
  // The point groups begin after these entries.
  for (s32 i = directional_count; i < directional_slots; ++i, out += 32) {
    PutSlot(g, out, 0, 0, 0, 0);
    PutSlot(g, out + 16, 0, 0, 0, 0);
  }
  s32 k = 0;
  // Each group is one slot of reciprocal radii followed by up to four entries. Eight point slots
  // make two groups of 16 + 4 * 32 = 144 bytes; six make a second group of two, which fills lanes
  // 0 and 1.
  for (s32 remaining = point_slots; remaining > 0; remaining -= 4, k += 4) {
    const u32 radii = out;
    out += 16;
    const s32 group = remaining < 4 ? remaining : 4;
    for (s32 j = 0; j < group; ++j, out += 32) {
      // The lane holds a reciprocal, so this value on an empty slot amounts to a radius of
      // 0.0000001.
      f32 lane = kSkinFarRadiusLane;
      if (k + j < point_count) {
        const u32 light = g.Load<u32>(point + 4 * static_cast<u32>(k + j));
        g.Call(sym::game::Vec3TransformPoints, v, LightWorldMatrix(g, light) + 48, 1u, l);
        PutSlot(g, out, g.Load<f32>(v), g.Load<f32>(v + 4), g.Load<f32>(v + 8), 0.0f);
        PutColour(g, out + 16, light);
        lane = (1.0 / Load(g, g[Guest<Light>{light}].radius())).Single();
      } else {
        PutSlot(g, out, 0, 0, 0, 0);
        PutSlot(g, out + 16, 0, 0, 0, 0);
      }
      if (Fits(g, radii)) g.Store<f32>(radii + 4 * static_cast<u32>(j), lane);
    }
  }
  scratch.Release();
  return out;
}

void SkinBoneConstants(Env& g, u32 out, u32 part, u32 skin) {
  const u32 skeleton = g.Load<u32>(SkeletonWordOf(g, part));
  // A part without a skeleton leaves the palette as it was.
  if (skeleton == 0) return;
  const Skeleton sk = g[Guest<Skeleton>{skeleton}];
  const Skin s = SkinAt(g, skin);
  StackLocal scratch(g, 3 * 64);
  const u32 inverse = scratch.Address();
  const u32 product = inverse + 64;
  const u32 m = product + 64;
  g.Call(sym::game::MatrixInvert, inverse, PartWorldMatrix(g, part));
  const u32 flags = sk.flags();
  const u32 used = static_cast<u32>(s32{s.used_bones()});
  for (u32 i = 0; i < used && i < kSkinPaletteSize; ++i, out += 48) {
    if (!Fits(g, out)) break;
    // The palette is packed: entry i holds the bone that the slot table names, and that bone
    // number indexes the bind, node and skeleton matrices.
    const u32 b = static_cast<u32>(s32{s.slot_table()[i]});
    const u32 bind = s.bone_matrices() + 64 * b;
    // The frame mode is tested first and wins if both bits are set. Products apply left to right:
    // bind matrix, then the bone's pose, then the inverse of the part's world matrix. The local
    // mode leaves out the inverse, as its matrices are taken to be in the part's space already.
    if ((flags & kSkeletonModeFrames) != 0) {
      const u32 frame = g.Load<u32>(sk.nodes() + 16 * b + 12);
      g.Call(sym::game::MatrixMultiply, product, bind,
             g.Call(sym::game::FrameGetWorldMatrix, frame));
      g.Call(sym::game::MatrixMultiply, m, product, inverse);
    } else if ((flags & kSkeletonModeLocal) != 0) {
      g.Call(sym::game::MatrixMultiply, m, bind, sk.matrices() + 64 * b);
    } else {
      g.Call(sym::game::MatrixMultiply, product, bind, sk.matrices() + 64 * b);
      g.Call(sym::game::MatrixMultiply, m, product, inverse);
    }
    for (u32 r = 0; r < 3; ++r) {
      // Checked row by row, because an entry can straddle the limit: from slot 6, entry 61 covers
      // slots 189 to 191 and its third row is refused.
      PutSlot(g, out + 16 * r, Element(g, m, 0, r), Element(g, m, 1, r), Element(g, m, 2, r),
              Element(g, m, 3, r));
    }
  }
  scratch.Release();
}

// Stores 48 bytes with the position in the fourth lane of each row. Unlike the palette writer it
// applies no staging limit, so the caller must have room for three slots.
void MatrixToConstants3(Env& g, u32 out, u32 matrix) {
  for (u32 r = 0; r < 3; ++r) {
    StoreSlot(g, out + 16 * r, Element(g, matrix, 0, r), Element(g, matrix, 1, r),
              Element(g, matrix, 2, r), Element(g, matrix, 3, r));
  }
}
void MatrixToConstants3Copy(Env& g, u32 out, u32 matrix) {
  MatrixToConstants3(g, out, matrix);
}

void SkinMaterialColourConstant(Env& g, u32 material) {
  // One factor scales all four colour bytes, alpha included.
  const Real factor = Load(g, g.Load<f32>(kSkinColourScale)) * Load(g, g.Load<f32>(material + 20));
  StackLocal colour(g, 16);
  for (u32 c = 0; c < 4; ++c) {
    g.Store<f32>(colour.Address() + 4 * c,
                 (Load(g, static_cast<f32>(g.Load<u8>(material + 4 + c))) * factor).Single());
  }
  g.Call(sym::game::SdkDeviceSetVertexShaderConstant1Alt, kSkinMaterialSlot, colour.Address());
  colour.Release();
}
void SkinMaterialColourConstantCopy(Env& g, u32 material) {
  SkinMaterialColourConstant(g, material);
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkinCameraConstants),
    QV_SYMBOL_ROW(Cdecl, game::SkinLightingSetup),
    QV_SYMBOL_ROW(Regcall, game::SkinCollectGlobalLights, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::SkinCollectLocalLights, "eax ecx"),
    QV_SYMBOL_ROW(Cdecl, game::SkinLightConstants),
    QV_SYMBOL_ROW(Cdecl, game::SkinBoneConstants),
    QV_SYMBOL_ROW(Regcall, game::MatrixToConstants3, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::MatrixToConstants3Copy, "eax ecx"),
    QV_SYMBOL_ROW(Cdecl, game::SkinMaterialColourConstant),
    QV_SYMBOL_ROW(Cdecl, game::SkinMaterialColourConstantCopy),
};
}  // namespace

}  // namespace qv::game
