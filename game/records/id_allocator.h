#pragma once
// The id allocator: the object table holds two, and the trivial constructor of the common
// methods builds one.

#include "runtime/guest.h"

namespace qv::game {

// Issues ids from its low end by its step.
struct IdAllocator : GuestRecord<24> {
  auto vtable() const { return Field<u32, 0>(); }
  auto low() const { return Field<u32, 4>(); }
  auto high() const { return Field<u32, 8>(); }
  auto step() const { return Field<u32, 12>(); }
  auto issued() const { return Field<u32, 16>(); }
  auto last() const { return Field<u32, 20>(); }
};
// What the allocator gives once its ids are spent.
inline constexpr u32 kNoId = 0xFFFFFFFF;

}  // namespace qv::game
