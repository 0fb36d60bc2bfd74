// The angle-slot level's chains: the contact test over the slots (counts 0 and 1, a one-node
// chain, two slots touching, the first triangle ending it, a slot without its frame record,
// a 65-node chain, the widened corners), the effects at nodes with either handle table and
// the random draw only for mode 4, the recorded hit and its push back, the animation modes
// and the debug drawing of the chains.

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/stage_records.h"
#include "game/levels/testing/angle_slot_fixture.h"
#include "game/records/shell.h"
#include "symbols/engine/utilities.h"

namespace qv::game::angle_slot_chains_test {
namespace {

using testing::Fake;
using testing::SceneCall;

class AngleSlotChainsTest : public testing::AngleSlotFixture {
 protected:
  void SetUp() override {
    AngleSlotFixture::SetUp();
    draws =
        std::make_unique<Fake<u32(), Convention::kCdecl>>(sym::game::Random.address, [this](Env&) {
          ++random_draws;
          return random_value;
        });
  }
  void TearDown() override {
    draws.reset();
    AngleSlotFixture::TearDown();
  }
  u32 HitTest() { return CallThiscall(sym::game::AngleSlotRecordChainHitTest.address, self); }
  // Every slot's chains of n nodes at the slot's index as their height.
  void LinesEverywhere(u32 n) {
    for (u32 i = 1; i < 9; ++i) {
      SetLine(R().handles_a()[i], n, static_cast<f32>(i));
      SetLine(R().handles_b()[i], n, static_cast<f32>(i));
    }
  }
  // A 20-node chain whose nodes lie at height `y` but for the ones given.
  void ChainWith(u32 handle, std::vector<std::pair<u32, f32>> heights, f32 y = 100.0f) {
    std::vector<std::array<f32, 3>> points(20, {0.0f, y, 0.0f});
    for (const auto& [k, h] : heights) points[k][1] = h;
    SetChain(handle, points);
  }
  std::vector<u32> Spawned() const {
    std::vector<u32> ids;
    for (const SceneCall& c : CallsOf("LevelObjectCloneById")) ids.push_back(c.words[1]);
    return ids;
  }

  std::unique_ptr<Fake<u32(), Convention::kCdecl>> draws;
  u32 random_draws = 0;
  u32 random_value = 0;
};

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestWithCount0Or1TouchesNothing) {
  LinesEverywhere(2);
  triangle_hit = 1;
  for (const u32 count : {0u, 1u}) {
    R().count() = count;
    ClearLog();
    EXPECT_EQ(HitTest(), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(triangle_calls, 0u);
  }
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestGivesTheFirstSlotTouching) {
  LinesEverywhere(2);
  // Slots 3 and 5 touch; the test stops at the first triangle of slot 3.
  triangle_rule = [](Env& g, u32, u32 p) {
    const f32 y = g.Load<f32>(p + 4);
    return y == 3.0f || y == 5.0f;
  };
  EXPECT_EQ(HitTest(), 3u);
  EXPECT_EQ(triangle_calls, 2u * 12u + 1u);
  // The first triangle of the first segment ends the test.
  triangle_rule = nullptr;
  triangle_calls = 0;
  triangle_hit = 1;
  EXPECT_EQ(HitTest(), 1u);
  EXPECT_EQ(triangle_calls, 1u);
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestTestsEachSegmentAgainstTheWidenedBox) {
  R().count() = 2;
  const f32 box[] = {2.0f, 3.0f, 4.0f, -2.0f, -3.0f, -4.0f};
  for (u32 k = 0; k < 6; ++k) Actor().box()[k] = box[k];
  std::vector<std::vector<f32>> triangles;
  std::vector<std::array<f32, 6>> segments;
  Fake<u32(u32, u32, u32, u32, u32, u32), Convention::kCdecl> test(
      sym::game::SegmentTriangleTest.address,
      [&](Env& g, u32 p, u32 d, u32 c0, u32 c1, u32 c2, u32) {
        std::vector<f32> t;
        for (const u32 c : {c0, c1, c2}) {
          for (u32 k = 0; k < 3; ++k) t.push_back(g.Load<f32>(c + 4 * k));
        }
        triangles.push_back(t);
        segments.push_back({g.Load<f32>(p), g.Load<f32>(p + 4), g.Load<f32>(p + 8), g.Load<f32>(d),
                            g.Load<f32>(d + 4), g.Load<f32>(d + 8)});
        return 0u;
      });
  SetChain(R().handles_a()[1], {{1.0f, 2.0f, 3.0f}, {4.0f, 0.0f, 3.5f}, {5.0f, 5.0f, 5.0f}});
  EXPECT_EQ(HitTest(), 0u);
  ASSERT_EQ(triangles.size(), 24u);
  EXPECT_EQ(segments[0], (std::array<f32, 6>{1.0f, 2.0f, 3.0f, 3.0f, -2.0f, 0.5f}));
  EXPECT_EQ(segments[12], (std::array<f32, 6>{4.0f, 0.0f, 3.5f, 1.0f, 5.0f, 1.5f}));
  // Corners 0, 1 and 3 of the box widened by 0.5 across and 0.25 up.
  EXPECT_EQ(triangles[0],
            (std::vector<f32>{-2.5f, -3.25f, -4.5f, 2.5f, -3.25f, -4.5f, 2.5f, 3.25f, -4.5f}));
  // The last triangle: corners 0, 4 and 5.
  EXPECT_EQ(triangles[11],
            (std::vector<f32>{-2.5f, -3.25f, -4.5f, -2.5f, -3.25f, 4.5f, 2.5f, -3.25f, 4.5f}));
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestPassesOverShortMissingAndLongChains) {
  R().count() = 4;
  triangle_hit = 0;
  SetLine(R().handles_a()[1], 1, 1.0f);     // one node: no segment
  SetChain(R().handles_a()[2], {}, false);  // no frame record
  SetLine(R().handles_a()[3], 65, 3.0f);    // only 64 nodes fit
  EXPECT_EQ(HitTest(), 0u);
  EXPECT_EQ(triangle_calls, 63u * 12u);
  const std::vector<SceneCall> placed = CallsOf("Vec3TransformPoints");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].words[2], 1u);
  EXPECT_EQ(placed[1].words[2], 64u);
  EXPECT_EQ(CallsOf("SkeletonGetMatrices").size(), 2u);
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestSpawnsWithTheHandlesA) {
  R().count() = 2;
  const u32 h = R().handles_a()[1];
  R().angles()[1] = 100.0f;
  struct Case {
    u32 modes;
    u32 random;
    std::vector<std::pair<u32, f32>> heights;
    std::vector<u32> spawned;
    u32 draws;
  };
  const std::vector<Case> cases = {
      // Mode 1 in the level band at node 15 spawns the first template at node 14 and, with
      // node 19 in the second band, the third at node 19.
      {1, 0, {{15, -6.0f}, {19, 10.0f}}, {0x7100005, 0x7100007}, 0},
      {1, 0, {{15, -5.0f}}, {}, 0},
      {1, 0, {{15, -8.25f}}, {}, 0},
      {16, 0, {{19, 10.0f}}, {0x7100007}, 0},
      {16, 0, {{19, 20.0f}}, {}, 0},
      {16, 0, {{19, 4.0f}}, {}, 0},
      // Mode 4 draws once: 10 mod 9 is 1, 11 mod 9 is not.
      {4, 10, {{19, 10.0f}, {15, -6.0f}}, {0x7100007}, 1},
      {4, 11, {{19, 10.0f}}, {}, 1},
      {2, 10, {{19, 10.0f}}, {}, 0},
  };
  for (const Case& c : cases) {
    SetModes(h, c.modes);
    ChainWith(h, c.heights);
    random_value = c.random;
    random_draws = 0;
    ClearLog();
    HitTest();
    EXPECT_EQ(Spawned(), c.spawned) << c.modes << " " << c.random;
    EXPECT_EQ(random_draws, c.draws) << c.modes;
  }
  // The spawned object is turned by its slot's angle less the image's turn and placed at its
  // node.
  SetModes(h, 16);
  ChainWith(h, {{19, 10.0f}});
  ClearLog();
  HitTest();
  const u32 l = CallsOf("SimBodyClearThunk").at(0).words[0];
  const std::vector<SceneCall> turned = CallsOf("LevelObjectFloatUpdate");
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_EQ(turned[0].words[1], l);
  EXPECT_EQ(env().Load<f32>(turned[0].words[2] + 4), 1.0f);
  EXPECT_EQ(turned[0].words[3], std::bit_cast<u32>(10.0f));
  const u32 at = CallsOf("LevelObjectSetTransform").at(0).words[2];
  EXPECT_EQ(env().Load<f32>(at + 4), 10.0f);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk"),
            (std::vector<SceneCall>{{"SimBodyClearIfRunningThunk", {l, 0}}}));
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordChainHitTestSpawnsAndLatchesWithTheHandlesB) {
  R().count() = 3;
  R().phase_code() = 22;
  const u32 b1 = R().handles_b()[1];
  const u32 b2 = R().handles_b()[2];
  SetModes(b2, 0);
  ChainWith(b2, {});
  struct Case {
    u32 modes;
    std::vector<std::pair<u32, f32>> heights;
    u32 latch_before;
    std::vector<u32> spawned;
    u32 latch_after;
    bool value_set;
  };
  const std::vector<Case> cases = {
      {1, {{11, -6.0f}}, 0, {0x7100005}, 0, false},
      {1, {{11, -5.0f}}, 0, {}, 0, false},
      // Below the low threshold: the latch is spent on the component, then the spawn.
      {4, {{18, 8.0f}}, 1, {0x7100007}, 0, true},
      {4, {{18, 8.0f}}, 0, {0x7100007}, 0, false},
      // Above the high threshold slot 1 sets the latch.
      {4, {{18, 13.0f}}, 0, {}, 1, false},
      {4, {{18, 10.0f}}, 0, {}, 0, false},
  };
  for (const Case& c : cases) {
    SetModes(b1, c.modes);
    ChainWith(b1, c.heights);
    env()[kAngleSlotChainLatch] = c.latch_before;
    ClearLog();
    HitTest();
    EXPECT_EQ(Spawned(), c.spawned) << c.modes << " " << c.heights[0].second;
    EXPECT_EQ(env()[kAngleSlotChainLatch], c.latch_after) << c.modes;
    EXPECT_EQ(CallsOf("SetMember3").size(), c.value_set ? 1u : 0u) << c.modes;
    EXPECT_EQ(random_draws, 0u);
  }
  EXPECT_EQ(CallsOf("SetMember3").size(), 0u);
  // Slot 2 does not spend the latch.
  SetModes(b1, 0);
  SetModes(b2, 4);
  ChainWith(b2, {{18, 8.0f}});
  env()[kAngleSlotChainLatch] = 1;
  ClearLog();
  HitTest();
  EXPECT_EQ(Spawned(), (std::vector<u32>{0x7100007}));
  EXPECT_EQ(env()[kAngleSlotChainLatch], 1u);
  // State 3 selects the handles B too.
  R().phase_code() = 0;
  R().state() = 3;
  ClearLog();
  HitTest();
  EXPECT_EQ(CallsOf("HandleGetMember182")[0].words[1], b1);
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordSetChainHitRecordsAndPushesBack) {
  const ActorRecord a = Actor();
  const u32 node = ChildNodeOf(R().slot_ids()[4]);
  struct Case {
    u32 flag;
    s32 action;
    u32 mode;
    bool pushed;
  };
  for (const Case& c : std::vector<Case>{{0, 5, 0, false},
                                         {1, 5, 0, true},
                                         {1, 19, 0, false},
                                         {1, 32, 0, false},
                                         {1, 33, 0, true},
                                         {1, 5, 2, false}}) {
    env().Store<u32>(node + 224, 7);
    a.index() = c.action;
    a.flags() = 4;
    a.position()[0] = 1.0f;
    a.position()[1] = 2.0f;
    a.position()[2] = 3.0f;
    a.position_a()[0] = 0.0f;
    a.position_b()[0] = 0.0f;
    env()[CurrentShell(env())].mode() = c.mode;
    ClearLog();
    CallThiscall<void>(sym::game::AngleSlotRecordSetChainHit.address, self, c.flag, 4u);
    EXPECT_EQ(R().hits()[4], c.flag);
    EXPECT_EQ(env().Load<u32>(node + 224), c.flag == 0 ? 0u : 7u) << c.flag;
    EXPECT_EQ(a.position_a()[0], c.pushed ? 1.0f : 0.0f) << c.action << " " << c.mode;
    EXPECT_EQ(a.position_b()[0], c.pushed ? 1.0f : 0.0f);
    EXPECT_EQ(a.flags(), c.pushed ? 1u : 4u);
    if (c.pushed) {
      EXPECT_EQ(a.position_b()[2], 3.0f);
      EXPECT_EQ(CallsOf("MatrixMarkChanged"),
                (std::vector<SceneCall>{{"MatrixMarkChanged", {actor + 208}},
                                        {"MatrixMarkChanged", {actor + 80}}}));
      EXPECT_EQ(CallsOf("ApplyObjectAction"),
                (std::vector<SceneCall>{{"ApplyObjectAction", {actor, 21}}}));
    } else {
      EXPECT_TRUE(CallsOf("ApplyObjectAction").empty());
    }
  }
  // A slot whose node the level lacks is still recorded.
  R().slot_ids()[5] = 0x4000999;
  CallThiscall<void>(sym::game::AngleSlotRecordSetChainHit.address, self, 0u, 5u);
  EXPECT_EQ(R().hits()[5], 0u);
}

TEST_F(AngleSlotChainsTest, HandleGetAnimationModesPacksTheThreeChannels) {
  const u32 h = R().handles_a()[2];
  const Object o = ObjectOf(h);
  o.slot_modes()[0] = 1;
  o.slot_modes()[1] = 2;
  o.slot_modes()[2] = 3;
  EXPECT_EQ(CallThiscall(sym::game::HandleGetAnimationModes.address, table, h), 0x39u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetAnimationModes.address, o.Address()), 0x39u);
  EXPECT_EQ(CallThiscall(sym::game::HandleGetAnimationModes.address, table, 0x2999998u), 0u);
}

TEST_F(AngleSlotChainsTest, AngleSlotRecordDrawDebugChainsDrawsEachChainAsLines) {
  R().count() = 3;
  SetLine(R().handles_a()[1], 0, 0.0f);
  SetChain(R().handles_a()[2], {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}});
  CallThiscall<void>(sym::game::AngleSlotRecordDrawDebugChains.address, self);
  EXPECT_EQ(Only({"Immediate3DTransform", "EngineSetRenderState", "Immediate3DDrawIndexed",
                  "Immediate3DEnd"}),
            (std::vector<std::string>{"Immediate3DTransform", "EngineSetRenderState",
                                      "Immediate3DDrawIndexed", "Immediate3DEnd",
                                      "EngineSetRenderState"}));
  const SceneCall transform = CallsOf("Immediate3DTransform")[0];
  EXPECT_EQ(transform.words[1], 3u);
  EXPECT_EQ(transform.words[2], FrameOf(R().handles_a()[2]) + 80);
  EXPECT_EQ(transform.words[3], 10u);
  const u32 v = transform.words[0];
  EXPECT_EQ(env().Load<f32>(v + 36 * 2 + 4), 8.0f);
  EXPECT_EQ(env().Load<u32>(v + 36 * 63 + 24), 0xFFFFFFFFu);
  const SceneCall drawn = CallsOf("Immediate3DDrawIndexed")[0];
  EXPECT_EQ(drawn.words[0], 2u);
  EXPECT_EQ(drawn.words[2], 2u);
  EXPECT_EQ(env().Load<u16>(drawn.words[1] + 2 * 63), 63u);
  EXPECT_EQ(
      CallsOf("EngineSetRenderState"),
      (std::vector<SceneCall>{{"EngineSetRenderState", {6, 0}}, {"EngineSetRenderState", {6, 1}}}));
}

}  // namespace
}  // namespace qv::game::angle_slot_chains_test
