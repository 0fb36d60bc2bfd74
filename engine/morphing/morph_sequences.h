#pragma once
// Morph sequences (engine plugin 0x105): a geometry's chain of blends between pairs of its
// morph targets, saved with the geometry, and their playback, which writes a model part's
// morph fields from the segment it has reached.
// The reader sizes its blocks in 64 bits and reads a link outside the segment array as the
// first segment; playback holds a part at the end of its segment when the segments go round a
// cycle that takes no time.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kMorphSequencePlugin = 0x105;
// The error of an operation on a part without a geometry.
constexpr u32 kErrorNoGeometry = 1;

struct MorphSequence : GuestRecord<12> {
  auto segment_count() const { return Field<s32, 0>(); }
  auto segment_end() const { return Field<u32, 4>(); }
  auto segments() const { return Field<u32, 8>(); }
};

struct MorphSegment : GuestRecord<20> {
  auto reserved() const { return Field<f32, 0>(); }
  auto first_target() const { return Field<s16, 4>(); }
  auto second_target() const { return Field<s16, 6>(); }
  auto duration() const { return Field<f32, 8>(); }
  auto rate() const { return Field<f32, 12>(); }
  auto next() const { return Field<u32, 16>(); }
};

struct PartMorphPlayback : GuestRecord<12> {
  auto segment() const { return Field<u32, 0>(); }
  auto time() const { return Field<f32, 4>(); }
  auto geometry() const { return Field<u32, 8>(); }
};

u32 MorphSequenceModuleAttach(Env& g);
u32 MorphSequenceEngineOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 MorphSequenceEngineClose(Env& g, u32 globals, u32 offset, u32 size);
u32 MorphSequencePartInit(Env& g, u32 part, u32 offset, u32 size);
u32 MorphSequencePartCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 MorphSequenceGeometryConstruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 MorphSequenceGeometryDestruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 MorphSequenceGeometryCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);

u32 GeometryMorphSegmentsCreate(Env& g, u32 geometry, s32 count);
u32 GeometrySetMorphSegment(Env& g, u32 geometry, s32 index, u32 first, u32 second, f32 duration);
void GeometrySetMorphSegmentNext(Env& g, u32 geometry, s32 index, s32 next);
u32 GeometrySetMorphSegmentEndFn(Env& g, u32 geometry, u32 function);
u32 GeometryGetMorphSegmentEndFn(Env& g, u32 geometry);
u32 GeometryGetMorphSegment(Env& g, u32 geometry, s32 index);

s32 MorphSequenceStreamSize(Env& g, u32 geometry, u32 offset, u32 size);
u32 MorphSequenceStreamWrite(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
u32 MorphSequenceStreamRead(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);

u32 PartStartMorphSegment(Env& g, u32 part, s32 index);
s32 PartGetMorphSegmentIndex(Env& g, u32 part);
u32 PartGetMorphSegment(Env& g, u32 part, s32 index);
u32 PartSetMorphTime(Env& g, u32 part, f32 time);
u32 PartMorphAdvance(Env& g, u32 part, f32 delta_time);
f32 MorphSegmentEndDefault(Env& g, u32 part, f32 time);

}  // namespace qv::game
