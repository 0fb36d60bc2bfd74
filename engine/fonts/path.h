#pragma once
// Path records: chains of sub-path nodes from the path pool, each holding its vertices in
// a growable array (editable form) or a raw block (compact form), and the operations that
// create, convert, copy, prune and free them.

#include "engine/pipelines/grow_arrays.h"
#include "runtime/guest.h"

namespace qv::game {

enum PathVertexType : u32 { kPathMove = 0, kPathLine = 1, kPathCurve = 2 };

struct PathVertex : GuestRecord<24> {
  auto type() const { return Field<u32, 0>(); }
  auto x() const { return Field<f32, 4>(); }
  auto y() const { return Field<f32, 8>(); }
  auto nx() const { return Field<f32, 12>(); }
  auto ny() const { return Field<f32, 16>(); }
  auto length() const { return Field<f32, 20>(); }
};

struct Path : GuestRecord<28> {
  auto vertices() const { return Field<u32, 0>(); }
  auto count() const { return Field<s32, 4>(); }
  auto closed() const { return Field<u32, 8>(); }
  auto flat() const { return Field<u32, 12>(); }
  auto inset() const { return Field<f32, 16>(); }
  auto next() const { return Field<Guest<Path>, 20>(); }
  auto current() const { return Field<Guest<Path>, 24>(); }
};
constexpr s32 kEditable = -1;

// A node's vertices where they lie now: the array's element block or the raw block.
struct VertexSpan {
  u32 data;
  u32 count;
  Guest<PathVertex> At(u32 i) const { return {data + i * PathVertex::kSize}; }
};
VertexSpan Vertices(const Env& g, Guest<Path> node);

u32 PathModuleOpen(Env& g);
void PathModuleClose(Env& g);
// A new node, initialised and made editable (empty and compact when no array could be
// had); 0 when the pool gives none.
Guest<Path> PathCreate(Env& g);
u32 PathDestroy(Env& g, Guest<Path> path);
Guest<Path> PathReset(Env& g, Guest<Path> path);
void PathReleaseData(Env& g, Guest<Path> path);
Guest<Path> PathMakeEditable(Env& g, Guest<Path> path);
Guest<Path> PathMakeCompact(Env& g, Guest<Path> path);
Guest<Path> PathCopy(Env& g, Guest<Path> dst, Guest<Path> src);
Guest<Path> PathDuplicate(Env& g, Guest<Path> src);
Guest<Path> PathSetInset(Env& g, Guest<Path> path, f32 inset);
Guest<Path> PathPruneSinglePoints(Env& g, Guest<Path> path);
Guest<Path> ScratchPathReset(Env& g);

// Frees the node's store and the node; gives its next.
Guest<Path> SubPathFreeNode(Env& g, Guest<Path> node);
// Copies one sub-path (never those after src) into dst; gives dst.
Guest<Path> SubPathCopy(Env& g, Guest<Path> dst, Guest<Path> src);

}  // namespace qv::game
