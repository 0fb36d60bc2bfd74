#pragma once
// Delta targets (engine plugin 0x122): named, run-coded differences of a geometry's vertex
// arrays, built from full target arrays, saved with the geometry, and blended into the
// geometry's own arrays with each model part's weights when the part renders.
// The readers size their blocks in 64 bits and refuse, with {0x122, 0x80000004}, runs that do
// not fit the geometry's vertices and arrays.

#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kDeltaTargetPlugin = 0x122;
constexpr u32 kErrorBadFormat = 0x80000004;

// Attribute flags of a target.
constexpr u32 kDeltaPositions = 0x02;
constexpr u32 kDeltaTextureCoordinates = 0x04;
constexpr u32 kDeltaColours = 0x08;
constexpr u32 kDeltaNormals = 0x10;
// The geometry lock flags of the arrays a target writes.
constexpr u32 kDeltaLockPositions = 2;
constexpr u32 kDeltaLockNormals = 4;
constexpr u32 kDeltaLockColours = 8;
constexpr u32 kDeltaLockTextureCoordinates = 16;
// Run bytes: bit 7 marks a changed run, bits 0-6 its length.
constexpr u8 kRunChanged = 0x80;
constexpr u8 kRunLength = 0x7F;
constexpr u32 kRunMaxLength = 126;

struct DeltaTargetSet : GuestRecord<12> {
  auto count() const { return Field<u32, 0>(); }
  auto targets() const { return Field<u32, 4>(); }
  auto applied() const { return Field<u32, 8>(); }
};

struct DeltaTarget : GuestRecord<64> {
  auto geometry() const { return Field<u32, 0>(); }
  auto name() const { return Field<u32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto lock_mask() const { return Field<u32, 12>(); }
  auto runs() const { return Field<u32, 16>(); }
  auto run_count() const { return Field<u32, 20>(); }
  auto changed_count() const { return Field<u32, 24>(); }
  auto delta_block() const { return Field<u32, 28>(); }
  auto positions() const { return Field<u32, 32>(); }
  auto normals() const { return Field<u32, 36>(); }
  auto colours() const { return Field<u32, 40>(); }
  auto texture_coordinates() const { return Field<u32, 44>(); }
  u32 Sphere() const { return Address() + 48; }
};

struct PartDeltaWeights : GuestRecord<12> {
  auto weights() const { return Field<u32, 0>(); }
  auto animation_state() const { return Field<u32, 4>(); }
  auto saved_render() const { return Field<u32, 8>(); }
};

struct DeltaAnimState : GuestRecord<24> {
  auto animation() const { return Field<u32, 0>(); }
  auto total_time() const { return Field<f32, 4>(); }
  auto current_keys() const { return Field<u32, 8>(); }
  auto track_times() const { return Field<u32, 12>(); }
  auto loop_callback() const { return Field<u32, 16>(); }
  auto loop_data() const { return Field<u32, 20>(); }
};

// Delta bytes per changed vertex for the attribute flags.
u32 DeltaBytesPerVertex(u32 flags);
// The part's 12 bytes of plugin data.
PartDeltaWeights PartDeltaData(const Env& g, u32 part);
u32 GeometryDeltaSet(const Env& g, u32 geometry);
// The part's weights array, allocated zeroed for its geometry's target count when missing;
// 0 after recording the allocation error.
u32 PartDeltaEnsureWeights(Env& g, u32 part);

u32 DeltaTargetModuleAttach(Env& g);
u32 DeltaTargetGeometryConstruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 DeltaTargetGeometryDestruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 DeltaTargetGeometryCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 DeltaTargetPartConstruct(Env& g, u32 part, u32 offset, u32 size);
u32 DeltaTargetPartDestruct(Env& g, u32 part, u32 offset, u32 size);
u32 DeltaTargetPartCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 DeltaTargetPartPostRead(Env& g, u32 part, u32 offset, u32 size);

u32 GeometryDeltaTargetsCreate(Env& g, u32 geometry, u32 count);
u32 GeometryDeltaTargetsDestroy(Env& g, u32 geometry);
u32 GeometryGetDeltaTargetCount(Env& g, u32 geometry);
u32 GeometryGetDeltaTarget(Env& g, u32 geometry, u32 index);
u32 GeometryDeltaTargetRelease(Env& g, u32 geometry, u32 index);
u32 DeltaTargetSetName(Env& g, u32 target, u32 name);
u32 DeltaTargetGetName(Env& g, u32 target);
u32 DeltaTargetGetFlags(Env& g, u32 target);
u32 DeltaTargetGetSphere(Env& g, u32 target);
void PartDeltaEnable(Env& g, u32 part);
u32 PartDeltaGetWeights(Env& g, u32 part);

u32 GeometryDeltaTargetBuild(Env& g, u32 geometry, u32 index, u32 positions, u32 normals,
                             u32 colours, u32 texture_coordinates, u32 flags);
u32 DeltaRunsBuild(Env& g, u32 geometry, u32 positions, u32 normals, u32 colours,
                   u32 texture_coordinates, u32 flags, u32 target);
u32 DeltaRunsGather(Env& g, u32 base, u32 target, u32 stride, u32 delta_fn, u32 out, u32 runs);
u32 DeltaOfVec3(Env& g, u32 a, u32 b, u32 out);
u32 DeltaOfColour(Env& g, u32 a, u32 b, u32 out);
u32 DeltaOfVec2(Env& g, u32 a, u32 b, u32 out);
u32 SphereFromPoints(Env& g, u32 out, u32 points, s32 count);
u32 GeometryDeltaTargetsTransform(Env& g, u32 geometry, u32 matrix);

u32 DeltaTargetStreamRead(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
u32 DeltaTargetStreamWrite(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
s32 DeltaTargetStreamSize(Env& g, u32 geometry, u32 offset, u32 size);

u32 DeltaTargetRenderCallback(Env& g, u32 part);

}  // namespace qv::game
