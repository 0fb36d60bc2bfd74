/*
 * Replaces the engine's matrix, box and walking routines with small fakes, and plants frames,
 * models, parts and geometries in the layouts those fakes read. Planters and walks have to agree:
 * a count word followed by addresses, after the frame for children and at +8 in a model for parts.
 * Matrices are four rows 16 bytes apart, of which three floats are used, with the position in the
 * last row. Boxes hold the maximum first and the minimum 12 bytes later. SetUp installs the fakes
 * and TearDown removes them in reverse order.
 */
#include "game/objects/testing/object_model_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"

namespace qv::game::testing {

Vec LoadVec(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}

void StoreVec(const Env& g, u32 at, Vec v) {
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(at + 4 * i, v[i]);
}

// Weighs the three axis rows by the point's coordinates and adds the position row. With identity
// axes and position (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
Vec TransformPoint(const Env& g, Vec p, u32 m) {
  Vec r{};
  for (u32 c = 0; c < 3; ++c) {
    r[c] = p[0] * g.Load<f32>(m + 4 * c) + p[1] * g.Load<f32>(m + 16 + 4 * c) +
           p[2] * g.Load<f32>(m + 32 + 4 * c) + g.Load<f32>(m + 48 + 4 * c);
  }
  return r;
}

void ExpectVec(Vec got, Vec want, const char* what) {
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], want[c]) << what << " component " << c;
}

void ObjectModelFixture::SetUp() {
  GameFixture::SetUp();
  world.emplace(sym::game::FrameGetWorldMatrix.address,
                [](u32 frame) { return frame + Frame::kModelling; });
  // Inverts a rigid matrix by transposing its axes and turning the negated position by the result.
  // This holds only for axes of unit length at right angles. The output is written while the input
  // is still being read, so the two must not overlap.
  invert.emplace(sym::game::MatrixInvert.address, [](Env& g, u32 out, u32 in) {
    for (u32 r = 0; r < 3; ++r) {
      for (u32 c = 0; c < 3; ++c)
        g.Store<f32>(out + 16 * r + 4 * c, g.Load<f32>(in + 16 * c + 4 * r));
    }
    // The position has to be zero first: TransformPoint below adds it to the turned point.
    for (u32 c = 0; c < 3; ++c) g.Store<f32>(out + 48 + 4 * c, 0.0f);
    const Vec p = LoadVec(g, in + 48);
    // With identity axes and position (1, 2, 3) this gives (-1, -2, -3).
    const Vec back = TransformPoint(g, {-p[0], -p[1], -p[2]}, out);
    StoreVec(g, out + 48, back);
    return out;
  });
  // Applies a first and then b, as row vectors require. The rows are gathered before any is
  // stored, so out may be a or b.
  multiply.emplace(sym::game::MatrixMultiply.address, [](Env& g, u32 out, u32 a, u32 b) {
    Vec rows[4];
    for (u32 r = 0; r < 4; ++r) {
      Vec v = TransformPoint(g, LoadVec(g, a + 16 * r), b);
      if (r < 3) {
        // The first three rows are directions, so b's position, which TransformPoint added, is
        // taken off again; the fourth is a point and keeps it.
        for (u32 c = 0; c < 3; ++c) v[c] -= g.Load<f32>(b + 48 + 4 * c);
      }
      rows[r] = v;
    }
    for (u32 r = 0; r < 4; ++r) StoreVec(g, out + 16 * r, rows[r]);
    return out;
  });
  points.emplace(sym::game::Vec3TransformPoints.address, [](Env& g, u32 out, u32 in, u32 n, u32 m) {
    // Moved points are collected first, so the output array may overlap the input.
    std::vector<Vec> moved;
    for (u32 i = 0; i < n; ++i) moved.push_back(TransformPoint(g, LoadVec(g, in + 12 * i), m));
    for (u32 i = 0; i < n; ++i) StoreVec(g, out + 12 * i, moved[i]);
    return out;
  });
  box_from_point.emplace(sym::game::BoxFromPoint.address, [](Env& g, u32 box, u32 p) {
    const Vec v = LoadVec(g, p);
    StoreVec(g, box, v);
    StoreVec(g, box + 12, v);
    return box;
  });
  box_add_point.emplace(sym::game::BoxAddPoint.address, [](Env& g, u32 box, u32 p) {
    const Vec v = LoadVec(g, p);
    // The maximum is at the start of the box and the minimum at +12. Adding (5, -1, 0) to a box of
    // the single point (0, 0, 0) gives maximum (5, 0, 0) and minimum (0, -1, 0).
    Vec hi = LoadVec(g, box), lo = LoadVec(g, box + 12);
    for (u32 c = 0; c < 3; ++c) {
      hi[c] = std::max(hi[c], v[c]);
      lo[c] = std::min(lo[c], v[c]);
    }
    StoreVec(g, box, hi);
    StoreVec(g, box + 12, lo);
    return box;
  });
  // Reads a count at owner + list and then that many addresses, calling the guest callback with
  // each in order. A callback that answers 0 ends the walk early, and the owner is returned either
  // way.
  const auto walk = [](Env& g, u32 owner, u32 callback, u32 data, u32 list) {
    const u32 n = g.Load<u32>(owner + list);
    for (u32 i = 0; i < n; ++i) {
      const GuestFn<u32(u32, u32)> visit{callback};
      if (g.Call(visit, g.Load<u32>(owner + list + 4 + 4 * i), data) == 0) break;
    }
    return owner;
  };
  for_all_parts.emplace(sym::game::ModelForAllParts.address,
                        [walk](Env& g, u32 model, u32 callback, u32 data) {
                          return walk(g, model, callback, data, 8);
                        });
  for_all_children.emplace(sym::game::FrameForAllChildren.address,
                           [walk](Env& g, u32 frame, u32 callback, u32 data) {
                             return walk(g, frame, callback, data, Frame::kSize);
                           });
  init_pair.emplace(sym::game::InitVectorPair.address, [](Env& g, u32 box, f32 c) {
    // Stores -c in the first vector and c in the second. Read as a box this is inside out, so the
    // first point added within that range becomes both maximum and minimum.
    StoreVec(g, box, {-c, -c, -c});
    StoreVec(g, box + 12, {c, c, c});
  });
}

void ObjectModelFixture::TearDown() {
  init_pair.reset();
  for_all_children.reset();
  for_all_parts.reset();
  box_add_point.reset();
  box_from_point.reset();
  points.reset();
  multiply.reset();
  invert.reset();
  world.reset();
  GameFixture::TearDown();
}

u32 ObjectModelFixture::PlantFrame(Vec position, std::vector<u32> children) {
  // Room for the frame, the child count and one address per child, which is where the child walk
  // looks.
  const u32 frame = Allocate(Frame::kSize + 4 + 4 * static_cast<u32>(children.size()));
  const u32 m = frame + Frame::kModelling;
  // Clears the whole matrix first, because StoreVec writes three floats of each row and would
  // leave the fourth as it was.
  for (u32 i = 0; i < 64; i += 4) env().Store<f32>(m + i, 0.0f);
  StoreVec(env(), m, {1, 0, 0});
  StoreVec(env(), m + 16, {0, 1, 0});
  StoreVec(env(), m + 32, {0, 0, 1});
  StoreVec(env(), m + 48, position);
  env().Store<u32>(frame + Frame::kSize, static_cast<u32>(children.size()));
  for (u32 i = 0; i < children.size(); ++i)
    env().Store<u32>(frame + Frame::kSize + 4 + 4 * i, children[i]);
  return frame;
}

u32 ObjectModelFixture::PlantModel(u32 frame, std::vector<u32> parts) {
  const u32 model = Allocate(12 + 4 * static_cast<u32>(parts.size()));
  env().Store<u32>(model + 4, frame);
  env().Store<u32>(model + 8, static_cast<u32>(parts.size()));
  for (u32 i = 0; i < parts.size(); ++i) {
    env().Store<u32>(model + 12 + 4 * i, parts[i]);
    // Links the part back to this model, so a part listed in two models ends up pointing to the
    // later one.
    env()[Guest<ModelPart>{parts[i]}].model() = model;
  }
  return model;
}

u32 ObjectModelFixture::PlantGeometry(u32 n, u32 targets) {
  const u32 geometry = Allocate(Geometry::kSize);
  const Geometry geo = env()[Guest<Geometry>{geometry}];
  geo.vertex_count() = n;
  geo.morph_target_count() = static_cast<s32>(targets);
  // At least one key is allocated, so a geometry with 0 targets still has a base set of positions
  // while its target count stays 0.
  const u32 array = Allocate(MorphTarget::kSize * std::max(targets, 1u));
  geo.morph_targets() = array;
  for (u32 t = 0; t < std::max(targets, 1u); ++t) {
    const u32 positions = Allocate(12 * std::max(n, 1u));
    env().Store<u32>(array + MorphTarget::kSize * t + 20, positions);
    for (u32 i = 0; i < n; ++i) {
      // Keys are 100 apart so that a mix of two can be told by its value: vertex 2 of key 1 lies
      // at (102, 104, 106).
      const f32 base = 100.0f * static_cast<f32>(t);
      const f32 x = static_cast<f32>(i);
      StoreVec(env(), positions + 12 * i, {base + x, base + 2.0f * x, base + 3.0f * x});
    }
  }
  return geometry;
}

u32 ObjectModelFixture::PlantPart(u32 frame, u32 geometry) {
  const u32 part = Allocate(ModelPart::kSize);
  const ModelPart p = env()[Guest<ModelPart>{part}];
  p.frame() = Guest<Frame>{frame};
  p.geometry() = geometry;
  // No model until PlantModel lists the part and fills this in.
  p.model() = 0;
  return part;
}

u32 ObjectModelFixture::PlantBox(Vec max, Vec min) {
  const u32 box = Allocate(24);
  StoreVec(env(), box, max);
  StoreVec(env(), box + 12, min);
  return box;
}

}  // namespace qv::game::testing
