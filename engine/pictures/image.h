#pragma once
// The engine's image record: a picture in guest memory, 32-bit pixels of four channel
// bytes (three colour bytes, then alpha), or 4- and 8-bit indices into a palette of such
// entries.

#include "runtime/guest.h"

namespace qv::game {

struct Image : GuestRecord<28> {
  auto flags() const { return Field<u32, 0>(); }  // bit 1: gamma-corrected
  auto width() const { return Field<s32, 4>(); }
  auto height() const { return Field<s32, 8>(); }
  auto depth() const { return Field<s32, 12>(); }
  auto stride() const { return Field<s32, 16>(); }
  auto pixels() const { return Field<u32, 20>(); }
  auto palette() const { return Field<u32, 24>(); }
};

}  // namespace qv::game
