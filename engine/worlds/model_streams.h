#pragma once
// The model chunk (the counts, the frame list, the geometry list, one chunk per part, the
// lights and cameras with the indices of their frames, and the model's plugin data) and the
// stand-alone model-part chunk with its geometry embedded.
// The model reader refuses frame and geometry indices outside their lists and an empty frame
// list, and destroys what it made on every failure.

#include "engine/core/chunks.h"
#include "engine/core/streams.h"
#include "engine/pipelines/grow_arrays.h"
#include "engine/worlds/geometry_streams.h"
#include "runtime/guest.h"

namespace qv::game {

struct ModelCounts : GuestRecord<12> {
  auto parts() const { return Field<s32, 0>(); }
  auto lights() const { return Field<s32, 4>(); }
  auto cameras() const { return Field<s32, 8>(); }
};

struct ModelPartStreamRecord : GuestRecord<16> {
  auto frame_index() const { return Field<s32, 0>(); }
  auto geometry_index() const { return Field<s32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }  // the object flags in bits 0-7
  auto reserved() const { return Field<u32, 12>(); }
};

// What the model writer hands the part, light and camera writers; a count of 0 means no
// list (a part's geometry is then embedded).
struct ModelWriteContext : GuestRecord<24> {
  auto stream() const { return Field<Guest<Stream>, 0>(); }
  Guest<IntList> frames() const { return {Address() + 4}; }
  Guest<GeometryList> geometries() const { return {Address() + 12}; }
  auto success() const { return Field<u32, 20>(); }
};

constexpr u32 kChunkModel = 0x10;
constexpr u32 kChunkModelPart = 0x14;
// Counts records of chunks older than this hold the part count alone.
constexpr u32 kModelCountsFullVersion = 0x33001;

inline bool ChunkVersionAccepted(u32 version) {
  return version >= kOldestChunkVersion && version <= kNewestChunkVersion;
}
inline bool WriteChunkHeader(Env& g, Guest<Stream> stream, u32 type, u32 size) {
  return StreamWriteChunkHeader(g, stream, type, size, kEngineVersion, kEngineBuild).address != 0;
}

u32 ModelStreamSize(Env& g, u32 model);
u32 ModelStreamWrite(Env& g, u32 model, Guest<Stream> stream);
// The caller has consumed the model chunk's header.
u32 ModelStreamRead(Env& g, Guest<Stream> stream);
u32 ModelStreamReadCounts(Env& g, Guest<Stream> stream, Guest<ModelCounts> counts,
                          Out<u32> consumed);
// The distinct geometries of the parts in first-use order, one reference each; NULL when
// the array cannot be had or a part has no geometry.
u32 ModelGeometryListBuild(Env& g, u32 model, Guest<GeometryList> list);
u32 ModelPartStreamSize(Env& g, u32 part);
u32 ModelPartStreamWrite(Env& g, u32 part, Guest<Stream> stream);
// The caller has consumed the part chunk's header.
u32 ModelPartStreamRead(Env& g, Guest<Stream> stream);
u32 ModelPartChunkWrite(Env& g, u32 part, Guest<ModelWriteContext> context);
u32 ModelPartChunkRead(Env& g, Guest<Stream> stream, Guest<IntList> frames,
                       Guest<GeometryList> geometries);
u32 ModelLightChunkWrite(Env& g, u32 light, Guest<ModelWriteContext> context);
u32 ModelCameraChunkWrite(Env& g, u32 camera, Guest<ModelWriteContext> context);

}  // namespace qv::game
