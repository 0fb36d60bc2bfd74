/*
 * Works on vectors, matrices and small records in guest memory, with the layouts given as local
 * record types that name just the fields used. Copies move raw 32-bit words, while arithmetic is
 * done in double and rounded by ApplyPrecision after each operation. Factors, thresholds and the
 * shared table's address are read from guest memory on each call, so their current values count.
 * The rows at the end register the routines with their calling conventions.
 */
#include "game/common/float_helpers.h"

#include <cmath>

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/image_data.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

struct Words4 : GuestRecord<16> {
  auto w() const { return Field<u32[4], 0>(); }
};
constexpr u32 kMatrixMember = 0x130;

struct VectorPair : GuestRecord<24> {
  auto p0() const { return Field<f32[3], 0>(); }
  auto p1() const { return Field<f32[3], 12>(); }
};

struct Split : GuestRecord<0x18> {
  auto fourth() const { return Field<u32, 0x04>(); }
  auto xyz() const { return Field<u32[3], 0x0C>(); }
};

struct SpanOwner : GuestRecord<0x1C> {
  auto list() const { return Field<u32, 0x18>(); }
};
struct SpanList : GuestRecord<0x1C> {
  auto count() const { return Field<s32, 0x18>(); }
};

struct Cleared : GuestRecord<0x50> {
  auto v() const { return Field<u32[3], 0x44>(); }
};

// The table's address is itself read from a guest word, then offset and at are added: offset 0x40
// with at 0x10 writes the words at table + 0x50 and table + 0x54. The caller gets its offset back,
// not the address.
u32 SetTablePair(Env& g, u32 offset, u32 src, u32 at) {
  const u32 base = g[Guest<u32>{kTexTransformPluginOffset}] + offset + at;
  g.Store<u32>(base, g.Load<u32>(src));
  g.Store<u32>(base + 4, g.Load<u32>(src + 4));
  return offset;
}

}  // namespace

u32 CopyMatrix130(Env& g, u32 dst, Guest<u32> ref) {
  const Matrix from = g[Guest<Matrix>{g[ref] + kMatrixMember}];
  const Matrix to = g[Guest<Matrix>{dst}];
  // Copied as integers, so every bit pattern, NaNs included, arrives unchanged.
  for (u32 i = 0; i < 16; ++i) to.words()[i] = u32{from.words()[i]};
  return dst;
}

u32 SetVec3W(Env& g, u32 dst, u32 src, u32 w) {
  const Words4 to = g[Guest<Words4>{dst}];
  const Words4 from = g[Guest<Words4>{src}];
  for (u32 i = 0; i < 3; ++i) to.w()[i] = u32{from.w()[i]};
  to.w()[3] = w;
  return dst;
}

u32 StoreVec4Split(Env& g, u32 dst, u32 src) {
  const Split to = g[Guest<Split>{dst}];
  const Words4 from = g[Guest<Words4>{src}];
  // The fourth source word lands at +4 and the first three at +0xC to +0x14; the words at 0 and +8
  // are left alone.
  to.fourth() = u32{from.w()[3]};
  for (u32 i = 0; i < 3; ++i) to.xyz()[i] = u32{from.w()[i]};
  return dst;
}

u32 ScaledPairSum(Env& g, u32 out, u32 pair) {
  const VectorPair p = g[Guest<VectorPair>{pair}];
  const Vec3 o = g[Guest<Vec3>{out}];
  const f64 s = g[kFloatHalf];
  for (u32 k = 0; k < 3; ++k) {
    // The sum is rounded before it is scaled, and the product is rounded again before the float
    // store. Merging the steps would change the last bit of some results.
    const f64 sum = cpu::ApplyPrecision(g.ctx, f64{p.p0()[k]} + f64{p.p1()[k]});
    o.components()[k] = static_cast<f32>(cpu::ApplyPrecision(g.ctx, s * sum));
  }
  return pair;
}

u32 AbsVec3(Env& g, u32 out, f32 x, f32 y, f32 z) {
  const f32 threshold = g[kFloatZero];
  const Vec3 o = g[Guest<Vec3>{out}];
  const f32 in[] = {x, y, z};
  // A NaN fails the comparison and so is negated. The threshold is not assumed to be zero: at 2.5,
  // an input of 2 becomes -2.
  for (u32 k = 0; k < 3; ++k) o.components()[k] = in[k] >= threshold ? in[k] : -in[k];
  return out;
}

u8 DifferenceBelow(Env& g, f32 limit, f32 a, f32 b) {
  // The difference is compared without first being narrowed to a float; a NaN on either side gives
  // 0.
  return cpu::ApplyPrecision(g.ctx, f64{a} - f64{b}) < limit ? 1 : 0;
}

u32 AnyAxisClose(Env& g, u32, f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz) {
  const f64 t = g[kFrameReadTolerance];
  const f32 a[] = {ax, ay, az};
  const f32 b[] = {bx, by, bz};
  for (u32 k = 0; k < 3; ++k) {
    // One axis is enough, and the test is strict: a difference equal to the tolerance does not
    // count.
    if (std::fabs(cpu::ApplyPrecision(g.ctx, f64{a[k]} - f64{b[k]})) < t) return 1;
  }
  return 0;
}

void SpanForCount(Env& g, u32 record, Guest<f32> out) {
  const u32 list = g[Guest<SpanOwner>{record}].list();
  if (list == 0) return;
  const s32 n = g[Guest<SpanList>{list}].count();
  // With fewer than two entries there is no step between them, and out keeps its old value. Five
  // entries at a step of 0.25 give 4 * 0.25 = 1.
  if (n < 2) return;
  const f64 k = g[kSpanStep];
  g[out] = static_cast<f32>(cpu::ApplyPrecision(g.ctx, k * static_cast<f64>(n - 1)));
}

u32 SetTablePair10(Env& g, u32 offset, u32 src) {
  return SetTablePair(g, offset, src, 0x10);
}
u32 SetTablePair30(Env& g, u32 offset, u32 src) {
  return SetTablePair(g, offset, src, 0x30);
}

u32 ClearVec44(Env& g, u32 p) {
  const Cleared c = g[Guest<Cleared>{p}];
  for (u32 i = 0; i < 3; ++i) c.v()[i] = 0;
  return p;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CopyMatrix130),   QV_SYMBOL_ROW(Cdecl, game::SetVec3W),
    QV_SYMBOL_ROW(Cdecl, game::StoreVec4Split),  QV_SYMBOL_ROW(Cdecl, game::ScaledPairSum),
    QV_SYMBOL_ROW(Cdecl, game::AbsVec3),         QV_SYMBOL_ROW(Cdecl, game::DifferenceBelow),
    QV_SYMBOL_ROW(Thiscall, game::AnyAxisClose), QV_SYMBOL_ROW(Cdecl, game::SpanForCount),
    QV_SYMBOL_ROW(Cdecl, game::SetTablePair10),  QV_SYMBOL_ROW(Cdecl, game::SetTablePair30),
    QV_SYMBOL_ROW(Cdecl, game::ClearVec44),
};

}  // namespace
}  // namespace qv::game
