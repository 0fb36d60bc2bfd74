/*
 * Swaps the engine's matrix, point, box and part-walk routines for small host versions during one
 * test. SetUp brings up the base fixture, plants float constants and hooks the routines by
 * address; the fakes then work straight on guest memory through the header's vector helpers.
 * TearDown takes the hooks out in reverse order.
 */
#include "game/objects/testing/part_fixture.h"

namespace qv::game::part_testing {

void PartFixture::SetUp() {
  GameFixture::SetUp();
  PlantF32At(kNegatingFactor.address, -1.0f);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF32At(kFloatOne.address, 1.0f);
  PlantF32At(kFloatZero.address, 1.0f);
  PlantF32At(kModelBoundsExtent.address, 1e30f);
  // The result is the address of the frame's own modelling matrix, so a parent frame has no effect
  // on it.
  world.emplace(sym::game::FrameGetWorldMatrix.address,
                [](u32 frame) { return frame + Frame::kModelling; });
  invert.emplace(sym::game::MatrixInvert.address, [](Env& g, u32 out, u32 in) {
    // Rigid matrices: the transposed rotation and the position moved back through it.
    for (u32 r = 0; r < 3; ++r) {
      for (u32 c = 0; c < 3; ++c)
        g.Store<f32>(out + 16 * r + 4 * c, g.Load<f32>(in + 16 * c + 4 * r));
    }
    // The rotation is written to `out` before this read, so `out` and `in` must be separate
    // blocks.
    const Vec p = LoadVec(g, in + 48);
    // For one quarter turn and position (5, 0, 0), the point (-5, 0, 0) goes through the
    // transposed rotation to (0, 5, 0).
    const Vec back = TransformPoint(g, {-p[0], -p[1], -p[2]}, out, false);
    StoreVec(g, out + 48, back);
    return out;
  });
  multiply.emplace(sym::game::MatrixMultiply.address, [](Env& g, u32 out, u32 a, u32 b) {
    // The product is gathered here before any store, so `out` may be the same block as `a` or `b`.
    f32 rows[4][3];
    for (u32 r = 0; r < 4; ++r) {
      const Vec v = TransformPoint(g, LoadVec(g, a + 16 * r), b, r == 3);
      for (u32 c = 0; c < 3; ++c) rows[r][c] = v[c];
    }
    for (u32 r = 0; r < 4; ++r) StoreVec(g, out + 16 * r, {rows[r][0], rows[r][1], rows[r][2]});
    return out;
  });
  points.emplace(sym::game::Vec3TransformPoints.address, [](Env& g, u32 out, u32 in, u32 n, u32 m) {
    for (u32 i = 0; i < n; ++i) {
      StoreVec(g, out + 12 * i, TransformPoint(g, LoadVec(g, in + 12 * i), m, true));
    }
    return out;
  });
  box_from_points.emplace(sym::game::BoxFromPoints.address, [](Env& g, u32 box, u32 p, u32 n) {
    // The first point seeds both corners, so `n` must be at least 1.
    Vec hi = LoadVec(g, p), lo = hi;
    for (u32 i = 1; i < n; ++i) {
      const Vec v = LoadVec(g, p + 12 * i);
      for (u32 c = 0; c < 3; ++c) {
        hi[c] = std::max(hi[c], v[c]);
        lo[c] = std::min(lo[c], v[c]);
      }
    }
    StoreVec(g, box, hi);
    StoreVec(g, box + 12, lo);
    return box;
  });
  for_all_parts.emplace(sym::game::ModelForAllParts.address,
                        [](Env& g, u32 model, u32 callback, u32 data) {
                          // The planted model lists its parts after its frame.
                          const u32 n = g.Load<u32>(model + 8);
                          for (u32 i = 0; i < n; ++i) {
                            const GuestFn<u32(u32, u32)> visit{callback};
                            // An answer of 0 from the callback ends the walk early, and the model
                            // is still returned.
                            if (g.Call(visit, g.Load<u32>(model + 12 + 4 * i), data) == 0) break;
                          }
                          return model;
                        });
}

void PartFixture::TearDown() {
  // The fakes are dropped here because the members' destructors would run after the base teardown.
  for_all_parts.reset();
  box_from_points.reset();
  points.reset();
  multiply.reset();
  invert.reset();
  world.reset();
  GameFixture::TearDown();
}

}  // namespace qv::game::part_testing
