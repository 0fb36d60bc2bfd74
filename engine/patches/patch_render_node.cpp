/*
 * Draws a model part's patch geometry from a tessellated instance cached in the resource arena. A
 * draw asks the part for its subdivision level, sizes the result, and then reuses, refreshes or
 * rebuilds the cached instance before lights, transform and the draw callback. A build goes
 * through a temporary record that the mesh builder fills; its batches are then copied into an
 * arena block that also owns the vertex buffer. The arena is given PatchInstanceRelease as the
 * callback that returns this buffer, so freeing a block must go through the arena.
 */
#include "engine/patches/patch_render_node.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/resource_arena.h"
#include "engine/patches/grid_walks.h"
#include "engine/patches/mesh_instancing.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_module.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/utilities/effects_render.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/render_nodes.h"
#include "symbols/engine/core.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kReleaseCallback = sym::game::PatchInstanceRelease.address;

constexpr u32 kBlockData = ResourceArenaBlock::kSize;
constexpr u32 kTriangleStrip = 6;
// A mask of two bits, 2 and 4; either one of them asks for a refresh.
constexpr u16 kPointsChanged = 6;
constexpr s32 kIndicesPerBatch = 65535;
// Index storage starts 36 + 24 * batches bytes into the record, so this base leaves 24 bytes
// beyond the last index.
constexpr u32 kRecordBase = 60;

struct VertexLayout {
  u32 format;
  s32 stride;
};

// The format and the stride must grow together. Normals, colours and two texture sets give 0x002 +
// 0x010 + 0x040 + 0x200 = 0x252 and 12 + 12 + 4 + 16 = 44 bytes.
VertexLayout LayoutOf(u32 flags) {
  VertexLayout l{0x002, 12};
  if ((flags & kPatchFlagNormals) != 0) {
    l.format |= 0x010;
    l.stride += 12;
  }
  if ((flags & kPatchFlagColours) != 0) {
    l.format |= 0x040;
    l.stride += 4;
  }
  const u32 sets = (flags >> 16) & 0xFF;
  // A set count of 0 or above 4 adds neither format bits nor bytes.
  if (sets >= 1 && sets <= 4) {
    l.format |= sets * 0x100;
    l.stride += 8 * static_cast<s32>(sets);
  }
  return l;
}

struct Sizes {
  s32 vertices;
  s32 indices;
  s32 batches;
};

// Sized from the kinds the builders will give each patch, not from the mesh's own counts.
Sizes SizesFor(Env& g, u32 geometry, s32 n, u32 mesh_count) {
  const PatchKindCounts k = PatchCountKinds(g, geometry);
  const s32 r = k.rectangular;
  const s32 t = k.triangular;
  Sizes s{};
  s.vertices = r * RectVertexCount(n) + t * TriVertexCount(n);
  // A rectangle takes n rows of 2(n + 1) indices and a triangle n(n + 2), plus one when n is odd
  // to make that count even. Two more per patch join the strips, less two for the end. One of each
  // at n = 3 gives 24 + 15 + 2 + 2 - 2 + 1 = 42.
  s.indices = n * (2 * (n + 1) * r + (n + 2) * t) + 2 * r + 2 * t - 2 + ((n & 1) != 0 ? t : 0);
  // The room reserved for batches, not the final number: Build reads the count back from the
  // record.
  s.batches = (s.indices / kIndicesPerBatch + 1) * static_cast<s32>(mesh_count);
  return s;
}

u32 Allocate(Env& g, u32 bytes) {
  return g.Call(EngineMemory(g).allocate(), bytes);
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// A refresh passes storage 0, as it rewrites vertices and needs no index room.
void FillRecord(const PatchBuildRecord& r, u32 storage, const Sizes& s, u32 flags, s32 stride) {
  r.index_storage() = storage;
  r.index_capacity() = s.indices;
  r.batches() = s.batches;
  r.vertex_count() = s.vertices;
  r.flags() = flags;
  r.stride() = stride;
}

// Rewrites positions and normals in place; when no record can be had the instance is drawn
// as it is and the changes wait for the next draw.
void Refresh(Env& g, const Geometry& geo, u32 geometry, PatchInstance instance, const Sizes& s,
             u32 flags, s32 n) {
  const u32 record = Allocate(g, kRecordBase + 24 * static_cast<u32>(s.batches));
  if (record == 0) return;
  const PatchBuildRecord r = g[Guest<PatchBuildRecord>{record}];
  FillRecord(r, 0, s, flags, instance.stride());
  PatchVertexBufferLockAt(g, instance.vertex_buffer(), 0, 0, 0, r.Address() + 16);
  PatchMeshRefreshSse(g, Guest<PatchBuildRecord>{record}, geometry, n);
  Free(g, record);
  // Cleared after the rewrite, so an early return above leaves the request standing. The whole
  // word is cleared, not just the two bits that led here.
  geo.lock() = 0;
}

u32 Translucency(Env& g, const Geometry& geo, u32 flags) {
  const u32 colours = geo.prelight();
  if ((flags & kPatchFlagColours) == 0 || colours == 0) return 0;
  u32 alpha = 0xFF;
  for (s32 v = 0; v < geo.vertex_count(); ++v) {
    // The alpha is the fourth byte of a colour. The AND stays 0xFF only while each alpha is 0xFF;
    // a single 254 turns it into 0xFE and the instance counts as translucent.
    alpha &= g.Load<u8>(colours + 4 * static_cast<u32>(v) + 3);
  }
  return alpha != 0xFF ? 1 : 0;
}

// Builds the instance into the slot; 0 (nothing made, the buffer released) on failure.
u32 Build(Env& g, const Geometry& geo, u32 geometry, u32 owner, u32 slot, const Sizes& s, u32 flags,
          u16 serial, s32 n) {
  const VertexLayout layout = LayoutOf(flags);
  StackLocal out(g, 4);
  PatchVertexBufferCreate(g, static_cast<u32>(layout.stride * s.vertices), 0, layout.format, 0,
                          out.Address());
  const u32 buffer = g.Load<u32>(out.Address());
  out.Release();
  // PatchVertexBufferCreate stores 0 on failure, so the stored word is tested and not the returned
  // result.
  if (buffer == 0) return 0;
  const u32 b_records = static_cast<u32>(s.batches);
  const u32 record = Allocate(g, kRecordBase + 2 * (static_cast<u32>(s.indices) + 12 * b_records));
  if (record == 0) {
    g.Call(sym::game::SdkResourceRelease, buffer);
    return 0;
  }
  const PatchBuildRecord r = g[Guest<PatchBuildRecord>{record}];
  FillRecord(r, record + 36 + 24 * b_records, s, flags, layout.stride);
  // The lock writes its pointer at offset 16 of the record, where the builder takes it from; the
  // lock must come before the build.
  PatchVertexBufferLockAt(g, buffer, 0, 0, 0, r.Address() + 16);
  PatchMeshBuildSse(g, Guest<PatchBuildRecord>{record}, geometry, n);
  const u32 used = static_cast<u32>(r.batches());
  const Guest<PatchBatch> batches{record + kPatchBatchRecords};
  // The 40-byte instance and its 28-byte batches, rounded up to 16: one batch gives (28 + 55) &
  // ~15 = 80.
  const u32 head = (28 * used + 55) & ~15u;
  u32 size = head;
  for (u32 i = 0; i < used; ++i) {
    // Each index list is padded to 16 bytes as well: 42 indices take 84 bytes and reserve 96.
    size += (2 * static_cast<u32>(g[batches.At(i)].index_count()) + 15) & ~15u;
  }
  // The arena records the block in the slot, where the next draw looks for it. On failure both the
  // record and the vertex buffer are still held here and must be given back.
  const u32 block = g.Call(sym::game::ResourceArenaAlloc, owner, slot, size, kReleaseCallback);
  if (block == 0) {
    Free(g, record);
    g.Call(sym::game::SdkResourceRelease, buffer);
    return 0;
  }
  const u32 data = block + kBlockData;
  // Clears the fields not set below, such as the last word of each batch, and the padding between
  // the lists.
  for (u32 k = 0; k < size; ++k) g.Store<u8>(data + k, 0);
  const PatchInstance instance = g[Guest<PatchInstance>{data}];
  instance.serial() = serial;
  instance.batch_count() = static_cast<u16>(used);
  instance.primitive() = kTriangleStrip;
  instance.vertex_count() = s.vertices;
  instance.stride() = layout.stride;
  // From here on the block owns the buffer, and the release callback gives it back.
  instance.vertex_buffer() = buffer;
  instance.translucent() = Translucency(g, geo, flags);
  instance.batches() = data + kPatchInstanceBatches;
  u32 list = data + head;
  for (u32 i = 0; i < used; ++i) {
    const PatchBatch from = g[batches.At(i)];
    const PatchInstanceBatch to =
        g[Guest<PatchInstanceBatch>{data + kPatchInstanceBatches + PatchInstanceBatch::kSize * i}];
    const s32 count = from.index_count();
    to.first_vertex() = from.first_vertex();
    to.vertex_count() = from.vertex_count();
    to.index_count() = count;
    to.indices() = list;
    to.material() = from.material();
    to.vertex_format() = layout.format;
    const u16 first = static_cast<u16>(from.first_vertex());
    for (s32 k = 0; k < count; ++k) {
      const u32 at = 2 * static_cast<u32>(k);
      // Indices in the record count from the batch's first vertex; the instance needs them from
      // the start of the buffer. With a first vertex of 16, index 3 becomes 19.
      g.Store<u16>(list + at, static_cast<u16>(g.Load<u16>(from.first_index() + at) + first));
    }
    // Must round exactly as the size loop above does, or the lists would run past the block.
    list += (2 * static_cast<u32>(count) + 15) & ~15u;
  }
  Free(g, record);
  return block;
}

}  // namespace

// Returns 0 when no instance could be built, and 1 otherwise, even if there was nothing to draw.
u32 PatchRenderNode(Env& g, u32 node, u32 parameters) {
  const u32 part = g.Load<u32>(parameters);
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 geometry = p.geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 header = geo.mesh_header();
  if (geo.vertex_count() == 0 || header == 0 || g[Guest<MeshHeader>{header}].mesh_count() == 0) {
    return 1;
  }
  const PatchPartData data = PatchPartDataOf(g, part);
  const s32 n = static_cast<s32>(
      g.Call(GuestFn<u32(u32, u32)>{data.level_callback()}, part, u32{data.level_data()}));
  const u32 flags = g[Guest<PatchMesh>{data.mesh()}].format();
  const MeshHeader h = g[Guest<MeshHeader>{header}];
  const Sizes s = SizesFor(g, geometry, n, h.mesh_count());
  // With one morph target the instance hangs on the geometry, so parts that use this geometry
  // share it. Otherwise each part keeps its own.
  const bool shared = geo.morph_target_count() == 1;
  const u32 owner = shared ? geometry : part;
  const u32 slot = shared ? geometry + 100 : part + 20;
  u32 block = g.Load<u32>(slot);
  const PatchInstance current = g[Guest<PatchInstance>{block + kBlockData}];
  // The block test must come first, since the view above is formed even from a zero slot. The
  // vertex count stands in for the level: one quad and one triangle have 26 vertices at level 3
  // and 40 at level 4.
  if (block != 0 && current.serial() == h.serial() && current.vertex_count() == s.vertices) {
    if ((geo.lock() & kPointsChanged) != 0) Refresh(g, geo, geometry, current, s, flags, n);
    MeshInstanceTouch(g, block);
  } else {
    // Freeing runs the release callback, so the old vertex buffer goes before a new one is made.
    if (block != 0) g.Call(sym::game::ResourceArenaFree, block);
    block = Build(g, geo, geometry, owner, slot, s, flags, h.serial(), n);
    if (block == 0) return 0;
  }
  g.Call(sym::game::ModelPartApplyLights, part);
  SetWorldTransform(g, p.frame().Get().address);
  // The word that PatchNodeSetUp copied from the part render node.
  const u32 render = g.Load<u32>(g[Guest<PipelineNode>{node}].private_table() + 12);
  if (render != 0) {
    g.Call(GuestFn<u32(u32, u32, u32, u32)>{render}, block + kBlockData, part, 1u,
           u32{geo.format()});
  }
  return 1;
}

void PatchInstanceRelease(Env& g, u32 block) {
  const PatchInstance instance = g[Guest<PatchInstance>{block + kBlockData}];
  if (instance.vertex_buffer() != 0) {
    g.Call(sym::game::SdkResourceRelease, u32{instance.vertex_buffer()});
    // Zeroed so that a second release of the same block does nothing.
    instance.vertex_buffer() = 0;
  }
}

void PatchDiscard(Env&, u32) {}

// The length alone reaches the SDK call; the usage, format and pool are ignored. The out word is
// written on failure too, with 0.
u32 PatchVertexBufferCreate(Env& g, u32 length, u32, u32, u32, u32 out) {
  const u32 buffer = g.Call(sym::game::SdkCreateVertexBuffer, length);
  g.Store<u32>(out, buffer);
  return buffer != 0 ? 0 : kErrorOutOfMemoryResult;
}

u32 PatchVertexBufferLockAt(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out) {
  return VertexBufferLockAt(g, buffer, flags, offset, size, out);
}

u32 PatchVertexBufferLockAtResult(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out) {
  return VertexBufferLockAtAddress(g, buffer, flags, offset, size, out);
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchRenderNode),
    QV_SYMBOL_ROW(Cdecl, game::PatchInstanceRelease),
    QV_SYMBOL_ROW(Stdcall, game::PatchDiscard),
    QV_SYMBOL_ROW(RegcallPop, game::PatchVertexBufferCreate, "eax"),
    QV_SYMBOL_ROW(RegcallPop, game::PatchVertexBufferLockAt, "ecx eax"),
    QV_SYMBOL_ROW(RegcallPop, game::PatchVertexBufferLockAtResult, "ecx eax"),
};
}  // namespace

}  // namespace qv::game
