#pragma once
// Queries on built paths: bounds as drawn, the point-in-sub-path test, the morph between
// two paths of one structure, and a point mapped back through the current matrix.

#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

u32 SubPathExtendBounds(Env& g, Guest<Path> sub_path, u32 box);
u32 PathExtendBounds(Env& g, Guest<Path> path, u32 box);
// A path without any vertex has the bounds (0, 0, 0, 0).
Guest<Path> PathGetBounds(Env& g, Guest<Path> path, u32 rect);
u32 SubPathContainsPoint(Env& g, u32 point, Guest<Path> sub_path);
// The crossing-number test itself, with no implicit closing edge.
u32 SubPathContainsPointCore(Env& g, Guest<Path> sub_path, f32 x, f32 y);
// 0 when `from` or `to` lacks one of dst's sub-paths or has fewer vertices in it; that
// sub-path is then left as it was.
Guest<Path> PathMorph(Env& g, Guest<Path> dst, Guest<Path> from, Guest<Path> to, f32 t);
u32 CtmInverseTransformPoint(Env& g, u32 out, u32 in);

}  // namespace qv::game
