/*
 * Lays out frames, geometries, parts and models as raw guest records and declares the fakes that
 * work on them. Addresses tie the records together, so a test plants frames and geometries first,
 * then parts, then the model that lists them, and may link a part back with SetModel. The free
 * functions read, write and transform vectors of three floats, for the fakes as well as for the
 * planting helpers.
 */
#pragma once
// Planted models whose engine maths (world matrices, inversion, products, point transforms,
// boxes) are fakes computing rigid transforms, so that results can be checked by hand.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::part_testing {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;
using testing::GuestThrow;

using Fn1 = Fake<u32(u32)>;
using Fn2 = Fake<u32(u32, u32)>;
using Fn3 = Fake<u32(u32, u32, u32)>;
using Fn4 = Fake<u32(u32, u32, u32, u32)>;

using Vec = std::array<f32, 3>;

// Row-vector maths of the engine's matrices (right, up, at, position rows of 16 bytes).
inline Vec LoadVec(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
// Writes 12 bytes, so the fourth word of a 16-byte matrix row keeps its old value.
inline void StoreVec(const Env& g, u32 at, Vec v) {
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(at + 4 * i, v[i]);
}
// Multiplies the row vector by the three rotation rows and adds the position row when `translate`
// is set; directions pass false. With one quarter turn and position (5, 0, 0), the point (1, 0, 0)
// becomes (5, 1, 0), and (0, 1, 0) without translation.
inline Vec TransformPoint(const Env& g, Vec p, u32 m, bool translate) {
  Vec r{};
  for (u32 c = 0; c < 3; ++c) {
    r[c] = p[0] * g.Load<f32>(m + 4 * c) + p[1] * g.Load<f32>(m + 16 + 4 * c) +
           p[2] * g.Load<f32>(m + 32 + 4 * c) + (translate ? g.Load<f32>(m + 48 + 4 * c) : 0.0f);
  }
  return r;
}

// The tolerance is 4 units in the last place, so a leftover such as 1e-8 does not match 0, while
// -0 does. A mismatch is not fatal, so the other components are still reported.
inline void ExpectVec(Vec got, Vec want, const char* what) {
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], want[c]) << what << " component " << c;
}

// The fakes sit in optionals so that they exist from SetUp to TearDown, not for the whole life of
// the fixture object.
class PartFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A frame whose modelling (and world) matrix is a rotation of `quarter_turns` about z
  // and a position.
  u32 PlantFrame(Vec position, u32 quarter_turns = 0) {
    const u32 frame = Allocate(Frame::kSize);
    const u32 m = frame + Frame::kModelling;
    // Exact cosines and sines of 0, 90, 180 and 270 degrees keep rounding out of the results; 5
    // quarter turns index entry 1.
    const f32 c[4] = {1, 0, -1, 0};
    const f32 s[4] = {0, 1, 0, -1};
    const u32 q = quarter_turns % 4;
    StoreVec(env(), m, {c[q], s[q], 0});
    StoreVec(env(), m + 16, {-s[q], c[q], 0});
    StoreVec(env(), m + 32, {0, 0, 1});
    StoreVec(env(), m + 48, position);
    return frame;
  }
  u32 PlantModel(u32 frame, std::vector<u32> parts) {
    // The frame is at +4, the part count at +8 and the part addresses from +12, the layout the
    // for_all_parts fake reads. Two parts make a block of 20 bytes.
    const u32 model = Allocate(12 + 4 * static_cast<u32>(parts.size()));
    env().Store<u32>(model + 4, frame);
    env().Store<u32>(model + 8, static_cast<u32>(parts.size()));
    for (u32 i = 0; i < parts.size(); ++i) env().Store<u32>(model + 12 + 4 * i, parts[i]);
    return model;
  }
  // A geometry of `n` vertices (vertex i at (i, 2i, 3i) + 100 t in target t).
  u32 PlantGeometry(u32 n, u32 targets) {
    const u32 geometry = Allocate(Geometry::kSize);
    const Geometry geo = env()[Guest<Geometry>{geometry}];
    geo.vertex_count() = n;
    geo.morph_target_count() = static_cast<s32>(targets);
    const u32 array = Allocate(MorphTarget::kSize * targets);
    geo.morph_targets() = array;
    for (u32 t = 0; t < targets; ++t) {
      // With no vertices the block still has room for one, so each target gets an allocation of
      // non-zero size.
      const u32 positions = Allocate(12 * std::max(n, 1u));
      // Each target has its own position array, whose address is kept at +20 of its record.
      env().Store<u32>(array + MorphTarget::kSize * t + 20, positions);
      for (u32 i = 0; i < n; ++i) {
        const f32 base = 100.0f * static_cast<f32>(t);
        // Vertex 2 is (2, 4, 6) in target 0 and (102, 104, 106) in target 1, so a value shows both
        // its vertex and its target.
        StoreVec(env(), positions + 12 * i,
                 {base + i, base + 2.0f * static_cast<f32>(i), base + 3.0f * static_cast<f32>(i)});
      }
    }
    return geometry;
  }
  // The model is not set here, because a model needs the addresses of its parts first; SetModel
  // closes the circle.
  u32 PlantPart(u32 frame, u32 geometry) {
    const u32 part = Allocate(ModelPart::kSize);
    const ModelPart p = env()[Guest<ModelPart>{part}];
    p.frame() = Guest<Frame>{frame};
    p.geometry() = geometry;
    p.morph_flags() = 0;
    return part;
  }
  void SetModel(u32 part, u32 model) { env()[Guest<ModelPart>{part}].model() = model; }
  Vec Read(u32 at) { return LoadVec(env(), at); }

  std::optional<Fn1> world;
  std::optional<Fn2> invert;
  std::optional<Fn3> multiply;
  std::optional<Fn4> points;
  std::optional<Fn3> box_from_points;
  std::optional<Fn3> for_all_parts;
};

}  // namespace qv::game::part_testing
