#pragma once
// Small float and vector routines: copies into a caller's buffer, a scaled sum of two
// vectors, absolute values, tolerance tests and stores into shared float records. The
// arithmetic runs at the precision the guest's x87 control word selects.

#include "runtime/guest.h"

namespace qv::game {

// a - b as the guest's x87 code takes it: in double, rounded as the precision control asks,
// stored as a float.
inline f32 GuestDifference(const Env& g, f32 a, f32 b) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{a} - f64{b}));
}

u32 CopyMatrix130(Env& g, u32 dst, Guest<u32> ref);
u32 SetVec3W(Env& g, u32 dst, u32 src, u32 w);
u32 StoreVec4Split(Env& g, u32 dst, u32 src);
u32 ScaledPairSum(Env& g, u32 out, u32 pair);
u32 AbsVec3(Env& g, u32 out, f32 x, f32 y, f32 z);
// 1 in the low byte when a - b < limit.
u8 DifferenceBelow(Env& g, f32 limit, f32 a, f32 b);
u32 AnyAxisClose(Env& g, u32 self, f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz);
void SpanForCount(Env& g, u32 record, Guest<f32> out);
u32 SetTablePair10(Env& g, u32 offset, u32 src);
u32 SetTablePair30(Env& g, u32 offset, u32 src);
u32 ClearVec44(Env& g, u32 p);

}  // namespace qv::game
