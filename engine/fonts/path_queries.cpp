/*
 * Measures, hit-tests and blends paths held in guest memory, and maps points back to user space.
 * Bounds grow from a seed box, node by node along the chain; nodes that are not flat go through
 * the shared scratch path first, which loses its former contents. The morph walks three chains in
 * step. The point mapping borrows guest stack space for an inverted matrix.
 */
#include "engine/fonts/path_queries.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path_flatten.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u32 kMorphedWords = 5;  // x, y, nx, ny and length

f32 Min(f32 a, f32 b) {
  return a < b ? a : b;
}
f32 Max(f32 a, f32 b) {
  return a > b ? a : b;
}

}  // namespace

// The box is min x, min y, max x, max y and must already be ordered, as a one-point seed is: a
// vertex that lowers a minimum is not tested against the maximum.
u32 SubPathExtendBounds(Env& g, Guest<Path> sub_path, u32 box) {
  f32 b[4];
  for (u32 i = 0; i < 4; ++i) b[i] = g.Load<f32>(box + 4 * i);
  const VertexSpan v = Vertices(g, sub_path);
  for (u32 i = 0; i < v.count; ++i) {
    const PathVertex p = g[v.At(i)];
    const f32 x = p.x(), y = p.y();
    if (x < b[0]) {
      b[0] = x;
    } else if (x > b[2]) {
      b[2] = x;
    }
    if (y < b[1]) {
      b[1] = y;
    } else if (y > b[3]) {
      b[3] = y;
    }
  }
  for (u32 i = 0; i < 4; ++i) g.Store<f32>(box + 4 * i, b[i]);
  return box;
}

u32 PathExtendBounds(Env& g, Guest<Path> path, u32 box) {
  for (Guest<Path> node = path; node; node = g[node].next()) {
    if (g[node].flat() == 1) {
      SubPathExtendBounds(g, node, box);
      continue;
    }
    // Flattening into the scratch path leaves the node's own curves alone and keeps control points
    // off the drawn outline out of the box.
    const Guest<Path> scratch = ScratchPathReset(g);
    if (!scratch) continue;
    SubPathFlattenInto(g, scratch, node);
    SubPathExtendBounds(g, scratch, box);
  }
  return box;
}

Guest<Path> PathGetBounds(Env& g, Guest<Path> path, u32 rect) {
  // Seeding from a real vertex keeps the origin out of the box, which a start at zeros would take
  // in.
  Guest<Path> first = path;
  while (first && Vertices(g, first).count == 0) first = g[first].next();
  if (!first) {
    for (u32 i = 0; i < 4; ++i) g.Store<f32>(rect + 4 * i, 0.0f);
    return path;
  }
  const PathVertex v = g[Vertices(g, first).At(0)];
  const f32 x = v.x(), y = v.y();
  g.Store<f32>(rect, x);
  g.Store<f32>(rect + 4, y);
  g.Store<f32>(rect + 8, x);
  g.Store<f32>(rect + 12, y);
  PathExtendBounds(g, path, rect);
  // Corners become a size only after the whole chain is in: 5, 6, 9, 7 turns into 5, 6, 4, 1.
  g.Store<f32>(rect + 8, g.Load<f32>(rect + 8) - g.Load<f32>(rect));
  g.Store<f32>(rect + 12, g.Load<f32>(rect + 12) - g.Load<f32>(rect + 4));
  return path;
}

u32 SubPathContainsPointCore(Env& g, Guest<Path> sub_path, f32 px, f32 py) {
  const VertexSpan v = Vertices(g, sub_path);
  u32 crossings = 0;
  for (u32 i = 0; i + 1 < v.count; ++i) {
    const PathVertex a = g[v.At(i)];
    const PathVertex b = g[v.At(i + 1)];
    const f32 xi = a.x(), yi = a.y(), xj = b.x(), yj = b.y();
    // The range is open at the lower y and closed at the upper, so a corner where the outline runs
    // on upwards counts once. Level edges drop out, which keeps zero out of the division below.
    if (!(py > Min(yi, yj) && py <= Max(yi, yj) && px <= Max(xi, xj) && yi != yj)) continue;
    if (xi == xj) {
      ++crossings;
    } else if (px <= (py - yi) * (xj - xi) / (yj - yi) + xi) {
      // For the edge (0, 0) to (10, 6) and py 3 the edge lies at x 5, so a px up to 5 counts.
      ++crossings;
    }
  }
  return crossings & 1;
}

u32 SubPathContainsPoint(Env& g, u32 point, Guest<Path> sub_path) {
  return SubPathContainsPointCore(g, sub_path, g.Load<f32>(point), g.Load<f32>(point + 4));
}

Guest<Path> PathMorph(Env& g, Guest<Path> dst, Guest<Path> from, Guest<Path> to, f32 t) {
  bool whole = true;
  for (Guest<Path> node = dst; node; node = g[node].next()) {
    // Sub-paths before this one are already written when the walk stops here.
    if (!from || !to) return {};
    const VertexSpan d = Vertices(g, node);
    const VertexSpan a = Vertices(g, from);
    const VertexSpan b = Vertices(g, to);
    if (a.count < d.count || b.count < d.count) {
      whole = false;
    } else if (t == Unit2D(g)) {
      CopyGuest(g, d.data, b.data, d.count * PathVertex::kSize);
    } else if (t == Zero2D(g)) {
      CopyGuest(g, d.data, a.data, d.count * PathVertex::kSize);
    } else {
      // The type word is skipped, so dst keeps its own vertex types; the two copies above bring
      // the source's types along.
      for (u32 j = 0; j < d.count; ++j) {
        for (u32 w = 1; w <= kMorphedWords; ++w) {
          const u32 at = 4 * w;
          const f32 fa = g.Load<f32>(a.At(j).address + at);
          const f32 fb = g.Load<f32>(b.At(j).address + at);
          g.Store<f32>(d.At(j).address + at, fa + (fb - fa) * t);
        }
      }
    }
    from = g[from].next();
    to = g[to].next();
  }
  return whole ? dst : Guest<Path>{};
}

u32 CtmInverseTransformPoint(Env& g, u32 out, u32 in) {
  StackLocal local(g, Matrix::kSize + Vec3::kSize);
  const u32 inverse = local.Address();
  const u32 point = inverse + Matrix::kSize;
  g.Call(sym::game::MatrixInvert, inverse, CurrentMatrix(g).address);
  // The input is read before out is written, so both may be one address.
  g.Store<f32>(point, g.Load<f32>(in));
  g.Store<f32>(point + 4, g.Load<f32>(in + 4));
  g.Store<f32>(point + 8, 0.0f);
  g.Call(sym::game::Vec3TransformPoints, point, point, 1u, inverse);
  g.Store<f32>(out, g.Load<f32>(point));
  g.Store<f32>(out + 4, g.Load<f32>(point + 4));
  local.Release();
  return out;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SubPathExtendBounds),
    QV_SYMBOL_ROW(Cdecl, game::PathExtendBounds),
    QV_SYMBOL_ROW(Cdecl, game::PathGetBounds),
    QV_SYMBOL_ROW(Cdecl, game::SubPathContainsPoint),
    QV_SYMBOL_ROW(Cdecl, game::PathMorph),
    QV_SYMBOL_ROW(Cdecl, game::CtmInverseTransformPoint),
};

}  // namespace
}  // namespace qv::game
