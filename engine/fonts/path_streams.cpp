/*
 * Turns a chain of sub-paths into nested stream chunks and back. Writing recurses down the chain,
 * each chunk holding a small header, the vertices and then the chunks of the nodes after it.
 * Reading mirrors this: the header decides whether the body is read, and a flag in it says whether
 * another chunk must be found. Both directions work in guest memory, with headers on the guest
 * stack and vertices in heap blocks.
 */
#include "engine/fonts/path_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/fonts/object_calls_2d.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"

namespace qv::game {
namespace {

constexpr u32 kHeaderSize = 16;
constexpr u32 kClosedBit = 1;
constexpr u32 kFlatBit = 2;
constexpr u32 kFollowsBit = 4;

// The chunk's first 16 bytes after its chunk header, four little-endian words in the stream.
struct SubPathHeader : GuestRecord<16> {
  auto marker() const { return Field<u32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto inset() const { return Field<f32, 12>(); }
};

// Converts the 20 bytes after the type word of each vertex, which are its five floats; the type is
// an integer and must not pass through a float conversion.
void VertexFloats(Env& g, u32 block, u32 count, GuestFn<u32(u32, u32)> convert) {
  for (u32 i = 0; i < count; ++i) g.Call(convert, block + i * PathVertex::kSize + 4, 20u);
}

}  // namespace

// Counts this node and all that follow it, 12 bytes for the chunk header included. A lone sub-path
// of 5 vertices takes 12 + 16 + 5 * 24 = 148.
u32 PathStreamGetSize(Env& g, Guest<Path> path) {
  u32 size = 0;
  for (Guest<Path> node = path; node; node = g[node].next()) {
    size += kHeaderSize + 12 + Vertices(g, node).count * PathVertex::kSize;
  }
  return size;
}

Guest<Path> PathStreamWrite(Env& g, Guest<Path> path, u32 stream) {
  if (!path || !stream) return {};
  if (!g.Call(sym::game::StreamWriteChunkHeader, stream, kChunkPath, PathStreamGetSize(g, path),
              kEngineVersion, kEngineBuild)) {
    return {};
  }
  const Path p = g[path];
  const VertexSpan vertices = Vertices(g, path);
  StackLocal local(g, kHeaderSize);
  const SubPathHeader h = g[Guest<SubPathHeader>{local.Address()}];
  h.marker() = 1;
  h.count() = vertices.count;
  // A closed, flat sub-path with none after it gives 1 + 2 = 3.
  h.flags() = (p.closed() == 1 ? kClosedBit : 0) | (p.flat() == 1 ? kFlatBit : 0) |
              (p.next().Get() ? kFollowsBit : 0);
  h.inset() = f32{p.inset()};
  // Floats are converted before the byte order of the words, and a read does the two in reverse,
  // so each step is undone in turn.
  g.Call(sym::game::MemFloatsToLittleEndian, local.Address() + 12, 4u);
  g.Call(sym::game::MemToLittleEndian32, local.Address(), kHeaderSize);
  const bool written = g.Call(sym::game::StreamWrite, stream, local.Address(), kHeaderSize) != 0;
  // Released before the recursion below, so a long chain does not hold one header per node on the
  // guest stack.
  local.Release();
  if (!written) return {};
  if (vertices.count != 0) {
    const u64 bytes = u64{vertices.count} * PathVertex::kSize;
    // Conversion happens in a copy, so the path being written keeps its vertices in native form.
    const u32 block = Allocate2D(g, bytes);
    if (!block) return {};
    CopyGuest(g, block, vertices.data, static_cast<u32>(bytes));
    VertexFloats(g, block, vertices.count, sym::game::MemFloatsToLittleEndian);
    g.Call(sym::game::MemToLittleEndian32, block, static_cast<u32>(bytes));
    const bool whole = g.Call(sym::game::StreamWrite, stream, block, static_cast<u32>(bytes)) != 0;
    Free2D(g, block);
    if (!whole) return {};
  }
  if (p.next().Get() && !PathStreamWrite(g, p.next(), stream)) return {};
  return path;
}

Guest<Path> PathStreamRead(Env& g, Guest<Path> path, u32 stream) {
  StackLocal local(g, kHeaderSize);
  const u32 header = local.Address();
  Guest<Path> result{};
  if (g.Call(sym::game::StreamRead, stream, header, kHeaderSize) == kHeaderSize) {
    g.Call(sym::game::MemFromLittleEndian32, header, kHeaderSize);
    g.Call(sym::game::MemFloatsFromLittleEndian, header + 12, 4u);
    // Any other marker counts as success and leaves the path untouched, since nothing of it has
    // been released yet.
    result = g[Guest<SubPathHeader>{header}].marker() != 1
                 ? path
                 : SubPathStreamReadBody(g, path, header, stream);
  }
  local.Release();
  return result;
}

Guest<Path> SubPathStreamReadBody(Env& g, Guest<Path> node, u32 header, u32 stream) {
  const SubPathHeader h = g[Guest<SubPathHeader>{header}];
  // The old contents go first, so a read that fails after this point does not bring them back.
  g.Call(sym::game::PathReleaseData, node.address);
  const Path p = g[node];
  const u32 count = h.count();
  p.current() = node;
  p.count() = static_cast<s32>(count);
  p.closed() = h.flags() & kClosedBit;
  p.flat() = (h.flags() & kFlatBit) >> 1;
  p.inset() = f32{h.inset()};
  const u32 flags = h.flags();
  // A 32-bit product could wrap: 0x0AAAAAAB vertices would ask for just 8 bytes.
  const u64 bytes = u64{count} * PathVertex::kSize;
  // A block is taken even for a count of 0, so failing to get one fails an empty sub-path too.
  const u32 block = Allocate2D(g, bytes);
  if (!block) return {};
  if (count != 0) {
    if (g.Call(sym::game::StreamRead, stream, block, static_cast<u32>(bytes)) != bytes) {
      Free2D(g, block);
      return {};
    }
    g.Call(sym::game::MemFromLittleEndian32, block, static_cast<u32>(bytes));
    VertexFloats(g, block, count, sym::game::MemFloatsFromLittleEndian);
  }
  // The block is attached only once it is filled and converted; on a short read it was freed above
  // and the node never held it.
  p.vertices() = block;
  if (flags & kFollowsBit) {
    if (!g.Call(sym::game::StreamFindChunk, stream, kChunkPath, 0u, 0u)) return {};
    p.next() = PathStreamReadNew(g, stream);
  }
  // Each nested read has made its own node the current one for its tail. The outermost loop runs
  // last, so in the end every node names the head.
  for (Guest<Path> next = p.next(); next; next = g[next].next()) g[next].current() = node;
  return node;
}

Guest<Path> PathStreamReadNew(Env& g, u32 stream) {
  const Guest<Path> node{g.Call(sym::game::PathCreate)};
  if (!node) return {};
  const Guest<Path> result = PathStreamRead(g, node, stream);
  // The node was made here, so a failed read must give it back.
  if (!result) g.Call(sym::game::PathDestroy, node.address);
  return result;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PathStreamGetSize),
    QV_SYMBOL_ROW(Cdecl, game::PathStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PathStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PathStreamReadNew),
};

}  // namespace
}  // namespace qv::game
