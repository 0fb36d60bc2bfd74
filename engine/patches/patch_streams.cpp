/*
 * Carries a patch mesh to and from a stream, and tells how many bytes it takes there. Writer and
 * reader walk the arrays through the same ForEachPiece, which keeps their order and sizes alike.
 * The reader first makes a mesh from the stored header, since that mesh's format and counts decide
 * which arrays follow. It hands the mesh out only after the arrays were read whole and the patch
 * indices checked. The sizes are worked out separately, so a change of layout has to be made there
 * too.
 */
#include "engine/patches/patch_streams.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/patches/patch_meshes.h"
#include "engine/worlds/materials.h"
#include "symbols/engine/core.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using StreamIo = GuestFn<u32(u32, u32, u32)>;

constexpr u32 kHeaderBytes = 20;
constexpr u32 kChunkHeaderBytes = 12;
constexpr u32 kMaterialListChunk = 8;
constexpr u32 kErrorInvalidData = 0x80000004;

// The point arrays in stream order: address word, bytes per point, whether 32-bit words.
struct Piece {
  u32 address;
  u32 bytes;
  bool words;
};
// Stops at the first piece for which f returns false and passes that on; absent arrays are
// skipped. With 20 points holding positions, normals and one texture set, one quad and one
// triangle, the pieces are 240, 240, 160, 68 and 44 bytes.
template <typename F>
bool ForEachPiece(const PatchMesh& m, F&& f) {
  const u32 points = static_cast<u32>(s32{m.point_count()});
  const u32 format = m.format();
  if ((format & kPatchHasPositions) != 0 && !f(Piece{m.positions(), 12 * points, true}))
    return false;
  if ((format & kPatchHasNormals) != 0 && !f(Piece{m.normals(), 12 * points, true})) return false;
  if ((format & kPatchHasColours) != 0 && !f(Piece{m.colours(), 4 * points, true})) return false;
  const s32 sets = m.set_count();
  // All sets go as one piece from the start of the first, which relies on them lying back to back
  // in memory.
  if (sets > 0 && !f(Piece{m.texture_sets()[0], 8 * static_cast<u32>(sets) * points, true})) {
    return false;
  }
  const s32 quads = m.quad_count();
  if (quads > 0 && !f(Piece{m.quads(), kQuadPatchBytes * static_cast<u32>(quads), false})) {
    return false;
  }
  const s32 tris = m.tri_count();
  return tris <= 0 || f(Piece{m.tris(), kTriPatchBytes * static_cast<u32>(tris), false});
}

// Every control-point index below the point count: the kind marks and the instancing index
// the point arrays with them.
bool IndicesInRange(const Env& g, const PatchMesh& m) {
  const u32 points = static_cast<u32>(s32{m.point_count()});
  const auto check = [&](u32 base, s32 count, u32 stride, u32 n) {
    for (u32 p = 0; p < static_cast<u32>(count); ++p) {
      for (u32 k = 0; k < n; ++k) {
        // The stride is larger than the indices it covers, so the word behind them in each patch
        // is not tested. With 20 points, 19 passes and 20 fails; as the compare is unsigned, so
        // does 0xFFFFFFFF.
        if (g.Load<u32>(base + stride * p + 4 * k) >= points) return false;
      }
    }
    return true;
  };
  return check(m.quads(), m.quad_count(), kQuadPatchBytes, kQuadPatchPoints) &&
         check(m.tris(), m.tri_count(), kTriPatchBytes, kTriPatchPoints);
}

}  // namespace

// Bytes of the contents without the mesh's own chunk header; the 12 added at the end are for the
// material list's. One quad, one triangle and 20 points of 8 words make 17 + 11 + 160 = 188 words,
// so 20 + 752 + 12 = 784 bytes plus the material list.
s32 PatchMeshStreamSize(Env& g, u32 mesh) {
  const PatchMesh m = g[Guest<PatchMesh>{mesh}];
  const u32 format = m.format();
  const u32 per_point = PatchPointWords(format, (format >> 16) & 0xFF);
  const u32 words = 17 * static_cast<u32>(s32{m.quad_count()}) +
                    11 * static_cast<u32>(s32{m.tri_count()}) +
                    static_cast<u32>(s32{m.point_count()}) * per_point;
  return static_cast<s32>(kHeaderBytes + 4 * words +
                          g.Call(sym::game::MaterialListStreamSize, m.materials().address) +
                          kChunkHeaderBytes);
}

// Adds the header that PatchMeshStreamWrite does not write itself.
s32 PatchMeshChunkSize(Env& g, u32 mesh) {
  return PatchMeshStreamSize(g, mesh) + static_cast<s32>(kChunkHeaderBytes);
}

u32 PatchMeshStreamWrite(Env& g, u32 mesh, u32 stream) {
  const PatchMesh m = g[Guest<PatchMesh>{mesh}];
  // The header is copied straight out of the mesh, from offset 44. The reader passes the same 20
  // bytes to PatchMeshCreateFromDesc, so these fields must keep their order and size.
  if (g.Call(sym::game::StreamWritePlain, stream, m.Address() + 44, kHeaderBytes) == 0) return 0;
  const bool written = ForEachPiece(m, [&](const Piece& p) {
    return g.Call(p.words ? sym::game::StreamWriteInt32s.fn() : sym::game::StreamWritePlain.fn(),
                  stream, p.address, p.bytes) != 0;
  });
  if (!written) return 0;
  g.Call(sym::game::MaterialListStreamWrite, m.materials().address, stream);
  return stream;
}

u32 PatchMeshWrite(Env& g, u32 mesh, u32 stream) {
  PatchMeshStreamWrite(g, mesh, stream);
  return mesh;
}

u32 PatchMeshStreamRead(Env& g, u32 stream) {
  StackLocal header(g, kHeaderBytes);
  const bool have_header =
      g.Call(sym::game::StreamReadPlain, stream, header.Address(), kHeaderBytes) != 0;
  const u32 mesh = have_header ? PatchMeshCreateFromDesc(g, header.Address()) : 0u;
  // Released before the null check, so that both ways out have given the stack space back.
  header.Release();
  if (mesh == 0) return 0;
  const PatchMesh m = g[Guest<PatchMesh>{mesh}];
  // The new mesh already has its arrays, sized by the header, and each piece is read directly into
  // its place.
  const bool read = ForEachPiece(m, [&](const Piece& p) {
    return g.Call(p.words ? sym::game::StreamReadInt32s.fn() : sym::game::StreamReadPlain.fn(),
                  stream, p.address, p.bytes) != 0;
  });
  // A half-read mesh is nobody's: give it back rather than leak it.
  if (!read) {
    PatchMeshDestroy(g, mesh);
    return 0;
  }
  // Can only run once the patches are read, and has to come before the mesh is handed out, because
  // later users take the indices to address the point arrays.
  if (!IndicesInRange(g, m)) {
    PatchMeshDestroy(g, mesh);
    RaiseError(g, kPatchPlugin, kErrorInvalidData);
    return 0;
  }
  // Steps over the 12-byte header of the material list, which PatchMeshStreamSize counts apart
  // from the list's contents.
  g.Call(sym::game::StreamFindChunk, stream, kMaterialListChunk, 0u, 0u);
  g.Call(sym::game::MaterialListStreamRead, stream, m.materials().address);
  return mesh;
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshChunkSize),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshWrite),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshStreamRead),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::PatchMeshStreamRead),
};
}  // namespace

}  // namespace qv::game
