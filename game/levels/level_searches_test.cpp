// The point-record searches over a planted node: two near records (the lower wins), a record
// far in y only, the strict tolerance, the actor's point index at the count, the modes
// without a ring node, the actor's lane point by mode, and a node or point list missing.

#include "game/levels/level_searches.h"

#include <gtest/gtest.h>

#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/transforms.h"

namespace qv::game::level_searches_test {
namespace {

class LevelSearchesTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kRingNode = 0x40000AC;

  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    g[kPatchFactorThree] = 1.0f;
    node = AddChild(kRingNode, 0, 4);
    // The node's matrix moves points by +100 in x.
    const u32 matrix = node + 80;
    g.Store<f32>(matrix, 1.0f);
    g.Store<f32>(matrix + 20, 1.0f);
    g.Store<f32>(matrix + 40, 1.0f);
    g.Store<f32>(matrix + 48, 100.0f);
    // Record 0 is far; 1 is near in x and z but 999 away in y; 2 is near too; 3 lies exactly
    // the tolerance away in x.
    const f32 points[4][3] = {
        {-50.0f, 0.0f, 0.0f}, {-95.5f, 999.0f, 5.5f}, {-95.0f, 0.0f, 5.0f}, {-94.0f, 0.0f, 5.0f}};
    const u32 first = g.Load<u32>(g.Load<u32>(g.Load<u32>(node + 236) + 12));
    for (u32 c = 0; c < 4; ++c) {
      for (u32 i = 0; i < 3; ++i) g.Store<f32>(first + 172 * c + 64 + 4 * i, points[c][i]);
    }
    position = Allocate(12);
    SetPosition(5.0f, 0.0f, 5.0f);
    out = Allocate(4);
    Logged<kPlain, u32, u32, u32, u32, u32>(
        sym::game::Vec3TransformPoints.address, [](Env& e, u32 to, u32 from, u32 n, u32 m) {
          for (u32 i = 0; i < n; ++i) {
            for (u32 k = 0; k < 3; ++k) {
              f32 q = e.Load<f32>(m + 48 + 4 * k);
              for (u32 row = 0; row < 3; ++row) {
                q += e.Load<f32>(from + 12 * i + 4 * row) * e.Load<f32>(m + 16 * row + 4 * k);
              }
              e.Store<f32>(to + 12 * i + 4 * k, q);
            }
          }
          return to;
        });
  }
  void SetPosition(f32 x, f32 y, f32 z) {
    Env g = env();
    g.Store<f32>(position, x);
    g.Store<f32>(position + 4, y);
    g.Store<f32>(position + 8, z);
  }
  u32 Find(u32 id) {
    env().Store<u32>(out, 77);
    return CallThiscall<u32>(sym::game::FindPointRecordNear.address, record, id, position, out);
  }
  u32 Out() { return env().Load<u32>(out); }

  u32 node = 0;
  u32 position = 0;
  u32 out = 0;
};

TEST_F(LevelSearchesTest, FindPointRecordNearTakesTheLowerNearRecordWhateverItsY) {
  EXPECT_EQ(Find(kRingNode), 1u);
  EXPECT_EQ(Out(), 1u);
  // Only record 3 within a step of x = 6.0, and exactly 1.0 away: not near.
  SetPosition(7.0f, 0.0f, 5.0f);
  EXPECT_EQ(Find(kRingNode), 0u);
  EXPECT_EQ(Out(), 0u);
  SetPosition(6.5f, 0.0f, 5.0f);
  EXPECT_EQ(Find(kRingNode), 1u);
  EXPECT_EQ(Out(), 3u);
  // A node the level lacks, and a node without a point list, find nothing.
  EXPECT_EQ(Find(0x40000FF), 0u);
  EXPECT_EQ(Out(), 0u);
  env().Store<u32>(node + 236, 0);
  EXPECT_EQ(Find(kRingNode), 0u);
  EXPECT_EQ(Out(), 0u);
}

TEST_F(LevelSearchesTest, ModeNodeHasPointNearByModeAndTheActorsPointIndex) {
  struct Case {
    s32 mode;
    u32 spot;
    u32 result;
  };
  // Mode 1's node is missing; 4 is the count.
  const Case cases[] = {{2, 3, 1}, {2, 4, 0}, {0, 0, 0}, {3, 0, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + static_cast<s32>(c.spot));
    R().mode() = c.mode;
    Actor().spot() = c.spot;
    EXPECT_EQ(CallThiscall<u32>(sym::game::ModeNodeHasPointNear.address, record, position),
              c.result);
  }
}

TEST_F(LevelSearchesTest, LevelFindActorLanePointIsOneForAMatchingLaneInEveryMode) {
  for (u32 k = 0; k < 4; ++k) {
    for (u32 m = 0; m < 3; ++m) env()[R().lane(k)].node()[m] = 0x4000100 + k;
  }
  Actor().id() = 0x4000102;
  actor_point = {5.0f, 0.0f, 5.0f};
  struct Case {
    s32 mode;
    u32 result;
    u32 out;
  };
  // Mode 0 leaves the index alone; mode 1's node is missing; mode 2 searches the ring node.
  const Case cases[] = {{0, 1, 77}, {1, 1, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    R().mode() = c.mode;
    env().Store<u32>(out, 77);
    EXPECT_EQ(CallThiscall<u32>(sym::game::LevelFindActorLanePoint.address, record, out), c.result);
    EXPECT_EQ(Out(), c.out);
  }
  // No lane on the actor's node, or no actor point: 0.
  Actor().id() = 0x4000200;
  EXPECT_EQ(CallThiscall<u32>(sym::game::LevelFindActorLanePoint.address, record, out), 0u);
  Actor().id() = 0x4000102;
  actor_point.reset();
  EXPECT_EQ(CallThiscall<u32>(sym::game::LevelFindActorLanePoint.address, record, out), 0u);
}

}  // namespace
}  // namespace qv::game::level_searches_test
