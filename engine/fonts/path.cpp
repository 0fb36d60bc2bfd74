/*
 * Keeps a path as a chain of nodes in guest memory, led by a head node that also records the
 * current sub-path. Nodes come from the pool in the 2D module block, so PathModuleOpen has to run
 * before a path can be made. A node's count tells what its vertices field refers to: kEditable
 * (-1) means a growable array, another value is the length of a raw block. Count therefore has to
 * be checked before the store is used.
 */
#include "engine/fonts/path.h"

#include <vector>

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kNodesPerBlock = 20;
constexpr s32 kNodeAlignment = 0;

Guest<FixedPool> PathPool(const Env& g) {
  return Module2DBlock(g).path_pool();
}

void InitNode(const Env& g, Guest<Path> node) {
  const Path p = g[node];
  p.vertices() = 0;
  p.count() = 0;
  p.closed() = 0;
  p.flat() = 1;
  p.inset() = 0.0f;
  p.next() = Guest<Path>{};
  p.current() = node;
}

// The raw block's vertices moved into a new array; false, with the node as it was, when
// no array can be had or it cannot take them.
bool MakeNodeEditable(Env& g, Guest<Path> node) {
  const Path p = g[node];
  // The array is made and filled before the raw block is freed, so both failure returns leave the
  // node's own store in place.
  const u32 array = g.Call(sym::game::GrowArrayCreate, PathVertex::kSize);
  if (!array) return false;
  const u32 raw = p.vertices();
  const u32 count = static_cast<u32>(s32{p.count()});
  if (count != 0) {
    const u32 first = g.Call(sym::game::GrowArrayAppendN, array, count);
    if (!first) {
      g.Call(sym::game::GrowArrayDestroy, array);
      return false;
    }
    CopyGuest(g, first, raw, count * PathVertex::kSize);
  }
  if (raw) g.Call(EngineMemory(g).free(), raw);
  p.count() = kEditable;
  p.vertices() = array;
  return true;
}

// A node that gets no array is still returned, compact with count 0, so a caller about to append
// has to test count against kEditable first.
Guest<Path> NewNode(Env& g) {
  const Guest<FixedPool> pool = PathPool(g);
  if (!pool) return {};
  const Guest<Path> node{g.Call(EngineMemory(g).pool_allocate(), pool)};
  if (!node) return {};
  InitNode(g, node);
  MakeNodeEditable(g, node);
  return node;
}

// count stays as it was, so the callers finish the job: PathReleaseData zeroes it and
// SubPathFreeNode gives the whole node back to the pool.
void FreeStore(Env& g, Guest<Path> node) {
  const Path p = g[node];
  if (s32{p.count()} == kEditable) {
    if (p.vertices()) g.Call(sym::game::GrowArrayDestroy, u32{p.vertices()});
  } else {
    g.Call(EngineMemory(g).free(), u32{p.vertices()});
  }
  p.vertices() = 0;
}

// The head emptied as a reset leaves it.
void EmptyHead(Env& g, Guest<Path> head) {
  const Path p = g[head];
  if (p.next().Get()) PathDestroy(g, p.next());
  p.next() = Guest<Path>{};
  // Only an array is cleared in place; a compact head keeps its block and count.
  if (s32{p.count()} == kEditable) g.Call(sym::game::GrowArrayClear, u32{p.vertices()});
  p.closed() = 0;
  p.flat() = 1;
  p.current() = head;
}

}  // namespace

// The span is a snapshot. An append can move the array's elements, so take a new span after one.
VertexSpan Vertices(const Env& g, Guest<Path> node) {
  const Path p = g[node];
  if (s32{p.count()} == kEditable) {
    const GrowArray a = g[Guest<GrowArray>{p.vertices()}];
    return {a.data(), static_cast<u32>(s32{a.count()})};
  }
  return {p.vertices(), static_cast<u32>(s32{p.count()})};
}

u32 PathModuleOpen(Env& g) {
  const Module2D m = Module2DBlock(g);
  // Stored before NewNode runs, since NewNode looks the pool up in the module block.
  m.path_pool() = Guest<FixedPool>{
      g.Call(sym::game::FixedPoolCreate, Path::kSize, kNodesPerBlock, kNodeAlignment)};
  m.scratch_path() = NewNode(g);
  return 1;
}

void PathModuleClose(Env& g) {
  const Module2D m = Module2DBlock(g);
  // The scratch path goes first because its nodes are handed back to the pool destroyed next.
  PathDestroy(g, m.scratch_path());
  g.Call(sym::game::FixedPoolDestroy, m.path_pool().Get().address);
  m.path_pool() = Guest<FixedPool>{};
}

Guest<Path> PathCreate(Env& g) {
  return NewNode(g);
}

// Frees from the given node to the end of the chain, so it also serves to cut off a tail; the
// caller then replaces the link that led there.
u32 PathDestroy(Env& g, Guest<Path> path) {
  if (!path) return 0;
  for (Guest<Path> node = path; node;) node = SubPathFreeNode(g, node);
  return 1;
}

Guest<Path> SubPathFreeNode(Env& g, Guest<Path> node) {
  const Guest<Path> next = g[node].next();
  FreeStore(g, node);
  g.Call(EngineMemory(g).pool_free(), PathPool(g), node.address);
  return next;
}

Guest<Path> PathReset(Env& g, Guest<Path> path) {
  EmptyHead(g, path);
  return path;
}

void PathReleaseData(Env& g, Guest<Path> path) {
  const Path p = g[path];
  FreeStore(g, path);
  // Zeroed only after FreeStore, which needs the old count to tell an array from a raw block.
  p.count() = 0;
  if (p.next().Get()) PathDestroy(g, p.next());
  p.next() = Guest<Path>{};
}

// Stops at the first editable node, taking those after it to be editable too. For a non-null path,
// null means the head could not be converted. If the second of three compact nodes fails, path
// comes back with the first editable and the other two still compact.
Guest<Path> PathMakeEditable(Env& g, Guest<Path> path) {
  for (Guest<Path> node = path; node && s32{g[node].count()} != kEditable; node = g[node].next()) {
    if (MakeNodeEditable(g, node)) continue;
    return node == path ? Guest<Path>{} : path;
  }
  return path;
}

Guest<Path> PathMakeCompact(Env& g, Guest<Path> path) {
  for (Guest<Path> node = path; node && s32{g[node].count()} == kEditable; node = g[node].next()) {
    const Path p = g[node];
    const u32 array = p.vertices();
    // Taken before the detach: the node then owns a bare block, and this number is what records
    // its length.
    const u32 count = static_cast<u32>(s32{g[Guest<GrowArray>{array}].count()});
    p.vertices() = g.Call(sym::game::GrowArrayDetach, array);
    p.count() = static_cast<s32>(count);
  }
  return path;
}

Guest<Path> SubPathCopy(Env& g, Guest<Path> dst, Guest<Path> src) {
  const Path d = g[dst];
  const Path s = g[src];
  if (s32{d.count()} == kEditable) {
    EmptyHead(g, dst);
    const VertexSpan from = Vertices(g, src);
    if (from.count != 0) {
      const u32 first = g.Call(sym::game::GrowArrayAppendN, u32{d.vertices()}, from.count);
      if (first) CopyGuest(g, first, from.data, from.count * PathVertex::kSize);
    }
  } else {
    const VertexSpan from = Vertices(g, src);
    // A compact dst is filled in place, so its raw block must already have room for the vertices
    // of src; its count is not changed.
    CopyGuest(g, d.vertices(), from.data, from.count * PathVertex::kSize);
  }
  if (s.closed()) d.closed() = 1;
  d.flat() = u32{s.flat()};
  return dst;
}

Guest<Path> PathCopy(Env& g, Guest<Path> dst, Guest<Path> src) {
  // A compact destination (one read from a stream) cannot be reset in place.
  if (!PathMakeEditable(g, dst) || s32{g[dst].count()} != kEditable) return dst;
  SubPathCopy(g, dst, src);
  Guest<Path> last = dst;
  for (Guest<Path> from = g[src].next(); from; from = g[from].next()) {
    const Guest<Path> node = NewNode(g);
    if (!node) break;
    // Without an array the node cannot take vertices, so it is given back unlinked and dst ends
    // with the sub-paths copied so far.
    if (s32{g[node].count()} != kEditable) {
      SubPathFreeNode(g, node);
      break;
    }
    g[last].next() = node;
    SubPathCopy(g, node, from);
    last = node;
  }
  return dst;
}

Guest<Path> PathDuplicate(Env& g, Guest<Path> src) {
  if (!src) return {};
  const Guest<Path> copy = NewNode(g);
  if (!copy) return {};
  PathCopy(g, copy, src);
  return PathMakeCompact(g, copy);
}

Guest<Path> PathSetInset(Env& g, Guest<Path> path, f32 inset) {
  for (Guest<Path> node = path; node; node = g[node].next()) g[node].inset() = inset;
  return path;
}

// Works from the tail, so each node is linked to the nearest kept one before it is judged, and
// freeing it yields that link. With vertex counts 1, 4, 1 the last node goes, the middle one stays
// and the first goes, giving the middle node as the new head. Callers must go on with the result,
// since path itself may be freed. Empty nodes stay.
Guest<Path> PathPruneSinglePoints(Env& g, Guest<Path> path) {
  std::vector<Guest<Path>> chain;
  for (Guest<Path> node = path; node; node = g[node].next()) chain.push_back(node);
  Guest<Path> rest{};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    g[*it].next() = rest;
    rest = Vertices(g, *it).count == 1 ? SubPathFreeNode(g, *it) : *it;
  }
  return rest;
}

// All callers share this one path, so its contents last only until the next reset.
Guest<Path> ScratchPathReset(Env& g) {
  const Guest<Path> scratch = Module2DBlock(g).scratch_path();
  if (scratch) PathReset(g, scratch);
  return scratch;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PathModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::PathModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::PathCreate),
    QV_SYMBOL_ROW(Cdecl, game::PathDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PathReset),
    QV_SYMBOL_ROW(Cdecl, game::PathReleaseData),
    QV_SYMBOL_ROW(Cdecl, game::PathMakeEditable),
    QV_SYMBOL_ROW(Cdecl, game::PathMakeCompact),
    QV_SYMBOL_ROW(Cdecl, game::PathCopy),
    QV_SYMBOL_ROW(Cdecl, game::PathDuplicate),
    QV_SYMBOL_ROW(Cdecl, game::PathSetInset),
    QV_SYMBOL_ROW(Cdecl, game::PathPruneSinglePoints),
    QV_SYMBOL_ROW(Cdecl, game::ScratchPathReset),
    QV_SYMBOL_ROW(Regcall, game::SubPathFreeNode, "esi"),
    QV_SYMBOL_ROW(Regcall, game::SubPathCopy, "ebx"),
};

}  // namespace
}  // namespace qv::game
