#pragma once
// The engine records the object code reads of its models: frames and their matrices,
// models, parts, geometries and morph targets, at the engine's offsets.

#include "runtime/guest.h"

namespace qv::game {

// A 4 x 4 matrix of rows right, up, at and position (16 bytes each); +12 is its flag word.
struct Matrix : GuestRecord<64> {
  static constexpr u32 kRight = 0;
  static constexpr u32 kUp = 16;
  static constexpr u32 kAt = 32;
  static constexpr u32 kPosition = 48;
};
struct Frame : GuestRecord<80> {
  static constexpr u32 kModelling = 16;
};
struct ModelView : GuestRecord<8> {
  auto frame() const { return Field<u32, 4>(); }
};
struct MorphTarget : GuestRecord<28> {
  auto positions() const { return Field<u32, 20>(); }
};
struct Geometry : GuestRecord<108> {
  auto vertex_count() const { return Field<u32, 20>(); }
  auto morph_count() const { return Field<s32, 24>(); }
  auto tex_set_count() const { return Field<s32, 28>(); }
  auto slot_entries() const { return Field<u32, 32>(); }
  static constexpr u32 kTexSets = 48;
  auto morph_targets() const { return Field<u32, 104>(); }
};
struct Part : GuestRecord<112> {
  auto frame() const { return Field<u32, 4>(); }
  auto geometry() const { return Field<u32, 24>(); }
  static constexpr u32 kLocalSphere = 28;
  auto model() const { return Field<u32, 60>(); }
  auto flags() const { return Field<u32, 76>(); }
  auto morph_start() const { return Field<s16, 80>(); }
  auto morph_end() const { return Field<s16, 82>(); }
  auto morph_duration() const { return Field<f32, 84>(); }
  auto morph_position() const { return Field<f32, 92>(); }
  auto word108() const { return Field<u32, 108>(); }
};
inline constexpr u32 kPartRefreshSphere = 2;

// The caller's record of a box request and of a sphere accumulation.
struct BoxRequest : GuestRecord<12> {
  auto flags() const { return Field<u32, 0>(); }
  auto output() const { return Field<u32, 8>(); }
};
inline constexpr u32 kBoxSinglePart = 1;
inline constexpr u32 kBoxInModelSpace = 2;
inline constexpr u32 kBoxAppend = 4;
struct SphereAccumulator : GuestRecord<8> {
  auto sphere() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
};
inline constexpr u32 kSphereEmpty = 1;

}  // namespace qv::game
