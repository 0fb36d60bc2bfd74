#pragma once
// Shapes, lists of paths each stroked and filled with its own paints, morphed between two
// shapes; and hit areas, one undrawn path that answers whether a point lies inside it as
// the area was last drawn.

#include "engine/fonts/object_2d.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Object2D> ShapeCreate(Env& g);
// The entries it appends are zero.
u32 ShapeInit(Env& g, Guest<Object2D> shape, u32 count);
// 0, appending nothing, when the table cannot grow.
Guest<Object2D> ShapeAddEntry(Env& g, Guest<Object2D> shape, u32 path, u32 fill, u32 stroke);
s32 ShapeGetEntryCount(Env& g, Guest<Object2D> shape);
Guest<Paint> ShapeCreatePaint(Env& g);
Guest<Path> ShapeCreatePath(Env& g);
Guest<Object2D> ShapeRender(Env& g, Guest<Object2D> shape);
Guest<Object2D> ShapeMorph(Env& g, Guest<Object2D> dst, Guest<Object2D> a, Guest<Object2D> b,
                           f32 weight);
u32 ShapeRelease(Env& g, Guest<Object2D> shape);
u32 ShapeDestroy(Env& g, Guest<Object2D> shape);

Guest<Object2D> HitAreaCreate(Env& g);
Guest<Object2D> HitAreaInit(Env& g, Guest<Object2D> hit_area);
Guest<Path> HitAreaGetPath(Env& g, Guest<Object2D> hit_area);
u32 HitAreaContainsPoint(Env& g, Guest<Object2D> hit_area, u32 point);
Guest<Object2D> HitAreaRender(Env& g, Guest<Object2D> hit_area);
u32 HitAreaDestroy(Env& g, Guest<Object2D> hit_area);

// The shape's entries: 0 without a table.
u32 ShapeEntries(const Env& g, Guest<Object2D> shape);
ShapeEntry ShapeEntryAt(const Env& g, Guest<Object2D> shape, u32 i);

}  // namespace qv::game
