#pragma once
// An entry of the level's path list and the point path an entry of the point kind holds:
// the views the camera's paths and the shared accessors read.

#include "runtime/guest.h"

namespace qv::game {

// An entry of the level's path list, linked both ways in the list.
struct PathEntry : GuestRecord<24> {
  auto previous() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto kind() const { return Field<u32, 8>(); }
  // The entry's record size in the path chunk, as the reader and the writer last counted it.
  auto size() const { return Field<u32, 12>(); }
  auto payload() const { return Field<u32, 16>(); }
  auto next() const { return Field<u32, 20>(); }
};
static_assert(PathEntry::kSize == 24);

// A point path: its point count, length, state and first point.
struct PointPath : GuestRecord<16> {
  auto count() const { return Field<s32, 0>(); }
  auto length() const { return Field<f32, 4>(); }
  auto state() const { return Field<u32, 8>(); }
  auto first() const { return Field<u32, 12>(); }
};
static_assert(PointPath::kSize == 16);

}  // namespace qv::game
