/*
 * Computes a 4 by 4 grid of unit normals for a bicubic patch by crossing two tangents at each
 * point. The control net becomes two tangent nets, each net becomes coefficients, and those become
 * difference tables for a primary grid and an inset grid. The main loop copies row 0 of each
 * table, walks the copies along v by additions alone, then moves the tables themselves one step
 * along u. A product that is too short gives way to the inset one if that is longer.
 */
#include "engine/patches/normal_grid.h"

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/patches/patch_nets.h"
#include "symbols/engine/patches.h"

namespace qv::game {
namespace {

// The routine's five tables, in one 16-aligned frame.
struct NormalTables : GuestRecord<1280> {
  auto na() const { return Field<f32[64], 0>(); }
  auto nb() const { return Field<f32[64], 256>(); }
  auto ia() const { return Field<f32[64], 512>(); }
  auto ib() const { return Field<f32[64], 768>(); }
  auto c() const { return Field<f32[64], 1024>(); }
};

constexpr f32 kQuarterTurn = 0.7853982f;
constexpr f32 kThird = 0.33333334f;
// The inset parameters are 1/32 + k * 29/96, that is 1/32, 1/3, 61/96 and 15/16.
constexpr f32 kInsetStart = 0.03125f;
constexpr f32 kInsetStep = 0.30208334f;

f32 Round(Real x) {
  return x.Single();
}

// v scaled to the squared length c, through single-precision steps.
Vec3Value Normalise(const Env& g, const Vec3Value& v) {
  // This is the squared length, so the factor is sqrt(1 / length): (0, 0, 2) gives 4, then 0.25,
  // then 0.5, and the result is (0, 0, 1).
  const Real length = Load(g, Round(Dot(v, v)));
  const Real r = Load(g, Round(Load(g, g.Load<f32>(kFloatOne.address)) / length));
  const Real factor = Load(g, static_cast<f32>(math::Sqrt(r.value())));
  return v * factor;
}

Vec3Value GuardedNormalise(const Env& g, const Vec3Value& v) {
  // The threshold applies to the squared length. At or below it v comes back unscaled.
  const f32 length = Round(Dot(v, v));
  if (!(length > g.Load<f32>(kPatchShortLength))) return v;
  return Normalise(g, v);
}

// Row 0 of a difference table, stepped along v.
class RowCopy {
 public:
  RowCopy(const Env& g, Guest<PatchDifferenceTable> table) : g_(g) {
    const PatchDifferenceTable d = g[table];
    for (u32 q = 0; q < 4; ++q) {
      for (u32 lane = 0; lane < kXyz; ++lane) row_[q][lane] = d.entry(0, q)[lane];
    }
  }
  Vec3Value Point() const {
    return {Load(g_, row_[0][0]), Load(g_, row_[0][1]), Load(g_, row_[0][2])};
  }
  void Step() {
    // Ascending order matters: each value adds the next difference before that one is advanced.
    // row_[3] stays constant, as the third difference of a cubic does.
    for (u32 q = 0; q < 3; ++q) {
      for (u32 lane = 0; lane < kXyz; ++lane) {
        row_[q][lane] = (Load(g_, row_[q][lane]) + Load(g_, row_[q + 1][lane])).Single();
      }
    }
  }

 private:
  const Env& g_;
  std::array<std::array<f32, 3>, 4> row_{};
};

}  // namespace

void PatchNormalGrid(Env& g, Guest<PatchNet> out, Guest<PatchNet> in) {
  StackLocal local(g, NormalTables::kSize + 12);
  // The 12 spare bytes cover the largest shift from a 4-aligned start: an address ending in 4
  // moves up by 12.
  const u32 base = (local.Address() + 15) & ~15u;
  const NormalTables tables = g[Guest<NormalTables>{base}];
  const Guest<PatchDifferenceTable> na{tables.na().Address()};
  const Guest<PatchDifferenceTable> nb{tables.nb().Address()};
  const Guest<PatchDifferenceTable> ia{tables.ia().Address()};
  const Guest<PatchDifferenceTable> ib{tables.ib().Address()};
  const Guest<PatchCoefficientTable> c{tables.c().Address()};

  PatchTangentNets(g, na.As<PatchNet>(), nb.As<PatchNet>(), kQuarterTurn, in);
  // c holds one net's coefficients at a time, so na and ia are both filled before nb's net
  // replaces them. Writing differences over na is possible because its net has been read by then.
  PatchCoefficientsXyz(g, c, na.As<PatchNet>());
  PatchDifferencesAtXyz(g, na, c, 0.0f, 0.0f, kThird, kThird);
  PatchDifferencesAtXyz(g, ia, c, kInsetStart, kInsetStart, kInsetStep, kInsetStep);
  PatchCoefficientsXyz(g, c, nb.As<PatchNet>());
  PatchDifferencesAtXyz(g, nb, c, 0.0f, 0.0f, kThird, kThird);
  PatchDifferencesAtXyz(g, ib, c, kInsetStart, kInsetStart, kInsetStep, kInsetStep);

  const PatchNet result = g[out];
  const f32 short_length = g.Load<f32>(kPatchShortLength);
  for (u32 j = 0; j < 4; ++j) {
    RowCopy a_row(g, na);
    RowCopy b_row(g, nb);
    RowCopy inset_a_row(g, ia);
    RowCopy inset_b_row(g, ib);
    for (u32 i = 0; i < 4; ++i) {
      const Vec3Value a = GuardedNormalise(g, a_row.Point());
      const Vec3Value b = GuardedNormalise(g, b_row.Point());
      Vec3Value n = Cross(a, b);
      const f32 length = Round(Dot(n, n));
      // Written as a negation so that a product equal to the threshold, or NaN, also takes the
      // fallback.
      if (!(length > short_length)) {
        const Vec3Value inset_a = GuardedNormalise(g, inset_a_row.Point());
        const Vec3Value inset_b = GuardedNormalise(g, inset_b_row.Point());
        const Vec3Value inset = Cross(inset_a, inset_b);
        if (Round(Dot(inset, inset)) > length) n = inset;
      }
      const Vec3Value unit = Normalise(g, n);
      const auto entry = result.entry(i, j);
      // The fourth float of the entry keeps its old value.
      entry[0] = unit.x.Single();
      entry[1] = unit.y.Single();
      entry[2] = unit.z.Single();
      a_row.Step();
      b_row.Step();
      // The inset rows step even when unused, to stay at the same i as the primary rows.
      inset_a_row.Step();
      inset_b_row.Step();
    }
    for (const auto table : {na, nb, ia, ib}) StepTableAlongU(g, table, kXyz);
  }
  local.Release();
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::PatchNormalGrid)};

}  // namespace
}  // namespace qv::game
