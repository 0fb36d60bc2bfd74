/*
 * Turns path nodes into triangle-strip batches for DrawBatch. The chain walkers hand nodes to
 * StrokeSubPath or SubPathFill, which get a vertex span from Drawn, set the paint's texture
 * states, write the strip into guest memory and flush it whenever a batch is full. A curved node
 * is drawn from the shared scratch path, so its vertices last only until that path is next reset,
 * and one sub-path has to be finished before the next is begun. The node's inset shifts the drawn
 * vertices against their normals.
 */
#include "engine/fonts/path_draw.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/camera_2d.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path_flatten.h"
#include "engine/fonts/path_queries.h"
#include "symbols/engine/fonts.h"

namespace qv::game {
namespace {

// The stroke flushes once a batch passes this many vertices, the fill before its buffer
// can pass 255.
constexpr u32 kBatchLimit = 253;
// Room for 256 vertices, two more than the 254 a batch reaches; SubPathFill puts its 16-byte
// bounding box right behind them.
constexpr u32 kFillBuffer = 256 * Immediate3DVertex::kSize;
// The module's index list 0 .. 255 serves every strip.
constexpr u32 kIndexList = kModule2D;

// The vertices a sub-path is drawn from: its own, or for a curved one its flattened copy
// in the scratch path.
struct DrawnSubPath {
  Guest<Path> source;
  VertexSpan vertices;
};

// A node with flat() set is read in place; any other is flattened into the scratch path, replacing
// what the previous call left there. Without a scratch path the span is empty, so the callers draw
// nothing for the node.
DrawnSubPath Drawn(Env& g, Guest<Path> node) {
  if (g[node].flat() != 0) return {node, Vertices(g, node)};
  const Guest<Path> scratch = ScratchPathReset(g);
  if (!scratch) return {node, {0, 0}};
  SubPathFlattenInto(g, scratch, node);
  return {scratch, Vertices(g, scratch)};
}

// A textured paint adds bit 0 to the module's flags, so 4 becomes 5.
u32 TransformFlags(const Env& g, Guest<Paint> paint) {
  return Module2DBlock(g).transform_flags() | (g[paint].texture() ? 1u : 0u);
}

// Each path vertex gives a pair at -(a + hw) and +(hw - a) along its normal, so the band stays 2
// hw wide and the inset only slides it. With a = 2 and hw = 2 the offsets are -4 and 0, which puts
// the second edge on the path itself.
void StrokeSubPath(Env& g, Guest<Path> node, Guest<Paint> paint) {
  const Guest<Matrix> matrix = Get2DToWorldMatrix(g);
  const Paint p = g[paint];
  const f32 a = g[node].inset();
  const f32 hw = p.half_width();
  const f32 z = Module2DBlock(g).depth();
  const DrawnSubPath drawn = Drawn(g, node);
  SetPaintTextureStates(g, paint);
  const VertexSpan v = drawn.vertices;
  if (v.count == 0) return;
  // Scales the stored lengths by the last vertex's, so lengths 0, 1, 2 give s = 0, 0.5, 1.
  const f32 r = Unit2D(g) / f32{g[v.At(v.count - 1)].length()};
  const u32 flags = TransformFlags(g, paint);
  const u32 paint_flags = p.flags();
  const f32 out = a + hw;
  const f32 in = hw - a;
  f32 a_colour[4], c_colour[4];
  for (u32 i = 0; i < 4; ++i) {
    a_colour[i] = p.colour_a()[i];
    c_colour[i] = p.colour_c()[i];
  }
  u32 c = 0;
  for (u32 i = 0; i < v.count; ++i) {
    const PathVertex pv = g[v.At(i)];
    const f32 x = pv.x(), y = pv.y(), nx = pv.nx(), ny = pv.ny();
    const f32 s = f32{pv.length()} * r;
    const Immediate3DVertex first = g[p.Slot(c)];
    const Immediate3DVertex second = g[p.Slot(c + 1)];
    first.x() = x - out * nx;
    first.y() = y - out * ny;
    first.z() = z;
    second.x() = x + in * nx;
    second.y() = y + in * ny;
    second.z() = z;
    if (paint_flags & kPaintColoursVary) {
      first.colour() = ColourAlong(p.colour_a(), p.colour_ab(), s);
      second.colour() = ColourAlong(p.colour_c(), p.colour_cd(), s);
    } else {
      first.colour() = PackColour(a_colour);
      second.colour() = PackColour(c_colour);
    }
    // Without this flag u and v are not written, and the slots keep what they held.
    if (paint_flags & kPaintUVsVary) {
      first.u() = f32{p.uv_a()[0]} + f32{p.uv_ab()[0]} * s;
      first.v() = f32{p.uv_a()[1]} + f32{p.uv_ab()[1]} * s;
      second.u() = f32{p.uv_c()[0]} + f32{p.uv_cd()[0]} * s;
      second.v() = f32{p.uv_c()[1]} + f32{p.uv_cd()[1]} * s;
    }
    c += 2;
    // The last vertex leaves before the flush test, so 127 vertices make one batch of 254 and no
    // second batch that merely repeats the final pair.
    if (i == v.count - 1) break;
    if (c > kBatchLimit) {
      // The strip goes on from this vertex's pair in the next batch.
      DrawBatch(g, paint.address, c, matrix, flags, kTriangleStrip, kIndexList, c);
      --i;
      c = 0;
    }
  }
  if (c > 0) DrawBatch(g, paint.address, c, matrix, flags, kTriangleStrip, kIndexList, c);
}

// What a fill vertex is made from, read once per sub-path.
struct FillFrame {
  f32 a, z, min_x, min_y, ku, kv;
  f32 lower[6], lower_delta[6], upper[6], upper_delta[6];  // r, g, b, a, u, v
};

// Blends the four corners bilinearly: s picks a point on the lower and the upper edge, t mixes the
// two. The inset is applied before s and t are taken, so they can leave 0 to 1, and the values
// then extrapolate.
void WriteFillVertex(Env& g, u32 at, PathVertex pv, const FillFrame& f) {
  const f32 x = f32{pv.x()} - f.a * f32{pv.nx()};
  const f32 y = f32{pv.y()} - f.a * f32{pv.ny()};
  const f32 s = (x - f.min_x) * f.ku;
  const f32 t = (y - f.min_y) * f.kv;
  f32 value[6];
  for (u32 i = 0; i < 6; ++i) {
    const f32 lower = f.lower[i] + f.lower_delta[i] * s;
    const f32 upper = f.upper[i] + f.upper_delta[i] * s;
    value[i] = lower + (upper - lower) * t;
  }
  const Immediate3DVertex out = g[Guest<Immediate3DVertex>{at}];
  out.x() = x;
  out.y() = y;
  out.z() = f.z;
  const f32 rgba[4] = {value[0], value[1], value[2], value[3]};
  out.colour() = PackColour(rgba);
  out.u() = value[4];
  out.v() = value[5];
}

// The C side belongs to the box's smallest y (t = 0), the A side to its largest (t = 1). Each is
// kept as a start value and its change across the width.
void ReadCorners(const Paint& p, FillFrame& f) {
  for (u32 i = 0; i < 4; ++i) {
    f.lower[i] = p.colour_c()[i];
    f.lower_delta[i] = p.colour_cd()[i];
    f.upper[i] = p.colour_a()[i];
    f.upper_delta[i] = p.colour_ab()[i];
  }
  for (u32 i = 0; i < 2; ++i) {
    f.lower[4 + i] = p.uv_c()[i];
    f.lower_delta[4 + i] = p.uv_cd()[i];
    f.upper[4 + i] = p.uv_a()[i];
    f.upper_delta[4 + i] = p.uv_ab()[i];
  }
}

}  // namespace

Guest<Path> PathStroke(Env& g, Guest<Path> path, Guest<Paint> paint) {
  return PathStrokeFrom(g, path, paint);
}

Guest<Path> PathStrokeFrom(Env& g, Guest<Path> node, Guest<Paint> paint) {
  if (!node) return {};
  for (Guest<Path> n = node; n; n = g[n].next()) StrokeSubPath(g, n, paint);
  return node;
}

// Does not look at closed(); that test is made by PathFill.
Guest<Path> SubPathFill(Env& g, Guest<Path> node, Guest<Paint> paint) {
  const Guest<Matrix> matrix = Get2DToWorldMatrix(g);
  FillFrame f;
  f.a = g[node].inset();
  f.z = Module2DBlock(g).depth();
  const DrawnSubPath drawn = Drawn(g, node);
  const VertexSpan v = drawn.vertices;
  if (v.count == 0) {
    SetPaintTextureStates(g, paint);
    return node;
  }
  StackLocal local(g, kFillBuffer + 16);
  const u32 buffer = local.Address();
  const u32 box = buffer + kFillBuffer;
  const PathVertex v0 = g[v.At(0)];
  // The box is min x, min y, max x, max y. It starts from a real vertex so that no point outside
  // the path widens it, and it leaves the inset out.
  g.Store<f32>(box, v0.x());
  g.Store<f32>(box + 4, v0.y());
  g.Store<f32>(box + 8, v0.x());
  g.Store<f32>(box + 12, v0.y());
  SubPathExtendBounds(g, drawn.source, box);
  f.min_x = g.Load<f32>(box);
  f.min_y = g.Load<f32>(box + 4);
  f.ku = Unit2D(g) / (g.Load<f32>(box + 8) - f.min_x);
  f.kv = Unit2D(g) / (g.Load<f32>(box + 12) - f.min_y);
  ReadCorners(g[paint], f);
  SetPaintTextureStates(g, paint);
  if (v.count > 1) {
    const u32 flags = TransformFlags(g, paint);
    const auto write = [&](u32 slot, s32 vertex) {
      WriteFillVertex(g, buffer + slot * Immediate3DVertex::kSize,
                      g[v.At(static_cast<u32>(vertex))], f);
    };
    // Signed because back can pass below zero: two vertices are written as 1, 0, 0 and leave back
    // at -1.
    s32 back = static_cast<s32>(v.count - 1);
    s32 front = 0;
    u32 c = 0;
    bool first = true;
    // Five vertices come out as 4, 0, 3, 1, 2. The crossing tests end the loop before a flush can
    // happen with nothing left to add, so the draw after the loop has at least three vertices.
    for (u32 i = 1;;) {
      if (first || c > kBatchLimit) {
        if (c > 0) DrawBatch(g, buffer, c, matrix, flags, kTriangleStrip, kIndexList, c);
        if (first) {
          write(0, back--);
          write(1, front++);
          first = false;
        } else {
          // The strip goes on from the last pair of the batch just drawn.
          write(0, back + 1);
          write(1, front - 1);
        }
        c = 2;
      }
      write(c++, back--);
      if (back < front) break;
      write(c++, front++);
      if (back < front) break;
      if (++i >= v.count) break;
    }
    DrawBatch(g, buffer, c, matrix, flags, kTriangleStrip, kIndexList, c);
  }
  // Comes after the last DrawBatch, which is still given the buffer's address.
  local.Release();
  return node;
}

Guest<Path> PathFill(Env& g, Guest<Path> path, Guest<Paint> paint) {
  for (Guest<Path> n = path; n; n = g[n].next()) {
    if (g[n].closed()) SubPathFill(g, n, paint);
  }
  return path;
}

Guest<Path> PathFillCopy(Env& g, Guest<Path> path, Guest<Paint> paint) {
  return PathFill(g, path, paint);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PathStroke),   QV_SYMBOL_ROW(Cdecl, game::PathStrokeFrom),
    QV_SYMBOL_ROW(Cdecl, game::SubPathFill),  QV_SYMBOL_ROW(Cdecl, game::PathFill),
    QV_SYMBOL_ROW(Cdecl, game::PathFillCopy),
};

}  // namespace
}  // namespace qv::game
