/*
 * Draws model parts and world sectors from a cached instance block that holds mesh records, then
 * packed vertices, then 16-bit triangle list indices. A node body compares the block's serial with
 * that of the mesh header: a match reuses the block, anything else has it replaced.
 * PacketInstanceSize sets the room in a block and PacketBuildMeshes fills it, so the two must
 * agree on how many indices each kind of mesh writes. SendMeshes then opens a packet for each mesh
 * that has something to draw, points it at the block's vertices and indices, fills its object and
 * state records and passes it on through the node.
 */
#include "engine/worlds/packet_instances.h"

#include <algorithm>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/packets.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/render_nodes.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kGeometryInstanceAt = 100;
constexpr u32 kPartInstanceAt = 20;
constexpr u32 kSectorInstanceAt = 52;
// Meshes of such a header use consecutive vertices, and their index arrays are never read. The bit
// is independent of kHeaderStrips, so there are four combinations to handle.
constexpr u32 kHeaderSequential = 0x100;
constexpr u32 kHeaderStrips = 0x1;
constexpr u32 kVertexStride = PacketVertex::kSize;
constexpr u32 kUvStride = 8;
// A request for one refresh: the part's node body clears it when it adds kMorphLockFlags to the
// lock value.
constexpr u32 kMorphRefresh = 0x1;
constexpr u32 kMorphLockFlags = 6;
// These numbers are compared with bytes loaded from kLockFlagRefreshTable, so they must keep the
// values used there. The morph refresh rewrites positions and normals, the full one the whole
// block apart from its serial.
enum Refresh : u8 { kRefreshNothing = 0, kRefreshMorph = 1, kRefreshAll = 2 };

// The entries begin first_mesh_offset bytes behind the header, which need not be directly after
// it.
Guest<Mesh> MeshAt(const Env& g, Guest<MeshHeader> header, u32 i) {
  const MeshHeader h = g[header];
  return {h.Address() + MeshHeader::kSize + h.first_mesh_offset() + Mesh::kSize * i};
}
// A block has no gaps: mesh records, vertices, indices. With n meshes and v vertices the indices
// start at kMeshesAt + PacketMesh::kSize * n + kVertexStride * v. PacketInstanceSize and
// PacketBuildMeshes count on the same order.
u32 MeshesOf(u32 block) {
  return block + PacketInstance::kMeshesAt;
}
u32 VerticesOf(const Env& g, Guest<MeshHeader> header, u32 block) {
  return MeshesOf(block) + PacketMesh::kSize * u32{g[header].mesh_count()};
}
u32 IndicesOf(const Env& g, Guest<MeshHeader> header, u32 block, u32 vertex_count) {
  return VerticesOf(g, header, block) + kVertexStride * vertex_count;
}
// A strip of fewer than three indices makes no triangle.
u32 StripTriangles(u32 count) {
  return count >= 3 ? count - 2 : 0;
}
// Swaps the lowest and the third byte and keeps the other two: 0x80332211 becomes 0x80112233.
u32 PackRgba(u32 bytes) {
  return (bytes & 0xFF000000) | (bytes & 0xFF) << 16 | (bytes & 0xFF00) | (bytes >> 16 & 0xFF);
}
// Moves whole words, so the byte count must be a multiple of 4; a count of 10 would copy 12.
void CopyWords(const Env& g, u32 to, u32 from, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

// A new block of the owner's, its serial set; 0 when the arena has none.
u32 NewInstance(Env& g, u32 owner, u32 slot, Guest<MeshHeader> header, u32 vertex_count) {
  // The stale block is given back before the new one is sized, so the old instance is gone even
  // when the header is then refused.
  const u32 stale = g.Load<u32>(slot);
  if (stale != 0) g.Call(sym::game::ResourceArenaFree, stale);
  const u32 size = PacketInstanceSize(g, header, vertex_count);
  if (size == 0) return 0;
  const u32 block = g.Call(sym::game::ResourceArenaAlloc, owner, slot, size, 0u);
  if (block == 0) return 0;
  // The node bodies compare this copy with the header on the next draw; without it the block would
  // not be recognised as current.
  g[Guest<PacketInstance>{block}].serial() = u32{g[header].serial()};
  return block;
}

// Writes everything but the serial, in a new block or a reused one. The vertex count has to be the
// one the block was sized with, because it decides where the indices start.
void FillPartInstance(Env& g, u32 part, u32 geometry, Guest<MeshHeader> header, u32 block) {
  const u32 vertices = VerticesOf(g, header, block);
  const u32 n = static_cast<u32>(s32{g[Guest<Geometry>{geometry}].vertex_count()});
  PartPacketFillVertices(g, part, geometry, vertices, kVertexStride);
  PacketBuildMeshes(g, header, block, MeshesOf(block), IndicesOf(g, header, block, n));
}

void FillRenderState(Env& g, Guest<PacketRenderState> state, const Material& material,
                     bool textured) {
  // Starts from the module's defaults, so a mesh without a texture keeps their raster, addressing
  // and filter.
  CopyWords(g, state.address, g[PipelineModuleBlock(g)].default_block().address,
            PacketRenderState::kSize);
  const PacketRenderState s = g[state];
  if (textured && material.texture() != 0) {
    const Texture t = g[Guest<Texture>{material.texture()}];
    const u32 modes = t.modes();
    s.texture_raster() = u32{t.raster()};
    // Bits 8 to 11 hold the U mode and bits 12 to 15 the V mode: modes of 0x2106 give 1 for U and
    // 2 for V.
    s.address_u() = modes >> 8 & 0xF;
    s.address_v() = modes >> 12 & 0xF;
    s.filter() = u32{t.filter()};
  }
  // Decided by the material's alpha alone; the alpha of the vertex colours is not looked at here.
  if (material.alpha() != 0xFF) s.flags() |= kRenderStateVertexAlpha;
}

// The object record's words that come from the mesh and its material.
void FillObject(const Env& g, const PacketObject& o, u32 flags, const PacketMesh& mesh, u32 block) {
  const Material material = g[Guest<Material>{mesh.material()}];
  o.flags() = flags;
  o.material() = u32{mesh.material()};
  CopyWords(g, o.Factors(), material.Address() + 12, 12);
  o.texture() = u32{material.texture()};
  o.colour() = u32{material.colour()};
  o.pipeline() = u32{material.pipeline()};
  // PacketBuildMeshes has expanded strips into separate triangles, so one primitive type fits
  // every mesh. A sequential list may keep leftover indices, and the division drops them: five
  // indices count as one triangle.
  o.primitive() = kPrimitiveTriangleList;
  o.triangles() = mesh.index_count() / 3;
  o.vertex_count() = u32{mesh.vertex_count()};
  o.clip_or() = 0;
  o.clip_and() = 0;
  o.mesh() = u32{mesh.source()};
  o.instance() = block;
}

// One packet for each mesh with vertices and indices; `object` fills the matrices.
template <class FillMatrices>
void SendMeshes(Env& g, Guest<PipelineNode> node, u32 data, Guest<MeshHeader> header, u32 block,
                u32 flags, u32 textured_flags, FillMatrices fill_matrices) {
  const u32 n = g[header].mesh_count();
  for (u32 i = 0; i < n; ++i) {
    const PacketMesh mesh = g[Guest<PacketMesh>{MeshesOf(block) + PacketMesh::kSize * i}];
    // Tested before a packet is opened. A strip of two indices, or one whose triangles all repeat
    // a vertex, ends up with no indices and is skipped here.
    if (mesh.vertex_count() == 0 || mesh.index_count() == 0) continue;
    const u32 packet = g.Call(sym::game::PacketBeginForNode, node.address);
    u32 c[4] = {};
    for (u32 k = 0; k < 4; ++k) c[k] = g.Call(sym::game::ClusterOpenForWrite, packet, k);
    if (c[kPacketObjectCluster] != 0) {
      g.Call(sym::game::ClusterAllocate, c[kPacketObjectCluster], 1u, PacketObject::kSize);
    }
    if (c[kPacketStateCluster] != 0) {
      g.Call(sym::game::ClusterAllocate, c[kPacketStateCluster], 1u, PacketRenderState::kSize);
    }
    const u32 object_at = c[0] != 0 ? u32{g[Guest<Cluster>{c[0]}].data()} : 0;
    const u32 state_at = c[3] != 0 ? u32{g[Guest<Cluster>{c[3]}].data()} : 0;
    // Without its records the mesh is neither filled nor drawn.
    if (object_at == 0 || state_at == 0) {
      g.Call(sym::game::PacketDestroy, packet);
      continue;
    }
    if (c[kPacketVertexCluster] != 0) {
      // The packet gets an address inside the instance block that starts at the mesh's own first
      // vertex, which is why the built indices count from that vertex and not from the start of
      // the block.
      g.Call(sym::game::ClusterAttachExternal, c[kPacketVertexCluster], u32{mesh.first_vertex()},
             kVertexStride, u32{mesh.vertex_count()});
    }
    if (c[kPacketIndexCluster] != 0) {
      g.Call(sym::game::ClusterAttachExternal, c[kPacketIndexCluster], u32{mesh.indices()}, 2u,
             u32{mesh.index_count()});
    }
    const PacketObject o = g[Guest<PacketObject>{object_at}];
    FillObject(g, o, flags, mesh, block);
    fill_matrices(o);
    // The record was written straight through the cluster's data address, so the number of used
    // elements is set by hand.
    g[Guest<Cluster>{c[0]}].used() = 1;
    FillRenderState(g, Guest<PacketRenderState>{state_at}, g[Guest<Material>{mesh.material()}],
                    (flags & textured_flags) != 0);
    g[Guest<Cluster>{c[3]}].used() = 1;
    PacketNodeFinish(g, node, data);
  }
}

// The position, then the normal, of a vertex blended between two targets.
void Blend(const Env& g, u32 out, u32 a, u32 b, Real t) {
  // Each component is a + (b - a) * t, worked out in Real and narrowed only for the store: 2 and 6
  // at t = 0.25 give 3.
  for (u32 k = 0; k < 12; k += 4) {
    const Real pa = Load(g, g.Load<f32>(a + k));
    const Real pb = Load(g, g.Load<f32>(b + k));
    g.Store<f32>(out + k, (pa + (pb - pa) * t).Single());
  }
}

void StoreDefaultNormal(const Env& g, u32 out) {
  CopyWords(g, out, kPacketDefaultNormal, 12);
}

}  // namespace

// Needs a running pipeline, whose address is loaded without a test. Only a pending packet changes
// state; in any other state the packet is returned as it is.
Guest<Packet> PacketNodeTake(Env& g) {
  const Guest<Pipeline> running{g.Load<u32>(kRunningPipeline)};
  const Pipeline p = g[running];
  if (p.packet_state() == kPacketPending) p.packet_state() = kPacketInUse;
  return {p.packet()};
}

u32 PacketNodeFinish(Env& g, Guest<PipelineNode> node, u32 data) {
  NodePassOn(g, node, 0, data);
  return 1;
}

u32 PacketNodeRewind(Env& g, Guest<Packet> packet, u32 index) {
  const Guest<Cluster> cluster = PacketCluster(g, packet, index);
  if (!cluster) return 0;
  const Cluster c = g[cluster];
  // Moves only the current position back to the first element; the used count stays as it was.
  c.current() = u32{c.data()};
  return c.data();
}

// Returns 0 for a header that must not be built: an index outside the vertices, mesh counts that
// disagree with the total, sequential meshes that need too many vertices, or a size past 32 bits.
// The arena header is not part of the result and is added only for the overflow test.
u32 PacketInstanceSize(const Env& g, Guest<MeshHeader> header, u32 vertex_count) {
  const MeshHeader h = g[header];
  const u32 n = h.mesh_count();
  const bool sequential = (h.kind() & kHeaderSequential) != 0;
  const bool strips = (h.kind() & kHeaderStrips) != 0;
  // The index area holds the larger of what the build writes and the header's triangles (its
  // total less two a mesh for strips, its total over 3 for lists): a sequential list writes
  // every index of its mesh, a total of 3k + 1 or 3k + 2 among them, while indexed lists of
  // 4 and 5 write two triangles where the header counts three.
  u64 written = 0, counted = 0, spanned = 0;
  for (u32 i = 0; i < n; ++i) {
    const Mesh m = g[MeshAt(g, header, i)];
    const u32 count = m.index_count();
    counted += count;
    if (strips) {
      // Five strip indices make three triangles and so nine written indices. Triangles that repeat
      // a vertex are counted although the build may leave them out, so this is an upper bound.
      written += 3 * u64{StripTriangles(count)};
    } else {
      // An indexed list loses its incomplete last triangle, so 5 indices count as 3, just as
      // PacketBuildMeshes writes them.
      written += sequential ? count : count - count % 3;
    }
    if (sequential) {
      // Sequential meshes take their vertices one run after another, so it is the sum of the
      // counts that has to fit the vertex count.
      spanned += count;
      continue;
    }
    const u32 source = m.indices();
    // One index at or beyond the vertex count refuses the whole header. PacketBuildMeshes repeats
    // no such test and relies on this one.
    for (u32 k = 0; k < count; ++k)
      if (g.Load<u16>(source + 2 * k) >= vertex_count) return 0;
  }
  // A header whose meshes' counts are not its total, or whose meshes reach past the object's
  // vertices, is refused: its instance would be drawn from past its block.
  if (counted != h.total_indices() || spanned > vertex_count) return 0;
  // Ten indices in two strips give 10 - 4 = 6 triangles. A total of at most two a mesh gives none,
  // since the subtraction would wrap.
  const u64 triangles = strips ? (counted > 2 * u64{n} ? counted - 2 * u64{n} : 0) : counted / 3;
  const u64 indices = std::max(written, 3 * triangles);
  // The leading 4 bytes are the room ahead of the mesh records. A single strip of six indices adds
  // 2 * 12 bytes of indices for its four triangles.
  const u64 size = 4 + u64{PacketMesh::kSize} * n + u64{kVertexStride} * vertex_count + 2 * indices;
  if (size + ResourceArenaBlock::kSize > 0xFFFFFFFFu) return 0;
  return static_cast<u32>(size);
}

u32 PartPacketInstanceNodeDefinition() {
  return kPartPacketInstanceNodeDefinitionRecord;
}

u32 PartPacketInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const u32 part = g.Load<u32>(data);
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 geometry = p.geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const Guest<MeshHeader> header{geo.mesh_header()};
  const u32 vertex_count = static_cast<u32>(s32{geo.vertex_count()});
  // A geometry whose unlock failed keeps no mesh header: no meshes.
  if (vertex_count == 0 || !header || g[header].mesh_count() == 0) return 1;
  // With a single morph target the vertices are the same for every part, so the block hangs on the
  // geometry and is shared. With several, the blend depends on the part, and each part keeps a
  // block of its own.
  const bool shared = s32{geo.morph_target_count()} == 1;
  const u32 owner = shared ? geometry : part;
  const u32 slot = shared ? geometry + kGeometryInstanceAt : part + kPartInstanceAt;
  u32 block = g.Load<u32>(slot);
  if (block != 0 && g[Guest<PacketInstance>{block}].serial() == u32{g[header].serial()}) {
    MeshInstanceTouch(g, block);
    u32 lock = geo.lock();
    // The part's request is folded into the lock value so that one table lookup decides for both.
    // Clearing the bit keeps the refresh from being repeated on the next draw.
    if ((p.morph_flags() & kMorphRefresh) != 0) {
      lock |= kMorphLockFlags;
      p.morph_flags() = p.morph_flags() & ~kMorphRefresh;
    }
    // The lock value is an index into the table; a value beyond its last entry asks for a full
    // refill and reads nothing.
    const u8 refresh =
        lock < kLockFlagRefreshEntries ? g.Load<u8>(kLockFlagRefreshTable + lock) : u8{kRefreshAll};
    if (refresh == kRefreshMorph) {
      // Colours, texture coordinates and indices do not depend on the morph, so they stay as they
      // were built.
      PartPacketMorphVertices(g, part, geometry, VerticesOf(g, header, block), kVertexStride);
    } else if (refresh == kRefreshAll) {
      FillPartInstance(g, part, geometry, header, block);
    }
  } else {
    block = NewInstance(g, owner, slot, header, vertex_count);
    if (block != 0) FillPartInstance(g, part, geometry, header, block);
  }
  geo.lock() = 0;
  // With no block the part is left undrawn, but the node still reports success.
  if (block == 0) return 1;
  const u32 frame = p.frame().Get().address;
  SendMeshes(g, node, data, header, block, geo.format(), kFormatOneTextureSet,
             [&](const PacketObject& o) {
               CopyWords(g, o.ObjectMatrix(), g.Call(sym::game::FrameGetWorldMatrix, frame),
                         Matrix::kSize);
               // The object matrix has to be filled first: it is copied here and then combined
               // with the matrix 32 bytes into the current camera.
               CopyWords(g, o.CameraMatrix(), o.ObjectMatrix(), Matrix::kSize);
               const u32 camera = g.Load<u32>(kCurrentCamera);
               g.Call(sym::game::MatrixTransform, o.CameraMatrix(), camera + 32, u32{kCombinePost});
             });
  return 1;
}

u32 SectorPacketInstanceNodeDefinition() {
  return kSectorPacketInstanceNodeDefinitionRecord;
}

u32 SectorPacketInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const u32 sector = g.Load<u32>(data);
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const Guest<MeshHeader> header{s.mesh_header()};
  const u32 vertex_count = s.vertex_count();
  if (vertex_count == 0 || !header || g[header].mesh_count() == 0) return 1;
  const u32 slot = sector + kSectorInstanceAt;
  u32 block = g.Load<u32>(slot);
  // The serial is all that decides here, with no lock value or refresh table, so a sector's
  // changed vertices are picked up only along with a new serial.
  if (block != 0 && g[Guest<PacketInstance>{block}].serial() == u32{g[header].serial()}) {
    MeshInstanceTouch(g, block);
  } else {
    block = NewInstance(g, sector, slot, header, vertex_count);
    if (block == 0) return 1;
    SectorPacketFillVertices(g, sector, VerticesOf(g, header, block), kVertexStride);
    PacketBuildMeshes(g, header, block, MeshesOf(block), IndicesOf(g, header, block, vertex_count));
  }
  const u32 flags = g[Guest<World>{g.Load<u32>(kCurrentWorld)}].format();
  SendMeshes(g, node, data, header, block, flags, kWorldOneSet | kWorldManySets,
             [&](const PacketObject& o) {
               // The sector's positions are used as they are, with no frame of their own, so the
               // object matrix is the identity and the camera's matrix serves alone.
               SetMatrixIdentity(g, Guest<Matrix>{o.ObjectMatrix()});
               const u32 camera = g.Load<u32>(kCurrentCamera);
               CopyWords(g, o.CameraMatrix(), camera + 32, Matrix::kSize);
             });
  return 1;
}

// Writes what does not change with morphing and leaves positions and normals to
// PartPacketMorphVertices, so that a morph refresh can run that second half by itself.
void PartPacketFillVertices(Env& g, u32 part, u32 geometry, u32 first, u32 stride) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 n = static_cast<u32>(s32{geo.vertex_count()});
  const u32 flags = geo.format();
  if ((flags & kFormatOneTextureSet) != 0) {
    const u32 uv = geo.texture_sets()[0];
    for (u32 i = 0; i < n; ++i) {
      const PacketVertex v = g[Guest<PacketVertex>{first + stride * i}];
      v.u() = g.Load<f32>(uv + kUvStride * i);
      v.v() = g.Load<f32>(uv + kUvStride * i + 4);
    }
  }
  const bool prelit = (flags & kFormatPrelight) != 0;
  const u32 prelight = geo.prelight();
  for (u32 i = 0; i < n; ++i) {
    g[Guest<PacketVertex>{first + stride * i}].colour() =
        prelit ? PackRgba(g.Load<u32>(prelight + 4 * i)) : kNoPrelightMarker;
  }
  PartPacketMorphVertices(g, part, geometry, first, stride);
}

void PartPacketMorphVertices(Env& g, u32 part, u32 geometry, u32 first, u32 stride) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 n = static_cast<u32>(s32{geo.vertex_count()});
  const u32 targets = static_cast<u32>(s32{geo.morph_target_count()});
  const bool normals = (geo.format() & kFormatNormals) != 0;
  const u32 a = p.first_target();
  const u32 b = p.second_target();
  // These cases need no blending. If either target is out of range the first one is used,
  // otherwise the one that both name: with three targets, 1 and 3 give target 0, while 2 and 2
  // give target 2.
  if (a >= targets || b >= targets || a == b) {
    const u32 alone = a >= targets || b >= targets ? 0 : a;
    const MorphTarget t = g[geo.TargetAt(alone)];
    for (u32 i = 0; i < n; ++i) {
      const PacketVertex v = g[Guest<PacketVertex>{first + stride * i}];
      CopyWords(g, v.Position(), t.positions() + 12 * i, 12);
      if (normals) {
        CopyWords(g, v.Normal(), t.normals() + 12 * i, 12);
      } else {
        StoreDefaultNormal(g, v.Normal());
      }
    }
    return;
  }
  const MorphTarget ta = g[geo.TargetAt(a)];
  const MorphTarget tb = g[geo.TargetAt(b)];
  // The blend weight: a rate of 0.25 at position 2 gives 0.5, half way from the first target to
  // the second. The product is not clamped, so a value above 1 goes past the second target.
  const Real t = Load(g, p.rate()) * Load(g, p.position());
  for (u32 i = 0; i < n; ++i) {
    const PacketVertex v = g[Guest<PacketVertex>{first + stride * i}];
    Blend(g, v.Position(), ta.positions() + 12 * i, tb.positions() + 12 * i, t);
    if (normals) {
      Blend(g, v.Normal(), ta.normals() + 12 * i, tb.normals() + 12 * i, t);
    } else {
      StoreDefaultNormal(g, v.Normal());
    }
  }
}

void SectorPacketFillVertices(Env& g, u32 sector, u32 first, u32 stride) {
  const WorldSector s = g[Guest<WorldSector>{sector}];
  // The format is that of the current world and is not looked up from the sector, so kCurrentWorld
  // must name the sector's world during the call.
  const u32 flags = g[Guest<World>{g.Load<u32>(kCurrentWorld)}].format();
  const u32 n = s.vertex_count();
  const u32 uv = s.texture_sets()[0];
  const u32 prelight = s.prelight();
  const u32 normals = s.normals();
  const u32 positions = s.vertices();
  const Real unit = Load(g, g.Load<f32>(kByteNormalScale));
  for (u32 i = 0; i < n; ++i) {
    const PacketVertex v = g[Guest<PacketVertex>{first + stride * i}];
    if ((flags & (kWorldOneSet | kWorldManySets)) != 0) {
      v.u() = g.Load<f32>(uv + kUvStride * i);
      v.v() = g.Load<f32>(uv + kUvStride * i + 4);
    }
    v.colour() =
        (flags & kWorldPrelight) != 0 ? PackRgba(g.Load<u32>(prelight + 4 * i)) : kNoPrelightMarker;
    if ((flags & kWorldNormals) != 0) {
      for (u32 k = 0; k < 3; ++k) {
        // A normal takes 4 bytes a vertex, three signed components and one that is not read. The
        // scale turns each byte into a float component.
        const s8 byte = g.Load<s8>(normals + 4 * i + k);
        g.Store<f32>(v.Normal() + 4 * k, (Load(g, static_cast<f32>(byte)) * unit).Single());
      }
    }
    CopyWords(g, v.Position(), positions + kSectorVertexSize * i, 12);
  }
}

// Expects a header that PacketInstanceSize has accepted, since indices and counts are used here
// without a check. Each mesh's indices follow directly on those of the mesh before.
void PacketBuildMeshes(Env& g, Guest<MeshHeader> header, u32 /*instance*/, u32 first_mesh,
                       u32 index_area) {
  const MeshHeader h = g[header];
  const u32 n = h.mesh_count();
  // The vertices are taken to start right behind the last mesh record, as VerticesOf has it.
  const u32 vertex_area = first_mesh + PacketMesh::kSize * n;
  const bool sequential = (h.kind() & kHeaderSequential) != 0;
  const bool strips = (h.kind() & kHeaderStrips) != 0;
  u32 out = index_area;
  u32 running = 0;
  for (u32 m = 0; m < n; ++m) {
    const Mesh entry = g[MeshAt(g, header, m)];
    const PacketMesh pm = g[Guest<PacketMesh>{first_mesh + PacketMesh::kSize * m}];
    const u32 count = entry.index_count();
    const u32 source = entry.indices();
    pm.indices() = out;
    pm.stride() = kVertexStride;
    pm.material() = u32{entry.material()};
    pm.source() = entry.Address();
    u32 written = 0;
    // Corners are already relative to the mesh's first vertex. The position comes from the written
    // count, because out stays at the mesh's start until the mesh is done.
    auto put = [&](u32 a, u32 b, u32 c) {
      g.Store<u16>(out + 2 * written, static_cast<u16>(a));
      g.Store<u16>(out + 2 * written + 2, static_cast<u16>(b));
      g.Store<u16>(out + 2 * written + 4, static_cast<u16>(c));
      written += 3;
    };
    if (sequential) {
      // Meshes of 4 and 6 indices start at vertices 0 and 4, and the indices of each begin again
      // at 0.
      pm.first_vertex() = vertex_area + kVertexStride * running;
      pm.vertex_count() = count;
      running += count;
      if (strips) {
        // Every odd triangle swaps its first two corners so that all of them face the same way:
        // four indices give 0 1 2 and 2 1 3.
        for (u32 i = 0; i < StripTriangles(count); ++i) put(i + (i & 1), i + 1 - (i & 1), i + 2);
      } else {
        for (u32 i = 0; i < count; ++i) g.Store<u16>(out + 2 * i, static_cast<u16>(i));
        written = count;
      }
    } else {
      // Finds the range of vertices the mesh uses, so that only this part is attached to its
      // packet. Indices 10 12 11 give a first vertex of 10, a count of 3 and the stored indices 0
      // 2 1.
      u32 lo = 0xFFFF, hi = 0;
      for (u32 i = 0; i < count; ++i) {
        const u32 index = g.Load<u16>(source + 2 * i);
        if (index < lo) lo = index;
        if (index > hi) hi = index;
      }
      // With no indices the lower bound would still be 0xFFFF and the first vertex would be
      // computed far from this mesh's data.
      if (count == 0) lo = hi = 0;
      pm.first_vertex() = vertex_area + kVertexStride * lo;
      pm.vertex_count() = count == 0 ? 0 : hi - lo + 1;
      auto at = [&](u32 i) { return u32{g.Load<u16>(source + 2 * i)}; };
      if (strips) {
        for (u32 i = 0; i + 2 < count; ++i) {
          const u32 a = (i & 1) == 0 ? at(i) : at(i + 1);
          const u32 b = (i & 1) == 0 ? at(i + 1) : at(i);
          const u32 c = at(i + 2);
          // A triangle that repeats a vertex has no area and is left out. The loop index still
          // advances, so the swap of corners stays right for the triangles after it.
          if (a == b || b == c || a == c) continue;
          put(a - lo, b - lo, c - lo);
        }
      } else {
        // Stops before an incomplete triangle, so the one or two indices left over are never read.
        for (u32 i = 0; i + 3 <= count; i += 3) put(at(i) - lo, at(i + 1) - lo, at(i + 2) - lo);
      }
    }
    // The number actually written, which can be less than the room reserved; 0 makes SendMeshes
    // pass over the mesh.
    pm.index_count() = written;
    out += 2 * written;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartPacketInstanceNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::PartPacketInstanceNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::SectorPacketInstanceNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::SectorPacketInstanceNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::PartPacketFillVertices),
    QV_SYMBOL_ROW(Cdecl, game::PartPacketMorphVertices),
    QV_SYMBOL_ROW(Cdecl, game::SectorPacketFillVertices),
    QV_SYMBOL_ROW(Cdecl, game::PacketBuildMeshes),
};

}  // namespace
}  // namespace qv::game
