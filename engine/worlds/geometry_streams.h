#pragma once
// The geometry chunk (its struct payload with the arrays and morph targets, the material
// list and the plugin extension) and the geometry list chunk that models carry.
// The reader refuses set counts above eight, blocks that do not fit in 32 bits, morph records
// announcing arrays the format has no room for and material indices past the list; the writer
// leaves out the vertex arrays a native geometry still holds.

#include "engine/core/streams.h"
#include "engine/worlds/geometry.h"
#include "runtime/guest.h"

namespace qv::game {

// The struct payload's header.
struct GeometryStreamHeader : GuestRecord<28> {
  auto format() const { return Field<u32, 0>(); }  // set count in bits 16-23
  auto triangle_count() const { return Field<s32, 4>(); }
  auto vertex_count() const { return Field<s32, 8>(); }
  auto morph_target_count() const { return Field<s32, 12>(); }
  Guest<SurfaceFactors> Factors() const { return {Address() + 16}; }
};

// Each morph target's record in the struct payload.
struct MorphTargetStreamRecord : GuestRecord<24> {
  auto centre_x() const { return Field<f32, 0>(); }
  auto centre_y() const { return Field<f32, 4>(); }
  auto centre_z() const { return Field<f32, 8>(); }
  auto radius() const { return Field<f32, 12>(); }
  auto has_positions() const { return Field<u32, 16>(); }
  auto has_normals() const { return Field<u32, 20>(); }
};

// The geometries a model reader has taken, one reference each.
struct GeometryList : GuestRecord<8> {
  auto entries() const { return Field<u32, 0>(); }
  auto count() const { return Field<s32, 4>(); }
};

constexpr u32 kChunkGeometry = 15;
constexpr u32 kChunkGeometryList = 26;

u32 GeometryStreamSize(Env& g, u32 geometry);
u32 GeometryStreamWrite(Env& g, u32 geometry, Guest<Stream> stream);
// The caller has consumed the geometry chunk's header.
u32 GeometryStreamRead(Env& g, Guest<Stream> stream);
Guest<GeometryStreamHeader> GeometryStreamReadHeader(Env& g, Guest<Stream> stream,
                                                     Guest<GeometryStreamHeader> record,
                                                     Out<u32> consumed);

// The struct payload's size B.
u32 GeometryBodyStreamSize(Env& g, u32 geometry);
u32 GeometryListStreamSize(Env& g, Guest<GeometryList> list);
Guest<GeometryList> GeometryListStreamWrite(Env& g, Guest<GeometryList> list, Guest<Stream> stream);
// The caller has consumed the list chunk's header.
Guest<GeometryList> GeometryListStreamRead(Env& g, Guest<Stream> stream, Guest<GeometryList> list);
Guest<GeometryList> GeometryListFree(Env& g, Guest<GeometryList> list);
u32 GeometryListFind(Env& g, Guest<GeometryList> list, u32 geometry, Out<s32> index);

}  // namespace qv::game
