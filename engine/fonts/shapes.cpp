/*
 * Implements two kinds of 2D object whose records live in guest memory. A shape owns a growable
 * table of entries, each holding the addresses of a path, a fill paint and a stroke paint;
 * drawing, morphing and release walk that table by index. A hit area owns a single path and tests
 * points through the inverse matrix in its record, so after a move it must be rendered before its
 * answers follow. Both give up what they own before their record is freed.
 */
#include "engine/fonts/shapes.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/object_calls_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"

namespace qv::game {

// A shape whose table could not be made holds 0 here and counts as empty, so loops bounded by this
// count never reach ShapeEntryAt.
u32 ShapeEntries(const Env& g, Guest<Object2D> shape) {
  const u32 entries = g[shape].entries();
  return entries ? static_cast<u32>(s32{g[Guest<GrowArray>{entries}].count()}) : 0;
}

// Checks no bounds: the shape must have a table and i must be below ShapeEntries. The address is
// worked out afresh from the table's data pointer on each call.
ShapeEntry ShapeEntryAt(const Env& g, Guest<Object2D> shape, u32 i) {
  return g[Guest<ShapeEntry>{g[Guest<GrowArray>{u32{g[shape].entries()}}].data() +
                             i * ShapeEntry::kSize}];
}

Guest<Object2D> ShapeCreate(Env& g) {
  const Guest<Object2D> shape = Object2DAllocRecord(g);
  if (!shape) return {};
  Object2DInit(g, shape, kObjectShape);
  g[shape].entries() = g.Call(sym::game::GrowArrayCreate, ShapeEntry::kSize);
  return shape;
}

// Overwrites entries() without reading it, so the record must not own a table yet. The result is 1
// even when the table or its first entries were refused; ShapeEntries tells what is there.
u32 ShapeInit(Env& g, Guest<Object2D> shape, u32 count) {
  const Object2D o = g[shape];
  o.entries() = g.Call(sym::game::GrowArrayCreate, ShapeEntry::kSize);
  if (count == 0 || !o.entries()) return 1;
  // Multiplied in 64 bits because a large count could wrap in 32 and slip under the limit. The
  // 32-bit product in the loop below is reached only once this test has passed.
  const u32 first = u64{count} * ShapeEntry::kSize <= kLargestBlock2D
                        ? g.Call(sym::game::GrowArrayAppendN, u32{o.entries()}, count)
                        : 0;
  if (first) {
    for (u32 i = 0; i < count * ShapeEntry::kSize; i += 4) g.Store<u32>(first + i, 0);
  }
  return 1;
}

// The addresses are stored as given, and ShapeRelease later destroys what they point to.
Guest<Object2D> ShapeAddEntry(Env& g, Guest<Object2D> shape, u32 path, u32 fill, u32 stroke) {
  const u32 element = g.Call(sym::game::GrowArrayAppend, u32{g[shape].entries()});
  if (!element) return {};
  const ShapeEntry e = g[Guest<ShapeEntry>{element}];
  e.path() = path;
  e.fill() = fill;
  e.stroke() = stroke;
  return shape;
}

s32 ShapeGetEntryCount(Env& g, Guest<Object2D> shape) {
  return static_cast<s32>(ShapeEntries(g, shape));
}

Guest<Paint> ShapeCreatePaint(Env& g) {
  return {g.Call(sym::game::PaintCreate)};
}

Guest<Path> ShapeCreatePath(Env& g) {
  return {g.Call(sym::game::PathCreate)};
}

Guest<Object2D> ShapeRender(Env& g, Guest<Object2D> shape) {
  if (!(g[shape].flags() & kObjectVisible)) return shape;
  const ObjectTransform step = PushObjectTransform(g, shape);
  for (u32 i = 0; i < ShapeEntries(g, shape); ++i) {
    const ShapeEntry e = ShapeEntryAt(g, shape, i);
    const u32 path = e.path();
    const u32 stroke = e.stroke();
    const u32 fill = e.fill();
    // The stroke goes first, so the fill covers the part of the line that overlaps it. A paint of
    // 0 skips its pass.
    if (stroke) {
      WithObjectColours(g, shape, {stroke}, [&] { g.Call(sym::game::PathStroke, path, stroke); });
    }
    if (fill) WithObjectColours(g, shape, {fill}, [&] { g.Call(sym::game::PathFill, path, fill); });
  }
  PopObjectTransform(g, step);
  return shape;
}

// The entry count comes from dst, so a and b need at least as many entries. The paths of dst must
// already exist: their contents change, not their addresses.
Guest<Object2D> ShapeMorph(Env& g, Guest<Object2D> dst, Guest<Object2D> a, Guest<Object2D> b,
                           f32 weight) {
  const bool first = weight == g.Load<f32>(kFloatZero.address);
  const bool second = !first && weight == g.Load<f32>(kFloatOne.address);
  for (u32 i = 0; i < ShapeEntries(g, dst); ++i) {
    const u32 d = ShapeEntryAt(g, dst, i).path();
    const u32 from = ShapeEntryAt(g, a, i).path();
    const u32 to = ShapeEntryAt(g, b, i).path();
    if (first) {
      g.Call(sym::game::PathCopy, d, from);
    } else if (second) {
      g.Call(sym::game::PathCopy, d, to);
    } else {
      // Any weight other than exactly 0 or 1 comes here: at 0.5, a corner at x 0 in a and 20 in b
      // lands at 10.
      g.Call(sym::game::PathMorph, d, from, to, weight);
    }
  }
  return dst;
}

u32 ShapeRelease(Env& g, Guest<Object2D> shape) {
  u32 ok = 1;
  for (u32 i = 0; i < ShapeEntries(g, shape); ++i) {
    const ShapeEntry e = ShapeEntryAt(g, shape, i);
    if (ok) ok = g.Call(sym::game::PathDestroy, u32{e.path()});
    // One paint may fill both slots of an entry; it is then destroyed once, through the fill.
    if (e.stroke() && e.stroke() != e.fill()) g.Call(sym::game::PaintDestroy, u32{e.stroke()});
    g.Call(sym::game::PaintDestroy, u32{e.fill()});
  }
  if (g[shape].entries()) g.Call(sym::game::GrowArrayDestroy, u32{g[shape].entries()});
  return 1;
}

u32 ShapeDestroy(Env& g, Guest<Object2D> shape) {
  if (!shape) return 0;
  // Must precede the freeing, since the table is found through the record.
  const u32 released = ShapeRelease(g, shape);
  Object2DFreeRecord(g, shape);
  return released;
}

Guest<Object2D> HitAreaCreate(Env& g) {
  const Guest<Object2D> hit_area = Object2DAllocRecord(g);
  if (!hit_area) return {};
  Object2DInit(g, hit_area, kObjectHitArea);
  return HitAreaInit(g, hit_area);
}

Guest<Object2D> HitAreaInit(Env& g, Guest<Object2D> hit_area) {
  g[hit_area].path() = Guest<Path>{g.Call(sym::game::PathCreate)};
  return hit_area;
}

Guest<Path> HitAreaGetPath(Env& g, Guest<Object2D> hit_area) {
  return g[hit_area].path();
}

u32 HitAreaContainsPoint(Env& g, Guest<Object2D> hit_area, u32 point) {
  const Object2D o = g[hit_area];
  if (!(o.flags() & kObjectVisible)) return 0;
  // Room for two vectors of three floats: the point with z 0, and its transformed copy 12 bytes
  // on.
  StackLocal local(g, 24);
  const u32 in = local.Address();
  const u32 out = in + 12;
  g.Store<f32>(in, g.Load<f32>(point));
  g.Store<f32>(in + 4, g.Load<f32>(point + 4));
  g.Store<f32>(in + 8, 0.0f);
  // Takes the point back into the path's own space: for an area last drawn 50 to the right, x 55
  // becomes 5.
  g.Call(sym::game::Vec3TransformPoints, out, in, 1u, o.inverse().address);
  const u32 inside = g.Call(sym::game::SubPathContainsPoint, out, o.path().Get().address);
  local.Release();
  return inside;
}

Guest<Object2D> HitAreaRender(Env& g, Guest<Object2D> hit_area) {
  if (!(g[hit_area].flags() & kObjectVisible)) return hit_area;
  // Draws nothing, but the pair brings the stored inverse up to date for HitAreaContainsPoint. A
  // hidden area returns earlier and keeps its old one.
  PopObjectTransform(g, PushObjectTransform(g, hit_area));
  return hit_area;
}

u32 HitAreaDestroy(Env& g, Guest<Object2D> hit_area) {
  if (!hit_area) return 0;
  const u32 destroyed = g.Call(sym::game::PathDestroy, g[hit_area].path().Get().address);
  Object2DFreeRecord(g, hit_area);
  return destroyed;
}

namespace {

// Binds the functions to their symbols as cdecl calls. ShapeEntries and ShapeEntryAt have no row
// and are called directly from C++.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ShapeCreate),      QV_SYMBOL_ROW(Cdecl, game::ShapeInit),
    QV_SYMBOL_ROW(Cdecl, game::ShapeAddEntry),    QV_SYMBOL_ROW(Cdecl, game::ShapeGetEntryCount),
    QV_SYMBOL_ROW(Cdecl, game::ShapeCreatePaint), QV_SYMBOL_ROW(Cdecl, game::ShapeCreatePath),
    QV_SYMBOL_ROW(Cdecl, game::ShapeRender),      QV_SYMBOL_ROW(Cdecl, game::ShapeMorph),
    QV_SYMBOL_ROW(Cdecl, game::ShapeRelease),     QV_SYMBOL_ROW(Cdecl, game::ShapeDestroy),
    QV_SYMBOL_ROW(Cdecl, game::HitAreaCreate),    QV_SYMBOL_ROW(Cdecl, game::HitAreaInit),
    QV_SYMBOL_ROW(Cdecl, game::HitAreaGetPath),   QV_SYMBOL_ROW(Cdecl, game::HitAreaContainsPoint),
    QV_SYMBOL_ROW(Cdecl, game::HitAreaRender),    QV_SYMBOL_ROW(Cdecl, game::HitAreaDestroy),
};

}  // namespace
}  // namespace qv::game
