/*
 * Stores, compares and measures three-float vectors, two-corner boxes and spheres that live in
 * guest memory. BoxSet and the zeroing routines build on Vec3Copy and Vec3Set by direct calls,
 * while the equality tests leave through g.Call to entries named by symbol, where a test can plant
 * a fake. Arithmetic is rounded after each operation, so results follow the x87 control word in
 * g.ctx. The table at the end lists the routines by symbol.
 */
#include "game/common/vectors.h"

#include <bit>

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "runtime/math/math.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// (a, b): 1 when the three floats are pairwise equal.
// (x, centre, radius): 1 when centre - radius < x < centre + radius.

// The sum of the squares, each square and each partial sum at the control word's
// precision, and its root.
f64 Length(Env& g, const f64 (&d)[3]) {
  f64 sum = cpu::ApplyPrecision(g.ctx, d[0] * d[0]);
  for (u32 k = 1; k < 3; ++k) {
    sum = cpu::ApplyPrecision(g.ctx, sum + cpu::ApplyPrecision(g.ctx, d[k] * d[k]));
  }
  return cpu::ApplyPrecision(g.ctx, math::Sqrt(sum));
}

}  // namespace

u32 Vec3Set(Env& g, Guest<Vec3> v, u32 x, u32 y, u32 z) {
  const Vec3 r = g[v];
  r.words()[0] = x;
  r.words()[1] = y;
  r.words()[2] = z;
  return v.address;
}

u8 BoxEqual(Env& g, Guest<BoxCorners> a, Guest<BoxCorners> b) {
  if (g.Call(sym::game::Vec3Equal, g[a].first().address, g[b].first().address) == 0) return 0;
  return g.Call(sym::game::Vec3Equal, g[a].second().address, g[b].second().address) != 0 ? 1 : 0;
}

void Vec3Copy(Env& g, Guest<Vec3> destination, Guest<Vec3> source) {
  const Vec3 to = g[destination];
  const Vec3 from = g[source];
  for (u32 k = 0; k < 3; ++k) to.words()[k] = u32{from.words()[k]};
}

// The first corner is stored before b is read: if b is the box's own first corner, both corners
// end up equal to a.
void BoxSet(Env& g, Guest<BoxCorners> box, Guest<Vec3> a, Guest<Vec3> b) {
  Vec3Copy(g, g[box].first(), a);
  Vec3Copy(g, g[box].second(), b);
}

void BoxZero(Env& g, Guest<BoxCorners> box) {
  Vec3Set(g, g[box].first(), 0, 0, 0);
  Vec3Set(g, g[box].second(), 0, 0, 0);
}

// The sign of s sets the order: 2.5 gives -2.5 and 2.5, -1 gives 1 and -1, and 0 leaves -0.0f in
// the first corner, which still compares equal to 0.
void InitVectorPair(Env& g, Guest<BoxCorners> box, f32 s) {
  const u32 plus = std::bit_cast<u32>(s);
  const u32 minus = std::bit_cast<u32>(-s);
  Vec3Set(g, g[box].first(), minus, minus, minus);
  Vec3Set(g, g[box].second(), plus, plus, plus);
}

void BoxCentreAt(Env& g, Guest<BoxCorners> box, Guest<Vec3> centre) {
  // The last argument is added to the line base held in guest memory: a base of 100 reports 104
  // here.
  GuestAssert(g, box.address != 0, kBoxCentreBoxText, kVectorHelpersFile, kBoxCentreLineBase, 4);
  GuestAssert(g, centre.address != 0, kBoxCentreCentreText, kVectorHelpersFile, kBoxCentreLineBase,
              5);
  const Vec3 first = g[g[box].first()];
  const Vec3 second = g[g[box].second()];
  const Vec3 c = g[centre];
  const Ref<f32> firsts[] = {first.x(), first.y(), first.z()};
  const Ref<f32> seconds[] = {second.x(), second.y(), second.z()};
  // The centre is read out whole before the first store, so it may lie inside the box itself.
  const f32 centres[] = {c.x(), c.y(), c.z()};
  for (u32 k = 0; k < 3; ++k) {
    const f64 difference = cpu::ApplyPrecision(g.ctx, f64{firsts[k]} - f64{seconds[k]});
    // half keeps its sign, and with it the corner order: corners 4 and 2 around 10 give 1, then 11
    // and 9; corners 2 and 4 give -1, then 9 and 11.
    const f32 half = static_cast<f32>(cpu::ApplyPrecision(g.ctx, difference * 0.5));
    firsts[k] = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{centres[k]} + half));
    seconds[k] = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{centres[k]} - half));
  }
}

u32 CheckThreePointers(Env& g, u32 p, u32 q, u32 r) {
  GuestAssert(g, p != 0, kThreePointersFirstText, kVectorHelpersFile, kThreePointersLineBase, 6);
  GuestAssert(g, q != 0, kThreePointersSecondText, kVectorHelpersFile, kThreePointersLineBase, 7);
  GuestAssert(g, r != 0, kThreePointersThirdText, kVectorHelpersFile, kThreePointersLineBase, 8);
  return 0;
}

f64 Vec3Length11FFA(Env& g, Guest<Vec3> v) {
  GuestAssert(g, v.address != 0, kVec3LengthText, kVectorHelpersFile, kVec3LengthLineBase, 2);
  const Vec3 r = g[v];
  return Length(g, {f64{r.x()}, f64{r.y()}, f64{r.z()}});
}

f64 Vec3Distance(Env& g, Guest<Vec3> a, Guest<Vec3> b) {
  const Vec3 p = g[a];
  const Vec3 q = g[b];
  return Length(g, {cpu::ApplyPrecision(g.ctx, f64{p.x()} - f64{q.x()}),
                    cpu::ApplyPrecision(g.ctx, f64{p.y()} - f64{q.y()}),
                    cpu::ApplyPrecision(g.ctx, f64{p.z()} - f64{q.z()})});
}

u8 SphereEqual(Env& g, Guest<Sphere> a, Guest<Sphere> b) {
  if (g.Call(sym::game::Vec3Equal, g[a].centre().address, g[b].centre().address) == 0) return 0;
  // b's radius is the middle of the range that a's radius is tested against; unequal centres
  // return before the tolerance is loaded.
  const f32 tolerance = g[kSphereRadiusTolerance];
  return g.Call(sym::game::FloatWithinRange, g[a].radius(), g[b].radius(), tolerance) != 0 ? 1 : 0;
}

void SphereZero(Env& g, Guest<Sphere> sphere) {
  Vec3Set(g, g[sphere].centre(), 0, 0, 0);
  g[sphere].radius() = 0.0f;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Vec3Set),         QV_SYMBOL_ROW(Cdecl, game::BoxEqual),
    QV_SYMBOL_ROW(Cdecl, game::Vec3Copy),        QV_SYMBOL_ROW(Cdecl, game::BoxSet),
    QV_SYMBOL_ROW(Cdecl, game::BoxZero),         QV_SYMBOL_ROW(Cdecl, game::InitVectorPair),
    QV_SYMBOL_ROW(Cdecl, game::BoxCentreAt),     QV_SYMBOL_ROW(Cdecl, game::CheckThreePointers),
    QV_SYMBOL_ROW(Cdecl, game::Vec3Length11FFA), QV_SYMBOL_ROW(Cdecl, game::Vec3Distance),
    QV_SYMBOL_ROW(Cdecl, game::SphereEqual),     QV_SYMBOL_ROW(Cdecl, game::SphereZero),
};

}  // namespace
}  // namespace qv::game
