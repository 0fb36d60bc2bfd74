/*
 * Chooses the plane that splits a set of triangles in two, working on records held in guest
 * memory. CollisionBuildChooseSplit sorts the listed vertices along an axis, takes coordinates
 * near the median as candidate planes and scores them. For a candidate, CollisionBuildSetSideFlags
 * must run before CollisionBuildClassify, which combines the flags of a triangle's corners into a
 * side and gathers the counts and bounds for the cost. Vertex keys, vertex flags and entry sides
 * are scratch shared by these steps and overwritten as the search goes on. An axis is passed as a
 * byte offset: 0, 4 or 8.
 */
#include "engine/collision/collision_split.h"

#include <bit>
#include <limits>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

f32 Coordinate(const Env& g, const CollisionBuildVertex& v, u32 axis) {
  return g.Load<f32>(v.position() + axis);
}

// The list holds 4-byte guest pointers, so sorting it moves pointers while the vertex records,
// which triangles reach by index, stay in place.
CollisionBuildVertex Listed(const Env& g, const CollisionBuildContext& c, u32 i) {
  return g[Guest<CollisionBuildVertex>{g.Load<u32>(c.list() + 4 * i)}];
}

// The two terms of A(b): k + 2 and 2^(k+1) / b's dividend.
struct Log2Terms {
  double whole;
  double power;
};
Log2Terms Terms(u32 b) {
  // b must be at least 1, since both users divide by it. For b = 6, k is 2 and the terms are 4 and
  // 8, giving 4 - 8/6, about 2.67. The shift is done in 64 bits because k = 31 needs 2^32.
  const int k = static_cast<int>(std::bit_width(b)) - 1;
  return {static_cast<double>(k + 2), static_cast<double>(uint64_t{1} << (k + 1))};
}

f32 ApproxLog2Single(u32 b) {
  const Log2Terms t = Terms(b);
  // The quotient is rounded to single before the subtraction, a step CollisionApproxLog2 does not
  // have, so the two can differ in their last bits.
  const f32 quotient = static_cast<f32>(t.power / static_cast<double>(b));
  return static_cast<f32>(t.whole) - quotient;
}

// The cost of a split with both sides non-empty, every step in single precision.
f32 SplitCostSingle(const CollisionSplitStats& s, f32 max, f32 min) {
  // With a box from 0 to 10, 4 left triangles reaching up to 6 and 2 right ones reaching down to
  // 5, the cost is (1 x 5 + 2 x 6) / 10 = 1.7.
  const f32 right = ApproxLog2Single(s.right_count()) * (max - s.right_bound());
  const f32 left = ApproxLog2Single(s.left_count()) * (s.left_bound() - min);
  return (right + left) / (max - min);
}

Real AxisWeight(const Env& g, Real extent, Real largest) {
  const Real ratio = extent / largest;
  const Real d = Load(g, g.Load<f32>(kFloatHalf.address));
  const Real k3 = Load(g, g.Load<f32>(kFloatOne.address));
  // With the half and the one that the constants are named for, a ratio of 0.25 weighs 1 / 0.75,
  // about 1.33, and a ratio of 0.5 weighs 1, so the curve meets the flat part without a step. The
  // negated test also sends a NaN ratio down this branch.
  if (!(ratio.value() > d.value())) return k3 / (ratio + d);
  return k3 / k3;
}

void Sort(Env& g, u32 base, u32 count) {
  g.Call(sym::game::CrtQsort, base, count, 4, sym::game::CollisionBuildCompareKeys.address);
}

}  // namespace

// Only listed vertices are written, so the list has to hold the corners of the triangles that
// CollisionBuildClassify visits next; a corner left out would keep flags from an earlier use.
void CollisionBuildSetSideFlags(Env& g, const CollisionBuildContext& c, u32 axis, f32 value) {
  const double z = g.Load<f32>(kFloatZero.address);
  const Real v = Load(g, value);
  for (u32 i = 0; i < c.listed(); ++i) {
    const CollisionBuildVertex vertex = Listed(g, c, i);
    const double d = (Load(g, Coordinate(g, vertex, axis)) - v).value();
    u32 flags = 0;
    if (d <= z) flags |= kSideFlagBelow;
    if (!(d < z)) flags |= kSideFlagAbove;
    vertex.flags() = flags;
  }
}

void CollisionBuildClassify(Env& g, u32 context, u32 axis, f32 value,
                            Guest<CollisionSplitStats> stats) {
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  const Real z = Load(g, g.Load<f32>(kFloatZero.address));
  const Real s = Load(g, value);
  // A reach is how far the triangles given to one side extend across the plane. Only triangles
  // placed by reach can raise it.
  Real left_reach = z;
  Real right_reach = z.Constant(0.0);
  u32 left = 0, right = 0;
  for (u32 i = c.first(); i < c.first() + c.count(); ++i) {
    const CollisionBuildEntry entry = BuildEntryAt(g, c, i);
    Real above = z.Constant(0.0), below = z.Constant(0.0);
    u32 flags = 3;
    for (u32 k = 0; k < 3; ++k) {
      const CollisionBuildVertex vertex =
          BuildVertexAt(g, c, g.Load<u16>(entry.triangle() + 2 * k));
      // The AND keeps a bit only if all three corners have it: 1 is at or below, 2 at or above, 3
      // lies in the plane and 0 crosses it.
      flags &= vertex.flags();
      const Real d = Load(g, Coordinate(g, vertex, axis)) - s;
      const Real& low = k == 0 ? z : below;
      const Real& high = k == 0 ? z : above;
      if ((-d).value() > low.value()) {
        below = -d;
      } else if (d.value() > high.value()) {
        above = d;
      }
    }
    // The combined flags index a table in the guest image, whose entries decide the case. For a
    // target other than the three compared here, that target is called and this loop neither sets
    // a side nor counts the triangle.
    const u32 target = g.Load<u32>(kClassifyJumpTable + 4 * (flags & 3));
    if (target == kClassifyLeft) {
      entry.side() = kSideLeft;
      ++left;
    } else if (target == kClassifyRight) {
      entry.side() = kSideRight;
      ++right;
    } else if (target == kClassifyByReach) {
      // The side with the longer reach gets the triangle, and a tie goes left. For plane 5 and
      // corners 3, 4 and 9, below is 2 and above is 4: the triangle goes right and right_bound
      // ends no higher than 3.
      if (above.value() > below.value()) {
        entry.side() = kSideRight;
        ++right;
        if (below.value() > right_reach.value()) right_reach = below;
      } else {
        entry.side() = kSideLeft;
        ++left;
        if (above.value() > left_reach.value()) left_reach = above;
      }
    } else {
      g.Call(GuestFn<void()>{target});
    }
  }
  const CollisionSplitStats out = g[stats];
  out.left_count() = left;
  out.right_count() = right;
  out.left_bound() = (s + left_reach).Single();
  out.right_bound() = (s - right_reach).Single();
}

double CollisionApproxLog2(Env& g, u32 b) {
  const Log2Terms t = Terms(b);
  const Real whole = Load(g, 0.0f).Constant(t.whole);
  return (whole - whole.Constant(t.power) / whole.Constant(static_cast<double>(b))).value();
}

double CollisionBuildSplitCost(Env& g, u32 context, u32 axis, u32 stats) {
  const CollisionSplitStats s = g[Guest<CollisionSplitStats>{stats}];
  // The box starts at byte 16 of the context with its maximum, and the minimum follows 12 bytes
  // later. The formula is that of SplitCostSingle without the single-precision steps.
  const Real max = Load(g, g.Load<f32>(context + axis + 16));
  const Real min = Load(g, g.Load<f32>(context + axis + 28));
  const Real ar = Load(g, 0.0f).Constant(CollisionApproxLog2(g, s.right_count()));
  const Real al = ar.Constant(CollisionApproxLog2(g, s.left_count()));
  return ((ar * (max - Load(g, s.right_bound())) + al * (Load(g, s.left_bound()) - min)) /
          (max - min))
      .value();
}

double CollisionBuildAxisWeight(Env& g, f32 extent, f32 largest) {
  return AxisWeight(g, Load(g, extent), Load(g, largest)).value();
}

s32 CollisionBuildCompareKeys(Env& g, u32 a, u32 b) {
  const f32 ka = g[Guest<CollisionBuildVertex>{g.Load<u32>(a)}].key();
  const f32 kb = g[Guest<CollisionBuildVertex>{g.Load<u32>(b)}].key();
  // Only the sign matters to the sort, and a float's sign bit is also the integer's. Keys 1.0 and
  // 1.25 give -0.25, whose bits are negative as s32, where a numeric conversion would truncate to
  // 0 and call them equal.
  return std::bit_cast<s32>(static_cast<f32>(ka - kb));
}

// The list order, keys, flags and entry sides are all changed on the way. The sides left behind
// belong to the last candidate tried, which need not be the one returned.
u32 CollisionBuildChooseSplit(Env& g, Guest<CollisionBuildContext> context, Guest<u32> axis_out,
                              Guest<f32> value_out) {
  const CollisionBuildContext c = g[context];
  const Box box = g[c.box()];
  const Vec3 max = g[box.maximum()];
  const Vec3 min = g[box.minimum()];
  const f32 maxs[3] = {max.x(), max.y(), max.z()};
  const f32 mins[3] = {min.x(), min.y(), min.z()};
  Real extents[3] = {Load(g, maxs[0]) - Load(g, mins[0]), Load(g, maxs[1]) - Load(g, mins[1]),
                     Load(g, maxs[2]) - Load(g, mins[2])};
  Real largest = extents[0];
  for (int a = 1; a < 3; ++a) {
    if (extents[a].value() > largest.value()) largest = extents[a];
  }
  const Real narrow = Load(g, g.Load<f32>(kSplitSpreadFactor)) * largest;
  const double z = g.Load<f32>(kFloatZero.address);
  f32 best = std::numeric_limits<f32>::max();
  u32 best_axis = 0;
  f32 best_value = 0.0f;
  StackLocal stats_local(g, CollisionSplitStats::kSize);
  const Guest<CollisionSplitStats> stats{stats_local.Address()};

  const u32 n = c.listed();
  // For n = 10, half is 5 and quarter is 2, so the spread runs from entry 2 to entry 7. n has to
  // be at least 1, because the median entry is read untested.
  const u32 half = n >> 1;
  const u32 quarter = n >> 2;
  for (u32 w = 0; w < 3; ++w) {
    const u32 axis = 4 * w;
    const f32 weight = AxisWeight(g, extents[w], largest).Single();
    for (u32 i = 0; i < n; ++i) {
      const CollisionBuildVertex v = Listed(g, c, i);
      v.key() = Coordinate(g, v, axis);
    }
    Sort(g, c.list(), n);
    const f32 median = Listed(g, c, half).key();
    const Real spread =
        Load(g, Listed(g, c, half + quarter).key()) - Load(g, Listed(g, c, quarter).key());
    u32 first = half, candidates = 1;
    Real scale = spread.Constant(0.0);
    // If the middle vertices are packed more tightly than narrow, the median is the only candidate
    // and the zero scale puts it in bucket 0.
    if (!(spread.value() < narrow.value())) {
      scale = Load(g, g.Load<f32>(kSplitBucketNumerator.address)) / spread;
      for (u32 i = quarter; i <= quarter + half; ++i) {
        const CollisionBuildVertex v = Listed(g, c, i);
        // The keys become distances from the median, so the second sort puts the nearest
        // candidates first and the budget is spent on them. The median was copied out before its
        // own key is overwritten.
        f32 key = (Load(g, median) - Load(g, v.key())).Single();
        if (key < z) key = -key;
        v.key() = key;
      }
      Sort(g, c.list() + 4 * quarter, half + 1);
      first = quarter;
      candidates = half + 1;
    }
    s32 budget = 50;
    s32 previous = -1;
    for (u32 i = first; i < first + candidates && budget > 0; ++i) {
      // The value comes from the position, as the key may now hold a distance.
      const f32 value = Coordinate(g, Listed(g, c, i), axis);
      const s32 bucket = static_cast<s32>(
          static_cast<u32>(cpu::TruncateToInt<int64_t>((scale * Load(g, value)).value())));
      // A candidate in the same bucket as the last one tried is passed over without using budget.
      // At scale 4, values 2.0 and 2.1 both fall in bucket 8, while 2.3 falls in 9.
      if (bucket == previous) continue;
      CollisionBuildSetSideFlags(g, c, axis, value);
      CollisionBuildClassify(g, context.address, axis, value, stats);
      const CollisionSplitStats s = g[stats];
      if (s.left_count() != 0 && s.right_count() != 0) {
        const f32 cost = weight * SplitCostSingle(s, maxs[w], mins[w]);
        // The strict comparison keeps the earlier of two equal costs and rejects a NaN cost.
        if (cost < best) {
          best = cost;
          best_axis = axis;
          best_value = value;
        }
      }
      previous = bucket;
      --budget;
    }
  }
  stats_local.Release();
  // best is still the largest f32 if no candidate had triangles on both sides. The outputs are
  // written only past this test.
  if (!(best < g.Load<f32>(kSplitCostLimit))) return 0;
  g[axis_out] = best_axis;
  g[value_out] = best_value;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildChooseSplit, "esi"),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildClassify, "eax ebx"),
    QV_SYMBOL_ROW(Regcall, game::CollisionApproxLog2, "edx"),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildSplitCost, "eax ecx esi"),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildAxisWeight),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildCompareKeys),
};

}  // namespace
}  // namespace qv::game
