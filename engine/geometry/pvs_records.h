#pragma once
// The visibility plugin 0x12A: its world and sector records (its module variables are in
// engine/geometry/image_data.h), the world module's functions it calls, and the one bounded
// access to a sector's bit set.

#include "engine/core/image_data.h"
#include "engine/geometry/image_data.h"
#include "runtime/guest.h"
#include "symbols/engine/geometry.h"

namespace qv::game {

constexpr u32 kPvsPlugin = 0x12A;
constexpr u32 kPvsErrorNullArgument = 0x80000016;

// The cull node's definition in the image.
constexpr u32 kPvsSectorRenderCallbackEntry = sym::game::PvsSectorRenderCallback.address;

struct PvsWorldData : GuestRecord<40> {
  auto has_visibility() const { return Field<u32, 0>(); }
  auto occluders_ready() const { return Field<u32, 4>(); }
  auto triangles_offered() const { return Field<u32, 8>(); }
  auto triangles_drawn() const { return Field<u32, 12>(); }
  auto hooked() const { return Field<u32, 16>(); }
  auto next_sector_index() const { return Field<u32, 20>(); }
  auto samples_per_sector() const { return Field<s32, 24>(); }
  auto progress_callback() const { return Field<u32, 28>(); }
  auto occluder_list() const { return Field<u32, 32>(); }
  auto saved_render_callback() const { return Field<u32, 36>(); }
};

struct PvsSectorData : GuestRecord<104> {
  auto index() const { return Field<s32, 0>(); }
  auto vis_set_bytes() const { return Field<u32, 4>(); }
  auto build_progress() const { return Field<u32, 8>(); }
  auto vis_set() const { return Field<u32, 12>(); }
  auto last_occluder() const { return Field<u32, 16>(); }
  auto occlusion_class() const { return Field<s32, 20>(); }
  auto occluder_count() const { return Field<u32, 24>(); }
  // Three f32 each; boxes are {max, min}.
  static constexpr u32 kCellMax = 28, kCellMin = 40, kBoundsMax = 52, kBoundsMin = 64;
  auto cell_diagonal() const { return Field<f32, 76>(); }
  static constexpr u32 kCellCentre = 80, kLevelShift = 92;
};

static_assert(PvsWorldData::kSize == 40 && PvsSectorData::kSize == 104);
static_assert(PvsSectorData::kLevelShift + 12 == PvsSectorData::kSize);

constexpr u32 kPvsOccluderNext = 88;
constexpr u32 kPvsOccluderVertices = 12;
constexpr u32 kPvsVertexNext = 12;

// The world module's functions.
// (stream, buffer, bytes) -> the stream or NULL.

inline u32 PvsWorldRecordAddress(const Env& g, u32 world) {
  return world + g.Load<u32>(kPvsWorldDataOffset);
}
inline PvsWorldData PvsWorldRecord(const Env& g, u32 world) {
  return g[Guest<PvsWorldData>{PvsWorldRecordAddress(g, world)}];
}
inline u32 PvsSectorRecordAddress(const Env& g, u32 sector) {
  return sector + g.Load<u32>(kPvsSectorDataOffset);
}
inline PvsSectorData PvsSectorRecord(const Env& g, u32 sector) {
  return g[Guest<PvsSectorData>{PvsSectorRecordAddress(g, sector)}];
}

// Bit i of the set held by the sector record at `record`: sets and indices come from the
// world stream, so an index outside the set (or a record without one, or no record) reads as
// visible and writes nothing.
bool PvsSetBitInRange(const Env& g, u32 record, s32 i);
bool PvsTestSetBit(const Env& g, u32 record, s32 i);
void PvsWriteSetBit(Env& g, u32 record, s32 i, bool on);

}  // namespace qv::game
