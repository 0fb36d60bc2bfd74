/*
 * Attaches billboard sets to model parts through a plugin word in the part, and draws them from
 * the part's render callback. BillboardModuleAttach has to succeed first, as it fixes where that
 * word lies. BillboardSetCreate then makes part and set, gets element storage from a data hook or
 * one of two layout functions, and runs the setup hook. BillboardPartRender later runs the set's
 * update and draw hooks and may go on to the saved renderer. Locking and unlocking components
 * gathers the changed mask passed to the update hook. The sets share one quad index list, which
 * grows on demand.
 */
#include "engine/utilities/billboard_sets.h"

#include <cstdint>

#include "engine/core/guest_locals.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kOpaqueBlack = 0xFF000000;  // bytes 0, 0, 0, 255
// Written to all three coordinates of all four corners, so a collapsed quad shrinks to one point
// and has no area.
constexpr f32 kCollapsed = -666.0f;

BillboardSet SetAt(const Env& g, u32 set) {
  return g[Guest<BillboardSet>{set}];
}
// The offset is stored by BillboardModuleAttach, so this address means nothing until that has
// succeeded.
u32 PlugWord(const Env& g, u32 part) {
  return part + g.Load<u32>(kBillboardPartOffset);
}
// Takes a 64-bit size so that a caller's count times stride cannot wrap first. A size that does
// not fit 32 bits gives 0, the same result callers treat as a failed allocation.
u32 Allocate(Env& g, u64 size) {
  if (size > UINT32_MAX) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}
// Rounds up by at most 15 bytes, for example 0x1004 to 0x1010. The layout functions ask for 16
// spare bytes to leave room for this.
u32 Align16(u32 address) {
  return (address + 15) & ~15u;
}
// A negative capacity counts as 0 instead of turning into a huge unsigned count.
u32 Capacity(s32 n) {
  return n > 0 ? static_cast<u32>(n) : 0;
}
// The first material of the part's geometry, 0 without one.
u32 FirstMaterial(const Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return 0;
  const MaterialList list = g[GeometryAt(g, geometry).materials()];
  return list.count() > 0 ? g.Load<u32>(list.entries()) : 0;
}
// Lays out the stored components with the given offsets and stride, in storage order.
template <typename Place>
void ForStored(u32 flags, Place place) {
  // Both layout functions walk this twice, once to add up sizes and once to place arrays. The
  // fixed order makes the two walks agree.
  for (const u32 code : kBillboardStorageOrder) {
    if ((flags & code) != 0) place(code, BillboardComponentSize(code));
  }
}

}  // namespace

u32 BillboardSetOf(const Env& g, u32 part) {
  return g.Load<u32>(PlugWord(g, part));
}

u32 BillboardModuleAttach(Env& g) {
  // A negative offset means the registration failed. The part plugin is registered only after the
  // engine plugin has its offset.
  const s32 engine = g.Call(sym::game::EngineRegisterPlugin, 4, kBillboardPlugin,
                            sym::game::BillboardEngineConstruct.address,
                            sym::game::BillboardEngineDestruct.address);
  g.Store<s32>(kBillboardEngineOffset, engine);
  if (engine < 0) return 0;
  const s32 part = g.Call(sym::game::ModelPartRegisterPlugin, 4, kBillboardPlugin,
                          sym::game::BillboardPartConstruct.address,
                          sym::game::BillboardPartDestruct.address, 0);
  g.Store<s32>(kBillboardPartOffset, part);
  return part >= 0 ? 1 : 0;
}

u32 BillboardPartConstruct(Env& g, u32 part, u32 /*offset*/, u32 /*size*/) {
  // Zero stands for "no set"; BillboardPartDestruct and BillboardSetExists test for it.
  g.Store<u32>(PlugWord(g, part), 0);
  return part;
}

u32 BillboardPartDestruct(Env& g, u32 part, u32 /*offset*/, u32 /*size*/) {
  const u32 set = BillboardSetOf(g, part);
  if (set != 0) {
    const BillboardSet s = SetAt(g, set);
    const u32 storage = s.storage();
    // The block address is kept in storage, not the aligned address the arrays use, because the
    // block is what has to be freed. This also frees storage supplied by a data hook.
    if (storage != 0) Free(g, storage);
    // A point set's vertex record and buffer go with it.
    if (s.point_flag() == 1 && s.point_record() != 0) {
      // The buffer handle lives inside the record, so it is read and released before the record is
      // freed. It can be 0, since BillboardPointRecordCreate accepts a missing buffer.
      const u32 buffer = g[Guest<BillboardPoints>{s.point_record()}].buffer();
      if (buffer != 0) g.Call(sym::game::SdkResourceRelease, buffer);
      Free(g, s.point_record());
    }
    Free(g, set);
    g.Store<u32>(PlugWord(g, part), 0);
  }
  return part;
}

u32 BillboardEngineConstruct(Env& /*g*/, u32 globals, u32 /*offset*/, u32 /*size*/) {
  return globals;
}

u32 BillboardEngineDestruct(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const u32 list = g.Load<u32>(kBillboardIndexList);
  if (list != 0) Free(g, list);
  // Clearing both words makes the next BillboardSetupHook build a new list instead of using the
  // freed one.
  g.Store<u32>(kBillboardIndexList, 0);
  g.Store<u32>(kBillboardIndexCapacity, 0);
  return globals;
}

u32 BillboardSetExists(Env& g, u32 part) {
  return part != 0 && BillboardSetOf(g, part) != 0 ? 1 : 0;
}

u32 BillboardSetLayoutInfo(Env& g, u32 part) {
  // Hands out the guest address of the count inside the set, not a copy, so it is valid as long as
  // the set lives. The part must have a set.
  return SetAt(g, BillboardSetOf(g, part)).component_count().Address();
}

u32 BillboardSetLockComponent(Env& g, u32 part, u32 out, u32 code, u32 flags) {
  const BillboardSet set = SetAt(g, BillboardSetOf(g, part));
  const BillboardArray o = g[Guest<BillboardArray>{out}];
  // A component the set does not store gives a null array, stride 0 and result 0, so callers can
  // test either the result or the array.
  if ((code & set.format()) == 0) {
    o.array() = 0;
    o.stride() = 0;
    return 0;
  }
  const u32 at = BillboardArrayOffset(code);
  if (at != 0) {
    const BillboardArray a = g[set.ArrayAt(at)];
    o.array() = a.array().Get();
    o.stride() = a.stride().Get();
  }
  // An interleaved set has a non-zero element size, which is the step between elements for all its
  // components. Separate arrays leave it at 0 and keep their own strides.
  if (set.element_size() != 0) o.stride() = set.element_size().Get();
  // The component is noted as pending here and reaches the changed mask in BillboardSetUnlock. The
  // caller's flag bits are noted along with it.
  if (o.array() != 0 && (flags & kBbLockPending) != 0) set.pending() |= code | flags;
  return 1;
}

void BillboardSetUnlock(Env& g, u32 part) {
  const BillboardSet set = SetAt(g, BillboardSetOf(g, part));
  // Merged with OR, so several lock and unlock rounds between two renders add up: 0x001 and then
  // 0x002 leave both bits set.
  set.changed() |= set.pending().Get();
  set.pending() = 0;
}

// Has the parameters of an update hook. It replaces the mask where BillboardSetUnlock adds to it.
u32 BillboardKeepChangedMask(Env& g, u32 part, u32 /*p*/, s32 /*live*/, u32 mask) {
  SetAt(g, BillboardSetOf(g, part)).changed() = mask;
  return 1;
}

u32 BillboardPartRender(Env& g, u32 part) {
  const BillboardSet set = SetAt(g, BillboardSetOf(g, part));
  const u32 p = set.Public();
  if (set.update_hook() != 0) {
    // The update hook runs even when no element is live, and the mask is cleared only after the
    // hook has received it.
    g.Call(GuestFn<u32(u32, u32, s32, u32)>{set.update_hook()}, part, p, set.live().Get(),
           set.changed().Get());
    set.changed() = 0;
  }
  // Read after the update hook, so a count changed by the hook takes effect in this same render.
  const s32 live = set.live();
  if (live == 0) return part;
  // A draw hook returning 1 asks for the saved renderer as well; another value means drawing is
  // finished. Without a draw hook the saved renderer runs.
  if (set.draw_hook() != 0 &&
      g.Call(GuestFn<u32(u32, u32, s32)>{set.draw_hook()}, part, p, live) != 1) {
    return part;
  }
  g.Call(GuestFn<u32(u32)>{set.saved_render()}, part);
  return part;
}

u32 BillboardSetCreate(Env& g, s32 capacity, u32 flags, s32 point_flag) {
  const u32 part = g.Call(sym::game::ModelPartCreate);
  if (part == 0) return 0;
  const u32 address = Allocate(g, kBillboardSetBytes);
  if (address == 0) {
    g.Call(sym::game::ModelPartDestroy, part);
    return 0;
  }
  const BillboardSet set = SetAt(g, address);
  const ModelPart mp = g[Guest<ModelPart>{part}];
  // The part's renderer must be saved before the next line replaces it, or BillboardPartRender
  // would end up calling itself.
  set.saved_render() = mp.render().Get().address;
  mp.render() = sym::game::BillboardPartRender;
  set.capacity() = capacity;
  set.live() = 0;
  set.format() = BillboardFormatFromFlags(g, flags);
  set.point_flag() = point_flag;
  // All bits set, so the first update treats the whole set as changed.
  set.changed() = 0xFFFFFFFF;
  set.pending() = 0;
  set.storage() = 0;
  g.Store<u32>(PlugWord(g, part), address);
  // The default hooks are copied into the set, so changing the defaults later affects sets created
  // afterwards and not this one.
  set.data_hook() = g.Load<u32>(kBillboardDefaultHooks);
  set.setup_hook() = g.Load<u32>(kBillboardDefaultHooks + 4);
  set.update_hook() = g.Load<u32>(kBillboardDefaultHooks + 8);
  set.draw_hook() = g.Load<u32>(kBillboardDefaultHooks + 12);
  const u32 p = set.Public();
  // Destroying the part is enough here: its plugin word already holds the set, so
  // BillboardPartDestruct finds and frees it together with its storage.
  const auto fail = [&] {
    g.Call(sym::game::ModelPartDestroy, part);
    return 0u;
  };
  if (set.data_hook() == 0) {
    const u32 laid = (flags & kBbInterleaved) != 0
                         ? BillboardLayoutInterleaved(g, flags, address, point_flag)
                         : BillboardLayoutSeparate(g, flags, address, point_flag);
    // Capacity 0 still succeeds, because the layout functions allocate the 16 spare bytes even for
    // no elements.
    if (laid != 1 && set.storage() == 0) return fail();
  } else {
    // BillboardPartDestruct returns this block to the engine's free function, so a data hook has
    // to allocate it from the matching allocator.
    set.storage() =
        g.Call(GuestFn<u32(u32, s32, u32, s32)>{set.data_hook()}, p, capacity, flags, point_flag);
    if (set.storage() == 0) return fail();
  }
  if (g.Call(GuestFn<u32(u32, u32, s32, u32, s32)>{set.setup_hook()}, part, p, capacity, flags,
             point_flag) != 1) {
    return fail();
  }
  set.pivot_x() = 0.0f;
  set.pivot_y() = 0.0f;
  set.width() = 1.0f;
  set.height() = 1.0f;
  set.angle() = 0.0f;
  set.colour() = kOpaqueBlack;
  for (u32 i = 0; i < 4; ++i) g.Store<u32>(set.CornerColours() + 4 * i, kOpaqueBlack);
  const f32 coordinates[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (u32 i = 0; i < 8; ++i) g.Store<f32>(set.TexCoords() + 4 * i, coordinates[i]);
  SetMatrixIdentity(g, Guest<Matrix>{set.Matrix()});
  const u32 material = FirstMaterial(g, part);
  if (material != 0) g.Call(sym::game::MaterialSetTexture, material, 0);
  StackLocal value(g, 4);
  // States 10, 11 and 12 are read in this order, so the order of the three addresses decides which
  // field gets which value.
  const u32 kept[3] = {set.kept_source_blend().Address(), set.kept_destination_blend().Address(),
                       set.kept_vertex_alpha().Address()};
  for (u32 i = 0; i < 3; ++i) {
    g.Call(sym::game::EngineGetRenderState, 10 + i, value.Address());
    g.Store<u32>(kept[i], g.Load<u32>(value.Address()));
  }
  value.Release();
  return part;
}

// A matrix already places, sizes and turns its element, so it drops those three components;
// without one, position is forced on. Low bits 0x0F, for example, become 0x0A, which keeps colour
// and matrix.
u32 BillboardFormatFromFlags(Env& /*g*/, u32 flags) {
  u32 w = flags;
  if ((flags & kBbMatrix) == 0) {
    w |= kBbPosition;
  } else {
    w &= ~(kBbPosition | kBbSize | kBbAngle);
  }
  if ((w & (kBbSeparate | kBbInterleaved)) == 0) w |= kBbInterleaved;
  return w;
}

u32 BillboardLayoutSeparate(Env& g, u32 flags, u32 address, s32 /*point_flag*/) {
  const BillboardSet set = SetAt(g, address);
  const u32 n = Capacity(set.capacity());
  set.pending() = 0;
  set.component_count() = 0;
  // The component bits are cleared and set again for what is really laid out, so
  // BillboardSetLockComponent can take a set bit as proof of an array.
  set.format() &= ~kBbComponentBits;
  u64 size = 0;
  ForStored(flags, [&](u32 code, u32 bytes) {
    size += u64{bytes} * n;
    set.format() |= code;
    set.component_count() += 1;
  });
  // Ten elements with a 12-byte position, 4-byte colour and 8-byte size need 240 bytes, so 256 are
  // requested.
  const u32 block = Allocate(g, size + 16);
  if (block == 0) return 0;
  u32 at = Align16(block);
  ForStored(flags, [&](u32 code, u32 bytes) {
    const BillboardArray a = g[set.ArrayAt(BillboardArrayOffset(code))];
    a.array() = at;
    a.stride() = static_cast<s32>(bytes);
    at += bytes * n;
  });
  set.storage() = block;
  // Zero marks the separate layout for BillboardSetLockComponent, which then reports each array's
  // own stride.
  set.element_size() = 0;
  return 1;
}

u32 BillboardLayoutInterleaved(Env& g, u32 flags, u32 address, s32 /*point_flag*/) {
  const BillboardSet set = SetAt(g, address);
  set.component_count() = 0;
  set.format() &= ~kBbComponentBits;
  u32 e = 0;
  ForStored(flags, [&](u32 code, u32 bytes) {
    e += bytes;
    set.format() |= code;
    set.component_count() += 1;
  });
  // With an aligned base, rounding the element size starts each element on a 16-byte boundary. A
  // 64-byte matrix and a 4-byte colour make 68 bytes, rounded to 80.
  if ((flags & kBbMatrix) != 0) e = Align16(e);
  set.element_size() = static_cast<s32>(e);
  const u32 block = Allocate(g, u64{e} * Capacity(set.capacity()) + 16);
  if (block == 0) return 0;
  const u32 base = Align16(block);
  u32 offset = 0;
  ForStored(flags, [&](u32 code, u32 bytes) {
    const BillboardArray a = g[set.ArrayAt(BillboardArrayOffset(code))];
    a.array() = base + offset;
    // The arrays start at different offsets inside the first element but share the whole element
    // as their stride.
    a.stride() = static_cast<s32>(e);
    offset += bytes;
  });
  set.storage() = block;
  return 1;
}

u32 BillboardSetupHook(Env& g, u32 part, u32 p, s32 capacity, u32 flags, s32 point_flag) {
  const BillboardSet set = SetAt(g, p - kBillboardPublicAt);
  // Flags 0x10080017 have the normal bit and match both masks below, which turns 0x72 into 0x7E.
  u32 format = (flags & kBbNormal) != 0 ? 0x72 : 0x02;
  if ((flags & 0x40042) != 0) format |= kFormatPrelight;
  if ((flags & 0x180180) != 0) format |= kFormatOneTextureSet;
  // A geometry or material that cannot be made fails the create.
  const u32 geometry = g.Call(sym::game::GeometryCreateWithRadius, 1.0f);
  if (geometry == 0) return 0;
  GeometryAt(g, geometry).format() = format;
  const u32 material = g.Call(sym::game::MaterialCreate);
  if (material == 0) {
    g.Call(sym::game::GeometryRelease, geometry);
    return 0;
  }
  const Material m = g[Guest<Material>{material}];
  m.ambient() = 0.3f;
  m.second() = 1.0f;
  m.diffuse() = 1.0f;
  StackLocal scratch(g, Triangle::kSize);
  // The triangle is a throwaway. The call is made so that the material enters the geometry's list,
  // where FirstMaterial looks for it.
  g.Call(sym::game::TriangleSetMaterial, geometry, scratch.Address(), material);
  scratch.Release();
  g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0);
  // These drop the references held since creation, and come after the part has taken the geometry
  // and the geometry the material.
  g.Call(sym::game::GeometryRelease, geometry);
  g.Call(sym::game::MaterialRelease, material);

  const u32 n = Capacity(capacity);
  const u64 indices = u64{6} * n;
  const u32 list = g.Load<u32>(kBillboardIndexList);
  // The list is rebuilt only when it is missing or too short for this set, so smaller sets use the
  // front part of a longer list.
  if (list == 0 || g.Load<u32>(kBillboardIndexCapacity) < indices) {
    if (list != 0) Free(g, list);
    g.Store<u32>(kBillboardIndexList, 0);
    g.Store<u32>(kBillboardIndexCapacity, static_cast<u32>(indices));
    const u32 made = Allocate(g, 2 * indices);
    if (made != 0) {
      const u16 pattern[6] = {0, 1, 2, 0, 2, 3};
      for (u32 j = 0; j < n; ++j) {
        for (u32 k = 0; k < 6; ++k) {
          // Quad j uses vertices 4j to 4j + 3; quad 1 gets 4, 5, 6, 4, 6, 7. Indices are 16 bits
          // wide, so they reach vertex 65535, the last corner of quad 16383.
          g.Store<u16>(made + 12 * j + 2 * k, static_cast<u16>(4 * j + pattern[k]));
        }
      }
    }
    g.Store<u32>(kBillboardIndexList, made);
  }
  set.colour() = kOpaqueBlack;
  if (point_flag == 1) {
    return BillboardPointRecordCreate(g, part, p, capacity, flags, 1);
  }
  BillboardChooseWriters(g, part);
  // Must follow BillboardChooseWriters, which selects the geometry versions of these two steps.
  // Direct drawing needs no final step and uses its own quad setup.
  set.final_step() = 0;
  set.quad_setup() = sym::game::BillboardQuadSetup.address;
  return 1;
}

// Picks the functions that fill a quad from the set's format, so they must be chosen again if the
// format changes. Where several bits compete the first match wins: a matrix outranks fixed axes,
// then angle, then size.
void BillboardChooseWriters(Env& g, u32 part) {
  const BillboardSet set = SetAt(g, BillboardSetOf(g, part));
  const u32 w = set.format();
  const bool a = (w & kBbPivot) != 0;
  set.quad_setup() = sym::game::BillboardGeometrySetUp.address;
  set.final_step() = sym::game::BillboardGeometryFinish.address;
  u32 corners = 0;
  if ((w & kBbMatrix) != 0) {
    corners = (a ? sym::game::BillboardCornersMatrixPivot.address
                 : sym::game::BillboardCornersMatrix.address);
  } else if ((w & kBbFixedAxes) != 0) {
    corners = (a ? sym::game::BillboardCornersFixedPivot.address
                 : sym::game::BillboardCornersFixed.address);
  } else if ((w & kBbAngle) != 0) {
    corners = (w & kBbSize) != 0 ? (a ? sym::game::BillboardCornersRotatedSizedPivot.address
                                      : sym::game::BillboardCornersRotatedSized.address)
                                 : (a ? sym::game::BillboardCornersRotatedPivot.address
                                      : sym::game::BillboardCornersRotated.address);
  } else if ((w & kBbSize) != 0) {
    corners = (a ? sym::game::BillboardCornersSizedPivot.address
                 : sym::game::BillboardCornersSized.address);
  } else {
    // Quads with neither matrix, angle nor size share the corner writers of fixed-axis sets.
    corners = (a ? sym::game::BillboardCornersFixedPivot.address
                 : sym::game::BillboardCornersFixed.address);
  }
  set.corner_writer() = corners;
  // Stays 0 when the format has no texture coordinates. Per-element data is preferred to data held
  // once for the set.
  u32 texture = 0;
  if ((w & kBbTexRect) != 0) {
    texture = sym::game::BillboardWriteElementTexRect.address;
  } else if ((w & kBbCornerTexCoords) != 0) {
    texture = sym::game::BillboardWriteCornerTexCoords.address;
  } else if ((w & kBbSetTexRect) != 0) {
    texture = sym::game::BillboardWriteSetTexRect.address;
  } else if ((w & kBbSetCornerTexCoords) != 0) {
    texture = sym::game::BillboardWriteSetCornerTexCoords.address;
  }
  set.texture_writer() = texture;
  // Unlike the texture and normal writers this is never 0: without other colour bits the set's
  // single colour is used.
  u32 colour = sym::game::BillboardWriteSetColour.address;
  if ((w & kBbColour) != 0) {
    colour = sym::game::BillboardWriteElementColour.address;
  } else if ((w & kBbCornerColours) != 0) {
    colour = sym::game::BillboardWriteCornerColours.address;
  } else if ((w & kBbSetCornerColours) != 0) {
    colour = sym::game::BillboardWriteSetCornerColours.address;
  }
  set.colour_writer() = colour;
  set.normal_writer() = (w & kBbNormal) != 0 ? sym::game::BillboardWriteNormals.address : 0;
}

u32 BillboardPointRecordCreate(Env& g, u32 /*part*/, u32 p, s32 capacity, u32 flags,
                               s32 /*point_flag*/) {
  // A record that cannot be made fails the create; a missing vertex buffer does not.
  const u32 record = Allocate(g, BillboardPoints::kSize);
  if (record == 0) return 0;
  const BillboardPoints r = g[Guest<BillboardPoints>{record}];
  const u32 size = BillboardPointVertexSize(g, flags);
  r.vertex_size() = static_cast<s32>(size);
  r.buffer() = g.Call(sym::game::SdkCreateVertexBuffer, size * Capacity(capacity));
  r.locked() = 0;
  // Remembers that the vertices carry no colour of their own.
  r.no_colour() = (flags & kBbColour) == 0 ? 1 : 0;
  SetAt(g, p - kBillboardPublicAt).point_record() = record;
  return 1;
}

u32 BillboardPointVertexSize(Env& /*g*/, u32 flags) {
  // Position takes 12 bytes and colour 4, so flags 0x01 give 12 and 0x03 give 16.
  return ((flags & 0x01) != 0 ? 12u : 0u) + ((flags & 0x02) != 0 ? 4u : 0u);
}

void BillboardPartSetMaterial(Env& g, u32 part, u32 material) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const Geometry geo = GeometryAt(g, geometry);
  // Read before any triangle changes material, since the geometry's first material may differ
  // afterwards. The word is carried over to the new material as its pipeline.
  const u32 word = g.Load<u32>(FirstMaterial(g, part) + 8);
  if (geo.triangle_count() != 0) {
    g.Call(sym::game::GeometryLock, geometry, kLockTriangles);
    const u32 n = static_cast<u32>(s32{geo.triangle_count()});
    for (u32 i = 0; i < n; ++i) {
      g.Call(sym::game::TriangleSetMaterial, geometry, geo.TriangleAt(i).address, material);
    }
    g.Call(sym::game::GeometryUnlock, geometry);
  } else {
    // The mesh header is set aside so that GeometryLock finds none to act on, and is put back
    // before the unlock.
    const u32 meshes = geo.mesh_header();
    geo.mesh_header() = 0;
    g.Call(sym::game::GeometryLock, geometry, kLockTriangles);
    geo.mesh_header() = meshes;
    g.Call(sym::game::GeometryUnlock, geometry);
  }
  g[Guest<Material>{material}].pipeline() = word;
}

// Works on the half-open range from first to end and leaves the geometry locked, even for an empty
// range. The caller has to call GeometryUnlock.
void BillboardCollapseQuads(Env& g, u32 part, s32 first, s32 end) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  g.Call(sym::game::GeometryLock, geometry, 2);
  const u32 positions = g[GeometryAt(g, geometry).TargetAt(0)].positions();
  for (s32 q = first; q < end; ++q) {
    for (u32 k = 0; k < 12; ++k) {
      g.Store<f32>(positions + 48 * static_cast<u32>(q) + 4 * k, kCollapsed);
    }
  }
}

namespace {

// Ties each function to its symbol and calling convention. The Regcall rows name the registers of
// the leading arguments, flags in eax and the set's address in esi, so a change to those
// parameters must be matched here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BillboardModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPartConstruct),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPartDestruct),
    QV_SYMBOL_ROW(Cdecl, game::BillboardEngineConstruct),
    QV_SYMBOL_ROW(Cdecl, game::BillboardEngineDestruct),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetExists),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetLayoutInfo),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetLockComponent),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetUnlock),
    QV_SYMBOL_ROW(Cdecl, game::BillboardKeepChangedMask),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPartRender),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetCreate),
    QV_SYMBOL_ROW(Regcall, game::BillboardFormatFromFlags, "eax"),
    QV_SYMBOL_ROW(Regcall, game::BillboardLayoutSeparate, "eax esi"),
    QV_SYMBOL_ROW(Regcall, game::BillboardLayoutInterleaved, "eax esi"),
    QV_SYMBOL_ROW(Cdecl, game::BillboardSetupHook),
    QV_SYMBOL_ROW(Cdecl, game::BillboardChooseWriters),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointRecordCreate),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPointVertexSize),
    QV_SYMBOL_ROW(Cdecl, game::BillboardPartSetMaterial),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCollapseQuads),
};

}  // namespace
}  // namespace qv::game
