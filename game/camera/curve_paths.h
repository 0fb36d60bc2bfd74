#pragma once
// The payloads of path entries and the curve paths: an engine curve (a spline primitive)
// with one up vector per segment, named after its file, measured by sampling and sampled
// for a position, a frame, a control point and its segment count; the payload workers the
// path list calls to give an entry its payload, copy it with an offset and release it.
// A curve path made without a curve measures 0 and samples nothing.
// A curve path without a curve measures 0 and samples nothing, and a refused allocation leaves
// an entry without payload.

#include "engine/transforms/engine_float.h"
#include "game/camera/entry_list.h"
#include "runtime/guest.h"

namespace qv::game {

struct CurvePath : GuestRecord<24> {
  auto curve() const { return Field<u32, 0>(); }
  auto name() const { return Field<u32, 4>(); }
  auto length() const { return Field<f32, 8>(); }
  auto state() const { return Field<u32, 12>(); }
  // Nonzero when the segment values came from the level stream, which owns the name.
  auto from_stream() const { return Field<u32, 16>(); }
  // One up vector per segment.
  auto segments() const { return Field<u32, 20>(); }
};
static_assert(CurvePath::kSize == 24);

u32 PointPathInit(Env& g, u32 entry);
// The name kept is the path's text after its last backslash.
u32 CurvePathInitFromFile(Env& g, u32 path, u32 curve, u32 entry);
u32 CurvePathInit(Env& g, u32 curve, u32 entry);
void CurvePathMeasure(Env& g, u32 entry);
void PathEntryCopy(Env& g, u32 source, u32 copy, f32 dx, f32 dy, f32 dz);
// 0 when there is no payload or its curve cannot be destroyed; then nothing is freed.
u32 PathEntryRelease(Env& g, u32 entry);
u32 CurvePathGetPosition(Env& g, u32 entry, f32 t, u32 out);
u32 CurvePathGetFrame(Env& g, u32 entry, f32 t, u32 out);
u32 CurvePathGetControlPoint(Env& g, u32 entry, s32 index, u32 out);
s32 CurvePathGetSegmentCount(Env& g, u32 entry);
u32 EntryListReturnOne(Env& g, Guest<EntryList> self);

}  // namespace qv::game
