/*
 * Replaces curve vertices with line vertices by splitting each cubic until it is flat enough or
 * the depth runs out. SubPathFlattenInto refreshes the cached tolerance, walks a source node and
 * appends to a destination; PathFlatten runs it through the scratch path and swaps the result into
 * the node. BezierFlatten uses the cached tolerance as it stands.
 */
#include "engine/fonts/path_flatten.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path_build.h"
#include "engine/fonts/view_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

Cubic LoadCubic(const Env& g, u32 at) {
  Cubic c;
  for (u32 i = 0; i < 8; ++i) c[i] = g.Load<f32>(at + 4 * i);
  return c;
}

void StoreCubic(const Env& g, u32 at, const Cubic& c) {
  for (u32 i = 0; i < 8; ++i) g.Store<f32>(at + 4 * i, c[i]);
}

// Appends only the end point, since the start is already the node's last vertex. The first half
// goes before the second to keep the vertices in order. Depth 7 gives at most 128 lines; depth 0
// or below gives one.
void Flatten(Env& g, Guest<Path> node, const Cubic& c, s32 depth, f32 half) {
  const s32 next = depth - 1;
  if (next < 0 || CubicFlat(c, Module2DBlock(g).flatness_squared())) {
    SubPathAppendLine(g, node, c[6], c[7]);
    return;
  }
  Cubic first, second;
  SplitCubic(c, half, first, second);
  Flatten(g, node, first, next, half);
  Flatten(g, node, second, next, half);
}

}  // namespace

// For (0,0), (0,4), (4,4), (4,0) the halves meet at (2, 3). The outputs must not be the input,
// because c is still read after they are written.
void SplitCubic(const Cubic& c, f32 half, Cubic& first, Cubic& second) {
  for (u32 k = 0; k < 2; ++k) {
    const f32 a = (c[0 + k] + c[2 + k]) * half;
    const f32 b = (c[2 + k] + c[4 + k]) * half;
    const f32 cc = (c[4 + k] + c[6 + k]) * half;
    const f32 d = (a + b) * half;
    const f32 e = (b + cc) * half;
    const f32 m = (d + e) * half;
    first[0 + k] = c[0 + k];
    first[2 + k] = a;
    first[4 + k] = d;
    first[6 + k] = m;
    second[0 + k] = m;
    second[2 + k] = e;
    second[4 + k] = cc;
    second[6 + k] = c[6 + k];
  }
}

// Tests |C|^2 - (C.D)^2 / |D|^2 < t multiplied out, so there is no division by the chord. A chord
// of length zero compares 0 > 0 and is never flat, which makes loops split.
bool CubicFlat(const Cubic& c, f32 t) {
  const f32 dx = c[6] - c[0], dy = c[7] - c[1];
  const f32 dd = dx * dx + dy * dy;
  const f32 cx = c[2] - c[0], cy = c[3] - c[1];
  const f32 cd = cx * dx + cy * dy;
  if (!(cd * cd > (cx * cx + cy * cy - t) * dd)) return false;
  const f32 ox = c[4] - c[0], oy = c[5] - c[1];
  const f32 od = ox * dx + oy * dy;
  return od * od > (ox * ox + oy * oy - t) * dd;
}

// Loads the whole curve before storing, so either half may overwrite it.
void BezierSplit(Env& g, u32 curve, u32 first, u32 second) {
  Cubic a, b;
  SplitCubic(LoadCubic(g, curve), Half2D(g), a, b);
  StoreCubic(g, first, a);
  StoreCubic(g, second, b);
}

void BezierFlatten(Env& g, Guest<Path> node, u32 curve, s32 depth) {
  Flatten(g, node, LoadCubic(g, curve), depth, Half2D(g));
}

Guest<Path> SubPathFlattenInto(Env& g, Guest<Path> dst, Guest<Path> src) {
  const Module2D m = Module2DBlock(g);
  m.flatness_squared() = GetFlatnessSquared(g);
  const f32 half = Half2D(g);
  const VertexSpan v = Vertices(g, src);
  for (u32 i = 0; i < v.count;) {
    const PathVertex vertex = g[v.At(i)];
    if (vertex.type() == kPathCurve && i + 3 <= v.count) {
      Cubic c{};
      // A curve starts at the vertex before it; one at the very front starts at (0, 0).
      if (i > 0) {
        const PathVertex before = g[v.At(i - 1)];
        c[0] = before.x();
        c[1] = before.y();
      }
      for (u32 k = 0; k < 3; ++k) {
        const PathVertex p = g[v.At(i + k)];
        c[2 + 2 * k] = p.x();
        c[3 + 2 * k] = p.y();
      }
      Flatten(g, dst, c, kFlattenDepth, half);
      i += 3;
      continue;
    }
    // Copied byte for byte, so the stored length is kept and not measured again. If the append
    // gives 0, this vertex is left out and the walk goes on.
    const u32 copy = g.Call(sym::game::GrowArrayAppend, u32{g[dst].vertices()});
    if (copy) CopyGuest(g, copy, v.At(i).address, PathVertex::kSize);
    ++i;
  }
  if (g[src].closed()) PathClose(g, dst);
  return dst;
}

Guest<Path> PathFlatten(Env& g, Guest<Path> path) {
  for (Guest<Path> node = path; node; node = g[node].next()) {
    const Path n = g[node];
    if (n.flat() != 0 || s32{n.count()} != kEditable) continue;
    const Guest<Path> scratch = ScratchPathReset(g);
    // Sub-paths earlier in the chain stay flattened.
    if (!scratch) return path;
    SubPathFlattenInto(g, scratch, node);
    // The flattened vertices change places with the curved ones, which the scratch path's
    // next reset empties.
    const Path s = g[scratch];
    // Saved first, because the next line overwrites the scratch path's array.
    const u32 flattened = s.vertices();
    s.vertices() = u32{n.vertices()};
    n.vertices() = flattened;
    n.closed() = u32{s.closed()};
    n.flat() = 1;
  }
  return path;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::BezierSplit, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::BezierFlatten),
    QV_SYMBOL_ROW(Cdecl, game::SubPathFlattenInto),
    QV_SYMBOL_ROW(Cdecl, game::PathFlatten),
};

}  // namespace
}  // namespace qv::game
