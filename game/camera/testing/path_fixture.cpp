/*
 * Runs the path routines over the engine's real matrix and primitive modules, and converts between
 * host points or rows and their guest records. The fixture tracks the entries and curves it makes
 * and gives them back in TearDown, before the modules close. Ownership is the thing to watch: a
 * curve held by a path goes with that path's entry, so whatever passes on a curve or releases an
 * entry early must forget it here.
 */
#include "game/camera/testing/path_fixture.h"

#include <algorithm>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/camera/point_paths.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game::testing {

void PathFixture::SetUp() {
  CameraFixture::SetUp();
  PlantF32At(0x2B9B24, kStep);
  PlantF32At(0x2BB04C, kUpLowest);
  // The matrix module's block where the test can keep it; its pool comes from the hooks.
  matrix_block_ = Allocate(MatrixModule::kSize);
  // The module takes its block as an offset from kEngineGlobals, so the base is subtracted from
  // the allocated address.
  ASSERT_NE(CallCdecl(sym::game::MatrixModuleOpen.address, kEngineGlobals,
                      matrix_block_ - kEngineGlobals, u32{0}),
            0u);
  ASSERT_NE(CallCdecl(sym::game::PrimitiveModuleOpen.address, u32{0x100}, u32{0}, u32{0}), 0u);
}

void PathFixture::TearDown() {
  // Entries go before the loose curves. A curve owned by a path is first taken off the curve list
  // through the first word of the payload, or the loop further down would destroy it a second
  // time.
  for (const u32 entry : entries_) {
    const PathEntry e = env()[Guest<PathEntry>{entry}];
    // The release destroys a curve path's curve.
    if (e.kind() == kPathKindCurve && e.payload() != 0) ForgetCurve(env().Load<u32>(e.payload()));
    EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, entry), 1u);
  }
  for (const u32 curve : curves_) CallCdecl(sym::game::DestroyPrimitive.address, curve);
  // The modules close last and in the reverse of their opening order, as the releases above still
  // need them.
  CallCdecl(sym::game::PrimitiveModuleClose.address, u32{0x100}, u32{0}, u32{0});
  CallCdecl(sym::game::MatrixModuleClose.address, kEngineGlobals, u32{0}, u32{0});
  CameraFixture::TearDown();
}

PathOracle PathFixture::Oracle() {
  // The factor is read from guest memory, so the oracle works with the very float the guest uses.
  return PathOracle(ctx, env().Load<f32>(kDegreesToRadians));
}

u32 PathFixture::NewEntry() {
  const u32 entry = Allocate(PathEntry::kSize);
  entries_.push_back(entry);
  return entry;
}

u32 PathFixture::Payload(u32 entry) {
  return env()[Guest<PathEntry>{entry}].payload();
}

void PathFixture::Forget(u32 entry) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
}

u32 PathFixture::PointPathEntry(const std::vector<HostPoint>& points) {
  const u32 entry = NewEntry();
  EXPECT_EQ(CallCdecl(sym::game::PointPathInit.address, entry), 1u);
  for (const HostPoint& p : points) {
    EXPECT_EQ(CallCdecl(sym::game::PointPathAppend.address, entry, p.p[0], p.p[1], p.p[2], p.tilt,
                        p.roll, PlantRows(p.frame)),
              1u);
  }
  // The append takes no parameter value, so t is written afterwards by walking the path's links.
  // This relies on the path keeping the order of the appends: values 0, 0.5 and 1 land on the
  // first, second and third point.
  u32 at = env()[Guest<PointPath>{Payload(entry)}].first();
  for (const HostPoint& p : points) {
    const PathPoint point = env()[Guest<PathPoint>{at}];
    point.t() = p.t;
    at = point.next();
  }
  return entry;
}

u32 PathFixture::PlantRows(const OracleRows& rows) {
  const u32 m = Allocate(Matrix::kSize);
  for (u32 r = 0; r < 4; ++r) {
    // Rows lie 16 bytes apart but hold three floats, so the position, row 3, starts at offset 48
    // and the fourth word of each row is skipped.
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(m + 16 * r + 4 * i, rows[r][i]);
  }
  // The spare word of row 0 carries the matrix's type bits. The spare words of the other rows are
  // left as allocated.
  env().Store<u32>(m + 12, kMatrixTypeBits);
  return m;
}

OracleRows PathFixture::ReadRows(u32 matrix) {
  OracleRows rows{};
  for (u32 r = 0; r < 4; ++r) rows[r] = LoadVec(matrix + 16 * r);
  return rows;
}

u32 PathFixture::MakeCurve(const std::vector<OracleVec>& points, u32 kind) {
  std::vector<u32> words;
  for (const OracleVec& p : points) {
    // The points are flattened to three words each, so four points take 12 words or 48 bytes. Bits
    // carries each float over as its exact pattern.
    for (const f32 v : p) words.push_back(Bits(v));
  }
  const u32 at = Allocate(static_cast<u32>(4 * words.size()));
  for (u32 i = 0; i < words.size(); ++i) env().Store<u32>(at + 4 * i, words[i]);
  const u32 curve =
      CallCdecl(sym::game::PrimitiveCreate.address, static_cast<u32>(points.size()), kind, at);
  EXPECT_NE(curve, 0u);
  // From here the fixture destroys the curve at the end, unless ForgetCurve hands it over to a
  // path.
  curves_.push_back(curve);
  return curve;
}

void PathFixture::ForgetCurve(u32 curve) {
  // Erasing by value makes this harmless for a curve that is not on the list.
  curves_.erase(std::remove(curves_.begin(), curves_.end(), curve), curves_.end());
}

}  // namespace qv::game::testing
