/*
 * Turns a mesh header into one device-ready block and fills the vertex buffer its meshes share.
 * MeshInstanceCreate sizes and allocates the block, copies the indices and then calls the node's
 * instance callback, which may refuse the result. GeometryBuildVertexBuffer writes the vertices
 * interleaved, one part a pass, and takes a shader from the cache by vertex format. Stride, format
 * bits and shader declaration must agree on the parts and their order. MeshInstanceRelease drops
 * the buffer, while cached shaders stay until VertexFormatCacheRelease.
 */
#include "engine/worlds/mesh_instances.h"

#include <algorithm>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kMeshEntriesAt = 16;
constexpr u32 kInstanceFixedBytes = 56;  // the instance header and the index area's alignment
constexpr u32 kFormatSlots = kVertexShaderCacheSlots;

// Declaration tokens: stream 0, the three registers of position, packed normal and colour,
// two floats of a texture-coordinate set (| its register) and the end.
constexpr u32 kTokenStream0 = 0x20000000;
constexpr u32 kTokenPosition = 0x40320000;
constexpr u32 kTokenNormal = 0x40160002;
constexpr u32 kTokenColour = 0x40400003;
constexpr u32 kTokenTexCoord = 0x40220000;
constexpr u32 kTokenEnd = 0xFFFFFFFF;
constexpr u32 kDeclarationWords = 8;

Guest<Mesh> MeshEntry(Guest<MeshHeader> header, u32 i) {
  return {header.address + kMeshEntriesAt + Mesh::kSize * i};
}

// A product of a normal component and its scale as a 32-bit integer: truncated toward
// zero, 0 outside the 32-bit range.
u32 Fixed(Real v) {
  const double x = v.value();
  // The test is negated so that NaN also gives 0. The bounds admit values such as -2147483648.5,
  // which truncate back into range.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return 0;
  return static_cast<u32>(cpu::TruncateToInt<s32>(x));
}

}  // namespace

// Packs x into bits 0-10, y into bits 11-21 and z into bits 22-31 as signed fields. With a scale
// of 1023, x = -1 becomes -1023, which the mask keeps as 0x401; z needs no mask because the shift
// drops its high bits.
u32 PackNormalOf(const Env& g, Real x, Real y, Real z) {
  const Real sxy = Load(g, g.Load<f32>(kPackedNormalScaleXY));
  const Real sz = Load(g, g.Load<f32>(kPackedNormalScaleZ));
  return (Fixed(x * sxy) & 0x7FF) | (Fixed(y * sxy) & 0x7FF) << 11 | Fixed(z * sz) << 22;
}

u32 PackNormal(Env& g, u32 normal) {
  const Vec3Value n = LoadVec3(g, Guest<Vec3>{normal});
  return PackNormalOf(g, n.x, n.y, n.z);
}

u32 VertexBufferData(Env& g, u32 buffer) {
  return g.Call(sym::game::SdkVertexBufferLock, buffer, 0u);
}

u32 MeshInstanceCreate(Env& g, u32 object, u32 tag, u32 slot, Guest<MeshHeader> header,
                       u32 vertex_count, Guest<RenderNodePrivate> node_private, u32 plain) {
  const MeshHeader h = g[header];
  const u32 n = h.mesh_count();
  u64 data = kInstanceFixedBytes + u64{InstanceMesh::kSize} * n;
  for (u32 i = 0; i < n; ++i) {
    // Each index copy is rounded up to 16 bytes: one mesh of 3 indices needs 56 + 28 + 16 = 100.
    // The sum is 64-bit so that the check below can see an overflow.
    data += (2 * u64{g[MeshEntry(header, i)].index_count()} + 15) & ~u64{15};
  }
  if (data + ResourceArenaBlock::kSize > 0xFFFFFFFFu) return 0;
  const u32 d = static_cast<u32>(data);
  const u32 release = sym::game::MeshInstanceRelease.address;
  u32 block = 0;
  if (plain == 0) {
    block = g.Call(sym::game::ResourceArenaAlloc, tag, slot, d, release);
  } else {
    block = g.Call(EngineMemory(g).allocate(), d + ResourceArenaBlock::kSize);
    if (block != 0) {
      const ResourceArenaBlock b = g[Guest<ResourceArenaBlock>{block}];
      b.next() = 0;
      b.previous() = 0;
      b.size() = d + ResourceArenaBlock::kSize;
      b.user() = 0;
      b.owner_slot() = 0;
      b.release_callback() = GuestFn<u32(u32)>{release};
    }
    // Stored even when the allocation failed, so the slot then holds 0 and not an old address.
    g.Store<u32>(slot, block);
  }
  if (block == 0) return 0;

  const MeshInstance instance = g[Guest<MeshInstance>{block}];
  const u32 meshes = block + MeshInstance::kMeshesAt;
  // Later code relies on these zeros: a vertex_buffer of 0 means there is nothing to release, and
  // vertex_alpha is set but not cleared.
  ZeroGuest(g, instance.Header().address, InstanceHeader::kSize + InstanceMesh::kSize * n);
  const InstanceHeader ih = g[instance.Header()];
  ih.size() = d;
  ih.serial() = u16{h.serial()};
  ih.mesh_count() = static_cast<u16>(n);
  // The mesh kind picks a code byte in the module block, and the code indexes the table of 32-bit
  // primitive types.
  const u32 code = g.Load<u8>(MeshModuleBlock(g).Address() + 8 + h.kind());
  ih.primitive() = g.Load<u32>(kHardwarePrimitiveTypes + 4 * code);
  ih.vertex_count() = vertex_count;
  ih.first_mesh() = meshes;
  ih.end_mesh() = meshes + InstanceMesh::kSize * n;

  u32 area = Align16(meshes + InstanceMesh::kSize * n);
  for (u32 i = 0; i < n; ++i) {
    const Mesh entry = g[MeshEntry(header, i)];
    const InstanceMesh m = g[Guest<InstanceMesh>{meshes + InstanceMesh::kSize * i}];
    const u32 c = entry.index_count();
    // An empty mesh keeps its zero range. Indices 7, 9, 8 give first_vertex 7 and a span of 3.
    if (c > 0) {
      u16 low = 0xFFFF;
      u16 high = 0;
      for (u32 k = 0; k < c; ++k) {
        const u16 index = g.Load<u16>(entry.indices() + 2 * k);
        low = std::min(low, index);
        high = std::max(high, index);
      }
      m.first_vertex() = low;
      m.vertex_span() = u32{high} - low + 1;
    }
    m.index_count() = c;
    m.material() = u32{entry.material()};
    CopyGuest(g, area, entry.indices(), 2 * c);
    m.indices() = area;
    area = Align16(area + 2 * c);
  }

  const RenderNodePrivate p = g[node_private];
  // Runs last, on a complete header, and passes the header's address, not the block's. A result of
  // 0 undoes the creation; with no callback the instance is returned without a vertex buffer.
  if (p.instance().Get() && g.Call(p.instance(), object, instance.Header().address, 0u) == 0) {
    if (plain == 0) {
      g.Call(sym::game::ResourceArenaFree, block);
    } else {
      g.Store<u32>(slot, 0);
      g.Call(EngineMemory(g).free(), block);
    }
    return 0;
  }
  return block;
}

// Takes the block address, as the arena header's release callback. Zeroing the field makes a
// second call do nothing.
void MeshInstanceRelease(Env& g, u32 block) {
  const InstanceHeader ih = g[g[Guest<MeshInstance>{block}].Header()];
  if (ih.vertex_buffer() == 0) return;
  g.Call(sym::game::SdkResourceRelease, u32{ih.vertex_buffer()});
  ih.vertex_buffer() = 0;
}

// A refill (reuse not 0) keeps the stride, format, shaders and buffer of the first build. The
// caller must pass the same parts and set count again, because offsets follow the arguments while
// the stride comes from the header.
u32 GeometryBuildVertexBuffer(Env& g, Guest<InstanceHeader> inst, u32 positions, u32 normals,
                              u32 byte_normals, u32 colours, s32 k, u32 sets, u32 reuse) {
  k = std::min(k, kMaxVertexSets);
  const u32 n_sets = k > 0 ? static_cast<u32>(k) : 0;
  const InstanceHeader ih = g[inst];
  if (reuse == 0) {
    const bool normal = normals != 0 || byte_normals != 0;
    const u32 stride =
        (positions != 0 ? 12 : 0) + (normal ? 4 : 0) + (colours != 0 ? 4 : 0) + 8 * n_sets;
    // Eight times the set count is both the sets' byte size and the count moved into bits 3-5.
    // Position, normal, colour and two sets give stride 12 + 4 + 4 + 16 = 36 and format 0x17.
    const u32 format = ((positions != 0 ? kVertexPosition : 0) + (normal ? kVertexNormal : 0)) |
                       (colours != 0 ? kVertexColour : 0) | ((8 * n_sets) & kVertexSetBits);
    ih.stride() = stride;
    ih.format() = format;
    const u32 shader = VertexFormatGetShader(g, format);
    for (u32 m = ih.first_mesh(); m != ih.end_mesh(); m += InstanceMesh::kSize) {
      g[Guest<InstanceMesh>{m}].vertex_shader() = shader;
    }
    ih.vertex_buffer() = g.Call(sym::game::SdkCreateVertexBuffer, u32{ih.vertex_count()} * stride);
    if (ih.vertex_buffer() == 0) return 0;
  }
  const u32 data = VertexBufferData(g, ih.vertex_buffer());
  const u32 count = ih.vertex_count();
  const u32 stride = ih.stride();
  u32 at = data;
  if (positions != 0) {
    for (u32 v = 0; v < count; ++v) CopyGuest(g, at + stride * v, positions + 12 * v, 12);
    at += 12;
  }
  if (normals != 0) {
    for (u32 v = 0; v < count; ++v) g.Store<u32>(at + stride * v, PackNormal(g, normals + 12 * v));
    at += 4;
  } else if (byte_normals != 0) {
    // Used only without float normals. Three signed bytes are scaled and packed; the fourth is not
    // read.
    const Real unit = Load(g, g.Load<f32>(kByteNormalScale));
    for (u32 v = 0; v < count; ++v) {
      const u32 b = byte_normals + 4 * v;
      const auto component = [&](u32 i) {
        return Load(g, static_cast<f32>(g.Load<s8>(b + i))) * unit;
      };
      g.Store<u32>(at + stride * v, PackNormalOf(g, component(0), component(1), component(2)));
    }
    at += 4;
  }
  if (colours != 0) {
    for (u32 v = 0; v < count; ++v) {
      const u32 rgba = g.Load<u32>(colours + 4 * v);
      const u32 alpha = rgba >> 24;
      g.Store<u32>(at + stride * v, ArgbOfBytes(rgba));
      // One alpha below 0xFF marks the whole instance, and a refill with opaque colours leaves the
      // mark.
      if (alpha != 0xFF) ih.vertex_alpha() = 1;
    }
    at += 4;
  }
  for (u32 s = 0; s < n_sets; ++s) {
    const u32 coordinates = g.Load<u32>(sets + 4 * s);
    for (u32 v = 0; v < count; ++v) CopyGuest(g, at + stride * v, coordinates + 8 * v, 8);
    at += 8;
  }
  return 1;
}

u32 VertexFormatGetShader(Env& g, u32 format) {
  // The device call below writes the handle straight into this slot, so the next request for the
  // format returns it at once.
  const u32 slot = kVertexShaderCache + 4 * (format % kFormatSlots);
  if (g.Load<u32>(slot) != 0) return g.Load<u32>(slot);
  StackLocal declaration(g, 4 * kDeclarationWords);
  u32 at = declaration.Address();
  const auto token = [&](u32 word) {
    g.Store<u32>(at, word);
    at += 4;
  };
  // The tokens carry no offsets, so their order must match the order in which
  // GeometryBuildVertexBuffer lays out the parts.
  token(kTokenStream0);
  if ((format & kVertexPosition) != 0) token(kTokenPosition);
  if ((format & kVertexNormal) != 0) token(kTokenNormal);
  if ((format & kVertexColour) != 0) token(kTokenColour);
  const u32 sets = std::min<u32>((format & kVertexSetBits) >> kVertexSetShift, kMaxVertexSets);
  for (u32 i = 0; i < sets; ++i) token(kTokenTexCoord | g.Load<u32>(kTexCoordRegisters + 4 * i));
  token(kTokenEnd);
  const u32 failed =
      g.Call(sym::game::SdkDeviceCreateVertexShader, declaration.Address(), 0u, slot, 0u);
  declaration.Release();
  // Clearing the slot keeps a failed creation from passing as a cached handle; a later call tries
  // again.
  if (failed != 0) {
    g.Store<u32>(slot, 0);
    return 0;
  }
  return g.Load<u32>(slot);
}

// Forgets the handles without deleting their shaders, unlike VertexFormatCacheRelease.
void VertexFormatCacheReset(Env& g) {
  ZeroGuest(g, kVertexShaderCache, 4 * kFormatSlots);
  g.Store<u32>(kVertexShaderCacheValid, 1);
}

void VertexFormatCacheRelease(Env& g) {
  for (u32 i = 0; i < kFormatSlots; ++i) {
    const u32 slot = kVertexShaderCache + 4 * i;
    if (g.Load<u32>(slot) == 0) continue;
    g.Call(sym::game::SdkDeviceDeleteVertexShader, g.Load<u32>(slot));
    g.Store<u32>(slot, 0);
  }
  g.Store<u32>(kVertexShaderCacheValid, 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MeshInstanceCreate),
    QV_SYMBOL_ROW(Cdecl, game::MeshInstanceRelease),
    QV_SYMBOL_ROW(Cdecl, game::GeometryBuildVertexBuffer),
    QV_SYMBOL_ROW(Cdecl, game::VertexFormatGetShader),
    QV_SYMBOL_ROW(Cdecl, game::VertexFormatCacheReset),
    QV_SYMBOL_ROW(Cdecl, game::VertexFormatCacheRelease),
};

}  // namespace
}  // namespace qv::game
