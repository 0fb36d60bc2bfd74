/*
 * Turns a geometry's patch lists into a vertex array, strip indices and batch records, or rewrites
 * just the positions and normals of an earlier build. The four entry points differ in a mode and
 * share one Instancer: Run goes over meshes and patches, Patch gathers control points into a net
 * on the guest stack and hands it to a grid walk, and Run then adds the strip. A refresh needs the
 * n, stride, flags and patch lists of its build, because a vertex's place follows from these and
 * the patch order. PatchCountKinds applies the same patch test without writing anything.
 */
#include "engine/patches/mesh_instancing.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/patches/forward_differencing.h"
#include "engine/patches/grid_walks.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/meshes.h"
#include "symbols/engine/patches.h"

namespace qv::game {
namespace {

// One patch of a mesh's index list: sixteen control-point slots.
struct PatchSlots : GuestRecord<32> {
  // A triangle uses slots 0 to 9.
  auto slot(u32 k) const { return Field<u16[16], 0>()[k]; }
};
struct Colour : GuestRecord<4> {
  auto byte(u32 k) const { return Field<u8[4], 0>()[k]; }
};

// The net being gathered and the corners of the texture coordinates, on the guest stack.
struct GatherFrame : GuestRecord<288> {
  auto net() const { return Field<f32[64], 0>(); }
  auto corners() const { return Field<TexPair[4], 256>(); }
};

// Corner slots in the order the texture coordinate routines take them. Slots fill the net column
// by column, so slot 3 is (u, v) = (0, 1) and slot 12 is (1, 0). The triangle names its u end,
// slot 9, before its v end, slot 3.
constexpr u32 kRectCorners[4] = {0, 3, 12, 15};
constexpr u32 kTriCorners[3] = {0, 9, 3};
// Net lane 0 takes colour byte 2 and lane 2 takes byte 0, so the first and third bytes trade
// places in the vertex.
constexpr u32 kColourLanes[4] = {2, 1, 0, 3};

// The SSE modes use their own position walks. kBuildSse alone also splits long batches, reuses the
// records of empty meshes and writes back the number used.
enum class Mode { kBuildSse, kBuild, kRefreshSse, kRefresh };

bool Sse(Mode mode) {
  return mode == Mode::kBuildSse || mode == Mode::kRefreshSse;
}
bool Refresh(Mode mode) {
  return mode == Mode::kRefreshSse || mode == Mode::kRefresh;
}

class Instancer {
 public:
  Instancer(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n, Mode mode)
      : g_(g),
        record_(g[record]),
        geometry_(g[Guest<Geometry>{geometry}]),
        n_(n),
        mode_(mode),
        frame_(g, GatherFrame::kSize + 12) {}
  ~Instancer() { frame_.Release(); }
  // The destructor releases the guest stack space, so a copy would release it a second time.
  Instancer(const Instancer&) = delete;
  Instancer& operator=(const Instancer&) = delete;

  void Run();

 private:
  bool Rectangular(const PatchSlots& slots) const;
  Guest<PatchNet> Gather(const PatchSlots& slots, bool rect, u32 points);
  Guest<PatchNet> GatherColours(const PatchSlots& slots, bool rect);
  void Positions(Guest<PatchNet> net, u32 out, bool rect);
  void Patch(const PatchSlots& slots, bool rect, u32 out);
  // Rounds the net's address up to a multiple of 16. The 12 extra bytes reserved by the
  // constructor cover the shift when the stack address is a multiple of 4.
  u32 Frame() const { return (frame_.Address() + 15) & ~15u; }
  Guest<PatchNet> Net() const { return {Frame()}; }

  Env& g_;
  PatchBuildRecord record_;
  Geometry geometry_;
  s32 n_;
  Mode mode_;
  StackLocal frame_;
};

// A patch is rectangular unless texture set 0 marks its slot-5 point otherwise.
bool IsRectangular(const Env& g, const Geometry& geometry, const PatchSlots& slots) {
  if (geometry.texture_set_count() <= 0) return true;
  const Guest<TexPair> set{geometry.texture_sets()[0]};
  // An exact comparison, so a NaN gives a triangle, and -0 matches a marker of 0. Slot 5 is the
  // inner entry (1, 1) in both layouts and not a corner, so the marker does not end up in a
  // vertex.
  return g[set.At(slots.slot(5))].u() == g.Load<f32>(kPatchQuadMarker);
}

bool Instancer::Rectangular(const PatchSlots& slots) const {
  return IsRectangular(g_, geometry_, slots);
}

// Slot k of a triangle patch: column j takes the next 4 - j slots.
u32 TriSlotRow(u32 k) {
  // Slot 8, for example, is row 8 - 7 = 1 of column 2, and slot 9 is row 0 of column 3.
  return k < 4 ? k : k < 7 ? k - 4 : k < 9 ? k - 7 : 0;
}
u32 TriSlotColumn(u32 k) {
  return k < 4 ? 0 : k < 7 ? 1 : k < 9 ? 2 : 3;
}

// Fills the frame's one net from the vectors at `points`, so a result must be walked before the
// next gather overwrites it. Clearing first leaves zero in the fourth lane and, for a triangle, in
// the six entries that no slot reaches.
Guest<PatchNet> Instancer::Gather(const PatchSlots& slots, bool rect, u32 points) {
  const PatchNet net = g_[Net()];
  for (u32 e = 0; e < 64; ++e) g_.Store<f32>(Frame() + 4 * e, 0.0f);
  const Guest<Vec3> source{points};
  const u32 count = rect ? 16 : 10;
  for (u32 k = 0; k < count; ++k) {
    const u32 i = rect ? k % 4 : TriSlotRow(k);
    const u32 j = rect ? k / 4 : TriSlotColumn(k);
    const Vec3 p = g_[source.At(slots.slot(k))];
    for (u32 lane = 0; lane < 3; ++lane) net.entry(i, j)[lane] = p.components()[lane];
  }
  return Net();
}

// Shares the net with Gather. Bytes become floats from 0 to 255 without scaling, because the
// colour walk truncates each lane straight back to a byte.
Guest<PatchNet> Instancer::GatherColours(const PatchSlots& slots, bool rect) {
  const PatchNet net = g_[Net()];
  for (u32 e = 0; e < 64; ++e) g_.Store<f32>(Frame() + 4 * e, 0.0f);
  const Guest<Colour> source{geometry_.prelight()};
  const u32 count = rect ? 16 : 10;
  for (u32 k = 0; k < count; ++k) {
    const u32 i = rect ? k % 4 : TriSlotRow(k);
    const u32 j = rect ? k / 4 : TriSlotColumn(k);
    const Colour c = g_[source.At(slots.slot(k))];
    for (u32 lane = 0; lane < 4; ++lane) {
      net.entry(i, j)[lane] = static_cast<f32>(static_cast<u8>(c.byte(kColourLanes[lane])));
    }
  }
  return Net();
}

// Serves normals too, as they are three floats like a position. The SSE walks take the net before
// the output address.
void Instancer::Positions(Guest<PatchNet> net, u32 out, bool rect) {
  const s32 stride = record_.stride();
  if (Sse(mode_)) {
    (rect ? PatchWalkRectXyzSse : PatchWalkTriXyzSse)(g_, net, out, stride, n_);
  } else {
    (rect ? PatchWalkRectXyz : PatchWalkTriXyz)(g_, out, stride, net, n_);
  }
}

// The vertices of one patch at `out`: positions, normals and, when building, colours and
// texture coordinates.
void Instancer::Patch(const PatchSlots& slots, bool rect, u32 out) {
  const u32 flags = record_.flags();
  const s32 stride = record_.stride();
  const MorphTarget target = g_[Guest<MorphTarget>{geometry_.morph_targets()}];
  Positions(Gather(slots, rect, target.positions()), out, rect);
  u32 attribute = out + 12;
  if ((flags & kPatchFlagNormals) != 0) {
    if (target.normals() != 0) Positions(Gather(slots, rect, target.normals()), attribute, rect);
    // Skipped even when the geometry has no normals, so that later attributes keep the offsets the
    // flags imply; colours below do the same. With normals, colours and two texture sets these are
    // 12, 24, 28 and 36 in a vertex of 44 bytes.
    attribute += 12;
  }
  // Colours and texture coordinates stay as the build left them.
  if (Refresh(mode_)) return;
  if ((flags & kPatchFlagColours) != 0) {
    if (geometry_.prelight() != 0) {
      (rect ? PatchWalkRectColour : PatchWalkTriColour)(g_, attribute, stride,
                                                        GatherColours(slots, rect), n_);
    }
    attribute += 4;
  }
  const s32 flag_sets = static_cast<s32>((flags >> 16) & 0xFF);
  const GatherFrame frame = g_[Guest<GatherFrame>{Frame()}];
  // The smaller count wins: sets the flags ask for but the geometry lacks are left unwritten.
  for (s32 s = 0; s < geometry_.texture_set_count() && s < flag_sets; ++s) {
    const Guest<TexPair> set{geometry_.texture_sets()[static_cast<u32>(s)]};
    const u32 corners = rect ? 4 : 3;
    for (u32 k = 0; k < corners; ++k) {
      const TexPair from = g_[set.At(slots.slot(rect ? kRectCorners[k] : kTriCorners[k]))];
      frame.corners()[k].u() = static_cast<f32>(from.u());
      frame.corners()[k].v() = static_cast<f32>(from.v());
    }
    (rect ? PatchRectTexCoords : PatchTriTexCoords)(g_, attribute, stride,
                                                    frame.corners().Address(), n_);
    attribute += 8;
  }
}

void Instancer::Run() {
  const s32 rect_vertices = RectVertexCount(n_);
  const s32 tri_vertices = TriVertexCount(n_);
  const s32 rect_indices = RectIndexCount(n_);
  const s32 tri_indices = TriIndexCount(n_);
  const bool build = !Refresh(mode_);
  u32 vertex_out = record_.vertices();
  u32 index_out = record_.index_storage();
  u32 batch_at = record_.Address() + kPatchBatchRecords;
  const u32 header_at = geometry_.mesh_header();
  const MeshHeader header = g_[Guest<MeshHeader>{header_at}];
  const u32 mesh_count = header.mesh_count();
  // Starts at one batch per mesh; in the SSE build a split adds one and an empty mesh takes one
  // away.
  s32 used = static_cast<s32>(mesh_count);
  s32 global_vertex = 0;
  const Guest<Mesh> meshes{header_at + MeshHeader::kSize + u32{header.first_mesh_offset()}};
  for (u32 m = 0; m < mesh_count; ++m) {
    const Mesh mesh = g_[meshes.At(m)];
    // Starts the record at batch_at from the current index address and vertex number. `relative`
    // must restart at 0 along with it, as indices count from the batch's first vertex.
    const auto open_batch = [&] {
      const PatchBatch batch = g_[Guest<PatchBatch>{batch_at}];
      batch.first_index() = index_out;
      batch.index_count() = 0;
      batch.first_vertex() = global_vertex;
      batch.vertex_count() = 0;
      batch.material() = static_cast<u32>(mesh.material());
      batch.mesh() = mesh.Address();
    };
    if (build) open_batch();
    const s32 index_count = static_cast<s32>(u32{mesh.index_count()});
    if (index_count <= 0 && mode_ == Mode::kBuildSse) {
      --used;  // the next mesh takes this record
      continue;
    }
    // Rounds up to whole patches: 16 indices give 1, 17 give 2.
    const s32 patches = index_count > 0 ? (index_count - 1) / 16 + 1 : 0;
    s32 relative = 0;
    bool first_patch = true;
    const Guest<PatchSlots> list{mesh.indices()};
    for (s32 p = 0; p < patches; ++p) {
      const PatchSlots slots = g_[list.At(static_cast<u32>(p))];
      const bool rect = Rectangular(slots);
      const s32 vertices = rect ? rect_vertices : tri_vertices;
      const s32 indices = rect ? rect_indices : tri_indices;
      PatchBatch batch = g_[Guest<PatchBatch>{batch_at}];
      if (build) {
        // record_.batches() still holds the number available here, so it must not be overwritten
        // before the loop ends. Three joined quads at n = 100 have 60,604 indices; 20,200 more
        // would pass the limit, so the fourth opens a new batch.
        if (mode_ == Mode::kBuildSse && batch.index_count() + indices >= kPatchBatchIndexLimit &&
            used < record_.batches()) {
          batch_at += PatchBatch::kSize;
          open_batch();
          batch = g_[Guest<PatchBatch>{batch_at}];
          relative = 0;
          ++used;
        } else if (!first_patch) {
          // Joins two strips by repeating the last index and adding the next strip's first, which
          // gives triangles without area. Both kinds of strip have even length and the join adds
          // two, so each patch starts at an even position and keeps its winding.
          g_.Store<u16>(index_out, g_.Load<u16>(index_out - 2));
          g_.Store<u16>(index_out + 2, static_cast<u16>(relative));
          index_out += 4;
          batch.index_count() += 2;
        }
      }
      Patch(slots, rect, vertex_out);
      if (build) {
        (rect ? PatchRectStripIndices : PatchTriStripIndices)(g_, index_out,
                                                              static_cast<u32>(relative), n_);
        index_out += 2 * static_cast<u32>(indices);
        batch.index_count() += indices;
        batch.vertex_count() += vertices;
      }
      // Advances in a refresh as well, which is how the refresh finds the build's vertices.
      vertex_out += static_cast<u32>(vertices) * static_cast<u32>(record_.stride());
      global_vertex += vertices;
      relative += vertices;
      first_patch = false;
    }
    batch_at += PatchBatch::kSize;
  }
  // The number available becomes the number used; the plain build leaves the field alone.
  if (mode_ == Mode::kBuildSse) record_.batches() = used;
}

u32 Instance(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n, Mode mode) {
  // The temporary ends with this statement, so the guest stack is released before the return.
  Instancer(g, record, geometry, n, mode).Run();
  return 1;
}

}  // namespace

u32 PatchMeshBuildSse(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n) {
  return Instance(g, record, geometry, n, Mode::kBuildSse);
}

u32 PatchMeshBuild(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n) {
  return Instance(g, record, geometry, n, Mode::kBuild);
}

u32 PatchMeshRefreshSse(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n) {
  return Instance(g, record, geometry, n, Mode::kRefreshSse);
}

u32 PatchMeshRefresh(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n) {
  return Instance(g, record, geometry, n, Mode::kRefresh);
}

namespace {

// Registered as cdecl: record, geometry and n come from the guest stack in that order.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshBuildSse),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshBuild),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshRefreshSse),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshRefresh),
};

}  // namespace
}  // namespace qv::game

namespace qv::game {

// Rounds patch lists and tests kinds just as Run does, so a caller can size the arrays: vertices
// are rectangular * RectVertexCount(n) + triangular * TriVertexCount(n). A geometry without a mesh
// header gives zero for both.
PatchKindCounts PatchCountKinds(Env& g, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  PatchKindCounts counts;
  const u32 header_at = geo.mesh_header();
  if (header_at == 0) return counts;
  const MeshHeader header = g[Guest<MeshHeader>{header_at}];
  const Guest<Mesh> meshes{header_at + MeshHeader::kSize + u32{header.first_mesh_offset()}};
  for (u32 m = 0; m < header.mesh_count(); ++m) {
    const Mesh mesh = g[meshes.At(m)];
    const s32 index_count = static_cast<s32>(u32{mesh.index_count()});
    const s32 patches = index_count > 0 ? (index_count - 1) / 16 + 1 : 0;
    const Guest<PatchSlots> list{mesh.indices()};
    for (s32 p = 0; p < patches; ++p) {
      if (IsRectangular(g, geo, g[list.At(static_cast<u32>(p))])) {
        ++counts.rectangular;
      } else {
        ++counts.triangular;
      }
    }
  }
  return counts;
}

}  // namespace qv::game
