/*
 * Plays a chain of timed morph segments on a model part. The segment array hangs off the geometry
 * and is shared by the parts using it, while each part keeps its own current segment, time and the
 * geometry these belong to. MorphSequenceModuleAttach must run first, because it stores the two
 * offsets through which the extra data is found. A geometry then gets its segments by creation and
 * filling, by copying or from a stream. PartMorphAdvance moves a part's time on, calls the
 * geometry's segment end function whenever a segment runs out, and writes the outcome into the
 * part's morph fields.
 */
#include "engine/morphing/morph_sequences.h"

#include <cstdint>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/morphing/morphing_calls.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Serves both as the stride of the segment array in guest memory and as the size of one stream
// record, although the two lay out their fields differently.
constexpr u32 kSegmentBytes = MorphSegment::kSize;
// Morph flag bits: the two set by every field write, and the one that keeps the frame clean.
constexpr u32 kMorphFieldsChanged = 3;
constexpr u32 kMorphKeepsFrame = 4;

using SegmentEndFn = GuestFn<f64(u32, f32)>;

// The sequence lies inside the geometry's own block, at the offset stored when the plugin was
// registered, so this gives a meaningful result only after a successful MorphSequenceModuleAttach.
MorphSequence SequenceOf(const Env& g, u32 geometry) {
  return g[Guest<MorphSequence>{geometry + g.Load<u32>(kMorphSequenceGeometryOffset)}];
}
PartMorphPlayback PlaybackOf(const Env& g, u32 part) {
  return g[Guest<PartMorphPlayback>{part + g.Load<u32>(kMorphSequencePartOffset)}];
}
MorphSegment SegmentAt(const Env& g, u32 segment) {
  return g[Guest<MorphSegment>{segment}];
}
ModelPart PartAt(const Env& g, u32 part) {
  return g[Guest<ModelPart>{part}];
}
// A negative count reads as zero, so loops and size sums can use the result unsigned.
u32 SegmentCount(const MorphSequence& q) {
  const s32 count = q.segment_count();
  return count > 0 ? static_cast<u32>(count) : 0;
}
f32 Reciprocal(const Env& g, f32 value) {
  return (1.0 / Load(g, value)).Single();
}

// The geometry of the part; 0 after recording the error of a part without one.
u32 GeometryOrError(Env& g, u32 part) {
  const u32 geometry = PartAt(g, part).geometry();
  if (geometry == 0) RaiseError(g, kMorphSequencePlugin, kErrorNoGeometry);
  return geometry;
}

// Every write of a morph field tells the part, and its frame unless the part keeps it clean.
void MarkPart(Env& g, const ModelPart& p) {
  // The bits are ORed in, so a kMorphKeepsFrame bit already set survives and is still there for
  // the test below.
  p.morph_flags() = p.morph_flags() | kMorphFieldsChanged;
  if ((p.morph_flags() & kMorphKeepsFrame) == 0 && p.frame().Get().address != 0) {
    g.Call(sym::game::FrameMarkDirty, p.frame().Get().address);
  }
}

// Puts one segment and a position within it into the part's morph fields. The rate is worked out
// afresh from the duration, so a segment lasting 0.5 gives a rate of 2.
void MorphWrite(Env& g, u32 part, u32 segment, f32 position) {
  const ModelPart p = PartAt(g, part);
  const MorphSegment s = SegmentAt(g, segment);
  p.first_target() = static_cast<u16>(s.first_target());
  MarkPart(g, p);
  p.second_target() = static_cast<u16>(s.second_target());
  MarkPart(g, p);
  p.position() = position;
  MarkPart(g, p);
  p.duration() = s.duration().Get();
  p.rate() = Reciprocal(g, s.duration());
  MarkPart(g, p);
}

// A playback that belongs to another geometry, or has no segment, starts at the first one.
void ResetCheck(const Env& g, const PartMorphPlayback& pb, u32 geometry) {
  if (pb.geometry() == geometry && pb.segment() != 0) return;
  const MorphSequence q = SequenceOf(g, geometry);
  // An empty sequence leaves the segment at 0, which callers must test before using it. As 0 also
  // fails the check above, segments created later are picked up on the next call.
  pb.segment() = SegmentCount(q) > 0 ? q.segments().Get() : 0;
  pb.geometry() = geometry;
}

}  // namespace

// Returns 1 when every registration succeeds and 0 at the first that fails. A negative result from
// a register call means failure, so the offsets are usable only when this returns 1.
u32 MorphSequenceModuleAttach(Env& g) {
  if (g.Call(sym::game::EngineRegisterPlugin, 0, kMorphSequencePlugin,
             sym::game::MorphSequenceEngineOpen.address,
             sym::game::MorphSequenceEngineClose.address) < 0) {
    return 0;
  }
  // MorphSequencePartInit is passed twice, for setting up and for tearing down: a playback owns no
  // memory, so clearing it is enough for both.
  const s32 part =
      g.Call(sym::game::ModelPartRegisterPlugin, PartMorphPlayback::kSize, kMorphSequencePlugin,
             sym::game::MorphSequencePartInit.address, sym::game::MorphSequencePartInit.address,
             sym::game::MorphSequencePartCopy.address);
  g.Store<s32>(kMorphSequencePartOffset, part);
  if (part < 0) return 0;
  const s32 geometry =
      g.Call(sym::game::GeometryRegisterPlugin, MorphSequence::kSize, kMorphSequencePlugin,
             sym::game::MorphSequenceGeometryConstruct.address,
             sym::game::MorphSequenceGeometryDestruct.address,
             sym::game::MorphSequenceGeometryCopy.address);
  g.Store<s32>(kMorphSequenceGeometryOffset, geometry);
  if (geometry < 0) return 0;
  return g.Call(sym::game::GeometrySetPluginStreamFns, kMorphSequencePlugin,
                sym::game::MorphSequenceStreamRead.address,
                sym::game::MorphSequenceStreamWrite.address,
                sym::game::MorphSequenceStreamSize.address) >= 0
             ? 1
             : 0;
}

u32 MorphSequenceEngineOpen(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kMorphSequenceOpenCount, g.Load<u32>(kMorphSequenceOpenCount) + 1);
  return globals;
}

u32 MorphSequenceEngineClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kMorphSequenceOpenCount, g.Load<u32>(kMorphSequenceOpenCount) - 1);
  return globals;
}

u32 MorphSequencePartInit(Env& g, u32 part, u32 offset, u32 /*size*/) {
  // All zero means no geometry and no segment, which ResetCheck takes as a playback still to be
  // started at the first segment.
  std::memset(g.mem + part + offset, 0, PartMorphPlayback::kSize);
  return part;
}

// Copies the playback and then brings the destination's morph fields into line with it. The
// segment address is copied as it is, since the array belongs to the geometry and not to the part.
u32 MorphSequencePartCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const PartMorphPlayback from = g[Guest<PartMorphPlayback>{source + offset}];
  const PartMorphPlayback to = g[Guest<PartMorphPlayback>{destination + offset}];
  // A playback recorded for a geometry the source no longer has would carry a segment address of
  // that other geometry, so the copy starts cleared instead.
  if (from.geometry() != PartAt(g, source).geometry()) {
    std::memset(g.mem + to.Address(), 0, PartMorphPlayback::kSize);
    return destination;
  }
  to.segment() = from.segment().Get();
  to.time() = from.time().Get();
  to.geometry() = from.geometry().Get();
  if (to.segment() == 0) return destination;
  const ModelPart p = PartAt(g, destination);
  const MorphSegment s = SegmentAt(g, to.segment());
  p.first_target() = static_cast<u16>(s.first_target());
  MarkPart(g, p);
  p.second_target() = static_cast<u16>(s.second_target());
  MarkPart(g, p);
  p.duration() = s.duration().Get();
  MarkPart(g, p);
  p.rate() = s.rate().Get();
  MarkPart(g, p);
  p.position() = to.time().Get();
  MarkPart(g, p);
  return destination;
}

u32 MorphSequenceGeometryConstruct(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  const MorphSequence q = g[Guest<MorphSequence>{geometry + offset}];
  q.segment_count() = 0;
  // Setting a default here gives PartMorphAdvance a function to call even if
  // GeometrySetMorphSegmentEndFn is never used.
  q.segment_end() = sym::game::MorphSegmentEndDefault.address;
  q.segments() = 0;
  return geometry;
}

// The geometry owns its segment array, so it is released here, and the fields are cleared so that
// no address of freed memory stays behind.
u32 MorphSequenceGeometryDestruct(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  const MorphSequence q = g[Guest<MorphSequence>{geometry + offset}];
  MorphingFree(g, q.segments());
  q.segment_count() = 0;
  q.segments() = 0;
  return geometry;
}

// Gives the destination an array of its own. An empty source counts as success and changes
// nothing; 0 is returned only when the allocation fails, before any field of the destination is
// written.
u32 MorphSequenceGeometryCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const MorphSequence from = g[Guest<MorphSequence>{source + offset}];
  const MorphSequence to = g[Guest<MorphSequence>{destination + offset}];
  const u32 count = SegmentCount(from);
  if (count == 0) return destination;
  const u32 segments = MorphingAllocate(g, u64{kSegmentBytes} * count);
  if (segments == 0) return 0;
  CopyGuest(g, segments, from.segments(), kSegmentBytes * count);
  for (u32 i = 0; i < count; ++i) {
    const MorphSegment s = SegmentAt(g, segments + kSegmentBytes * i);
    // The copied links still point into the source array, so each is moved by its distance from
    // the start. With the source at 1000, a link to 1040 becomes 5040 in a copy at 5000. A link of
    // 0 stays 0.
    if (s.next() != 0) s.next() = segments + (s.next() - from.segments());
  }
  to.segments() = segments;
  to.segment_count() = from.segment_count().Get();
  return destination;
}

// Replaces any earlier array with a zeroed one, whose segments have no targets, duration or link
// until GeometrySetMorphSegment fills them.
u32 GeometryMorphSegmentsCreate(Env& g, u32 geometry, s32 count) {
  const MorphSequence q = SequenceOf(g, geometry);
  MorphingFree(g, q.segments());
  // Count and address are cleared before allocating, so a failed allocation leaves an empty
  // sequence and not the address of the freed array.
  q.segment_count() = 0;
  q.segments() = 0;
  const u64 bytes = u64{kSegmentBytes} * static_cast<u32>(count);
  const u32 segments = MorphingAllocate(g, bytes);
  if (segments == 0) return 0;
  std::memset(g.mem + segments, 0, static_cast<size_t>(bytes));
  q.segments() = segments;
  q.segment_count() = count;
  return geometry;
}

// Needs the array from GeometryMorphSegmentsCreate and an index from 0 to the count less one, as
// the index is used unchecked. Both targets are cut to signed 16 bits.
u32 GeometrySetMorphSegment(Env& g, u32 geometry, s32 index, u32 first, u32 second, f32 duration) {
  const MorphSequence q = SequenceOf(g, geometry);
  const u32 segments = q.segments();
  const MorphSegment s = SegmentAt(g, segments + kSegmentBytes * static_cast<u32>(index));
  s.reserved() = 0.0f;
  s.first_target() = static_cast<s16>(first);
  s.second_target() = static_cast<s16>(second);
  s.duration() = duration;
  s.rate() = Reciprocal(g, duration);
  // Segments are linked in order and the last goes back to the first: three of them run 0, 1, 2,
  // 0. The count must therefore be final before this is called.
  s.next() = index == q.segment_count() - 1
                 ? segments
                 : segments + kSegmentBytes * static_cast<u32>(index + 1);
  return geometry;
}

// Overrides the default order, so call it after GeometrySetMorphSegment, which writes the link
// again. Giving a segment its own index as next makes it repeat.
void GeometrySetMorphSegmentNext(Env& g, u32 geometry, s32 index, s32 next) {
  const u32 segments = SequenceOf(g, geometry).segments();
  SegmentAt(g, segments + kSegmentBytes * static_cast<u32>(index)).next() =
      segments + kSegmentBytes * static_cast<u32>(next);
}

// The function is a guest address that PartMorphAdvance calls with the part and its time. It has
// to move the playback to the next segment and return the time left over for it.
u32 GeometrySetMorphSegmentEndFn(Env& g, u32 geometry, u32 function) {
  SequenceOf(g, geometry).segment_end() = function;
  return function;
}

u32 GeometryGetMorphSegmentEndFn(Env& g, u32 geometry) {
  return SequenceOf(g, geometry).segment_end();
}

// Returns the address of the segment inside the geometry's array, not a copy, or 0 for an index
// out of range. An empty sequence has no valid index.
u32 GeometryGetMorphSegment(Env& g, u32 geometry, s32 index) {
  const MorphSequence q = SequenceOf(g, geometry);
  if (index < 0 || index >= q.segment_count()) return 0;
  return q.segments() + kSegmentBytes * static_cast<u32>(index);
}

// Must agree with what MorphSequenceStreamWrite puts out: four bytes for the count and one record
// per segment, so an empty sequence takes 4.
s32 MorphSequenceStreamSize(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  const MorphSequence q = g[Guest<MorphSequence>{geometry + offset}];
  return static_cast<s32>(4 + kSegmentBytes * SegmentCount(q));
}

u32 MorphSequenceStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 geometry, u32 offset,
                             u32 /*size*/) {
  const MorphSequence q = g[Guest<MorphSequence>{geometry + offset}];
  if (g.Call(sym::game::StreamWritePlain, stream, q.segment_count().Address(), 4) == 0) return 0;
  StackLocal local(g, kSegmentBytes);
  const u32 record = local.Address();
  u32 result = stream;
  for (u32 i = 0; i < SegmentCount(q); ++i) {
    const MorphSegment s = SegmentAt(g, q.segments() + kSegmentBytes * i);
    // The record is not an image of the segment: targets are widened to 32 bits, the link becomes
    // an index, and the rate is left out because the reader derives it from the duration.
    g.Store<f32>(record, s.reserved());
    g.Store<s32>(record + 4, s.first_target());
    g.Store<s32>(record + 8, s.second_target());
    g.Store<f32>(record + 12, s.duration());
    // An address means nothing once the data is loaded elsewhere, so the link is saved as an
    // index: one that points two segments past the start is written as 2.
    const s32 bytes = static_cast<s32>(s.next() - q.segments());
    g.Store<s32>(record + 16, cpu::Divide<s32>(g.ctx, g.mem, bytes, kSegmentBytes, 0).quotient);
    // The conversion changes the bytes in place, which is why it works on the local record,
    // rebuilt for each segment, and not on the live data.
    g.Call(sym::game::MemToLittleEndian32, record, kSegmentBytes);
    if (g.Call(sym::game::StreamWrite, stream, record, kSegmentBytes) == 0) {
      result = 0;
      // Leaves the loop instead of returning, so that the stack local is released on failure too.
      break;
    }
  }
  local.Release();
  return result;
}

// Rebuilds the array from the stream, with links turned back into addresses and rates computed
// again. A count of zero or less is a success that leaves the geometry's sequence as it was.
u32 MorphSequenceStreamRead(Env& g, u32 stream, u32 /*length*/, u32 geometry, u32 /*offset*/,
                            u32 /*size*/) {
  StackLocal local(g, kSegmentBytes);
  const u32 record = local.Address();
  // Every exit goes through here, so the stack local is released whatever the result.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (g.Call(sym::game::StreamReadPlain, stream, record, 4) == 0) return finish(0);
  const s32 count = g.Load<s32>(record);
  if (count <= 0) return finish(stream);
  if (GeometryMorphSegmentsCreate(g, geometry, count) == 0) return finish(0);
  const u32 segments = SequenceOf(g, geometry).segments();
  for (s32 i = 0; i < count; ++i) {
    if (g.Call(sym::game::StreamRead, stream, record, kSegmentBytes) != kSegmentBytes)
      return finish(0);
    const MorphSegment s = SegmentAt(g, segments + kSegmentBytes * static_cast<u32>(i));
    s.reserved() = g.Load<f32>(record);
    s.first_target() = static_cast<s16>(g.Load<u32>(record + 4));
    s.second_target() = static_cast<s16>(g.Load<u32>(record + 8));
    s.duration() = g.Load<f32>(record + 12);
    s.rate() = Reciprocal(g, s.duration());
    // A stored index outside the array would send playback past it: it wraps to the first.
    const s32 next = g.Load<s32>(record + 16);
    // With a count of 4, a stored 3 leads to the last segment, while 4 or -1 leads to the first.
    s.next() = segments + (next >= 0 && next < count ? kSegmentBytes * static_cast<u32>(next) : 0);
  }
  return finish(stream);
}

// Jumps straight to the given segment at position 0. The geometry is recorded along with it, as
// otherwise ResetCheck would put the playback back to the first segment on the next call. The
// index is not checked, so it must lie within the array.
u32 PartStartMorphSegment(Env& g, u32 part, s32 index) {
  const u32 geometry = GeometryOrError(g, part);
  if (geometry == 0) return 0;
  const PartMorphPlayback pb = PlaybackOf(g, part);
  pb.geometry() = geometry;
  pb.segment() = SequenceOf(g, geometry).segments() + kSegmentBytes * static_cast<u32>(index);
  MorphWrite(g, part, pb.segment(), 0.0f);
  return part;
}

// Works the index out from the distance between the current segment and the start of the array.
// The answer is -1 for a part without geometry, an empty sequence, a playback not yet started, or
// an address that is not the start of one of the segments.
s32 PartGetMorphSegmentIndex(Env& g, u32 part) {
  const u32 geometry = GeometryOrError(g, part);
  if (geometry == 0) return -1;
  const MorphSequence q = SequenceOf(g, geometry);
  const u32 count = SegmentCount(q);
  const u32 segment = PlaybackOf(g, part).segment();
  // The lower bound has to be tested before the subtraction below, which is unsigned and would
  // wrap to a large number.
  if (count == 0 || q.segments() == 0 || segment < q.segments()) return -1;
  const u32 bytes = segment - q.segments();
  if (bytes >= kSegmentBytes * count || bytes % kSegmentBytes != 0) return -1;
  return static_cast<s32>(cpu::Divide<u32>(g.ctx, g.mem, bytes, kSegmentBytes, 0).quotient);
}

u32 PartGetMorphSegment(Env& g, u32 part, s32 index) {
  const u32 geometry = GeometryOrError(g, part);
  if (geometry == 0) return 0;
  return GeometryGetMorphSegment(g, geometry, index);
}

// Sets the time within the current segment and does not move to another one. The time is not
// compared with the duration here; PartMorphAdvance does that on its next call. An empty sequence
// writes nothing but still returns the part.
u32 PartSetMorphTime(Env& g, u32 part, f32 time) {
  const u32 geometry = GeometryOrError(g, part);
  if (geometry == 0) return 0;
  const PartMorphPlayback pb = PlaybackOf(g, part);
  ResetCheck(g, pb, geometry);
  if (pb.segment() != 0) {
    pb.time() = time;
    MorphWrite(g, part, pb.segment(), time);
  }
  return part;
}

// Adds the step and passes through as many segments as it covers. With three looping segments of
// 1.0 and the default end function, a time of 2.5 drops to 1.5 and then 0.5, ending in the third
// segment at 0.5.
u32 PartMorphAdvance(Env& g, u32 part, f32 delta_time) {
  const u32 geometry = GeometryOrError(g, part);
  if (geometry == 0) return 0;
  const PartMorphPlayback pb = PlaybackOf(g, part);
  ResetCheck(g, pb, geometry);
  if (pb.segment() == 0) return part;
  pb.time() = (Load(g, pb.time()) + Load(g, delta_time)).Single();
  // As many segment ends as there are segments go round any cycle of them once; when they have
  // taken no time (a cycle of segments of no duration), no more would, and the part stays at
  // the end of the segment it has reached instead of never leaving the loop.
  const u32 pass = SegmentCount(SequenceOf(g, geometry));
  u32 ends = 0;
  f32 pass_began = pb.time();
  // A time equal to the duration stays in the segment. The end function changes the playback's
  // segment, so the duration is looked up again on every turn.
  while (pb.time() > SegmentAt(g, pb.segment()).duration()) {
    const SegmentEndFn end{SequenceOf(g, geometry).segment_end()};
    pb.time() = static_cast<f32>(g.Call(end, part, pb.time().Get()));
    if (++ends < pass) continue;
    // Two linked segments of duration 0 entered with 0.5 still have 0.5 after both ends, so the
    // time is set to 0 and the loop stops. Had the pass used up some time, a new pass would be
    // counted from there.
    if (!(pb.time() < pass_began)) {
      pb.time() = SegmentAt(g, pb.segment()).duration().Get();
      break;
    }
    ends = 0;
    pass_began = pb.time();
  }
  // The part is written once, after the loop, so segments skipped by a long step never reach its
  // morph fields.
  MorphWrite(g, part, pb.segment(), pb.time());
  return part;
}

f32 MorphSegmentEndDefault(Env& g, u32 part, f32 time) {
  const PartMorphPlayback pb = PlaybackOf(g, part);
  const MorphSegment s = SegmentAt(g, pb.segment());
  f32 left = (Load(g, time) - Load(g, s.duration())).Single();
  if (left < 0.0f) left = 0.0f;
  pb.segment() = s.next().Get();
  return left;
}

namespace {

// Callbacks need their rows as well as the functions called directly: MorphSequenceModuleAttach
// and MorphSequenceGeometryConstruct hand them out by symbol address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceEngineOpen),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceEngineClose),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequencePartInit),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequencePartCopy),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceGeometryConstruct),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceGeometryDestruct),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceGeometryCopy),
    QV_SYMBOL_ROW(Cdecl, game::GeometryMorphSegmentsCreate),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetMorphSegment),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetMorphSegmentNext),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetMorphSegmentEndFn),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetMorphSegmentEndFn),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetMorphSegment),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MorphSequenceStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PartStartMorphSegment),
    QV_SYMBOL_ROW(Cdecl, game::PartGetMorphSegmentIndex),
    QV_SYMBOL_ROW(Cdecl, game::PartGetMorphSegment),
    QV_SYMBOL_ROW(Cdecl, game::PartSetMorphTime),
    QV_SYMBOL_ROW(Cdecl, game::PartMorphAdvance),
    QV_SYMBOL_ROW(Cdecl, game::MorphSegmentEndDefault),
};

}  // namespace
}  // namespace qv::game
