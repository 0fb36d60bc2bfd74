#pragma once
// The routines of other changes the children in motion reach, at their table entries, and
// the small float helpers they share.

#include "runtime/guest.h"

namespace qv::game::motion {

// One x87 step rounded as the precision field says.
inline f64 Round(const Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}
inline f32 Store(const Env& g, f64 value) {
  return static_cast<f32>(Round(g, value));
}
inline void CopyBytes(Env& g, u32 to, u32 from, u32 size) {
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

// The frame step in the clock's units, unsigned.
inline u32 ClockStep(u32 now, u32 before) {
  return now - before;
}

}  // namespace qv::game::motion
