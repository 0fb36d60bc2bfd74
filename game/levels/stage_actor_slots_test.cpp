// The stage actor's path choice as a table over a rectangle (the corners, the edges with the
// player near and past the opposite edge, the ties, the edge lines past the ends, positions
// on no edge, another phase's rectangle), and the slot upkeep: the sounds only while they are
// on, the three column cases of the drawing, and the removal of one slot object by signed
// bytes.

#include "game/levels/stage_actor_slots.h"

#include <array>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::game::stage_actor_slots_test {
namespace {

using testing::SceneCall;

class StageActorSlotsTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    // Phase 0: x and z 0..100; phase 1: x 200..300, z -50..50.
    const std::array<std::array<f32, 4>, 2> corners = {{{0, 0, 100, 100}, {200, -50, 300, 50}}};
    for (u32 p = 0; p < 2; ++p) {
      g.Store<f32>(kPatrolLowCorners + 12 * p, corners[p][0]);
      g.Store<f32>(kPatrolLowCorners + 12 * p + 4, -999.0f);
      g.Store<f32>(kPatrolLowCorners + 12 * p + 8, corners[p][1]);
      g.Store<f32>(kPatrolHighCorners + 12 * p, corners[p][2]);
      g.Store<f32>(kPatrolHighCorners + 12 * p + 4, 999.0f);
      g.Store<f32>(kPatrolHighCorners + 12 * p + 8, corners[p][3]);
    }
    actor_at = Allocate(12);
    player_at = Allocate(12);
    for (u32 s = 0; s < 4; ++s) {
      for (u32 c = 0; c < 3; ++c) {
        Lane(s).reward()[c] = Handle(s, c);
        AddObject(Handle(s, c));
      }
    }
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32, u32>(sym::game::HandleRefreshInWorld.address,
                                      [this](Env&, u32, u32 h, u32) { return active.count(h); });
    Logged<kThis, u32, u32>(sym::game::ObjectGetModel.address,
                            [](Env&, u32 object) { return object + 1; });
    Logged<kPlain, u32, u32>(sym::game::ModelRender.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>(sym::game::GetMember1.address, [](Env&, u32 w) { return w + 4; });
    Logged<kThis, u32, u32, u32>(sym::game::ObjectRemoveFromWorld.address,
                                 [](Env&, u32, u32) { return 1u; });
  }
  static u32 Handle(u32 s, u32 c) { return 0x500 + 16 * s + c; }
  LaneEntry Lane(u32 s) { return env()[R().lane(s)]; }
  u32 Classify(std::array<f32, 2> p, std::array<f32, 2> q) {
    Env g = env();
    g.Store<f32>(actor_at, p[0]);
    g.Store<f32>(actor_at + 4, 12345.0f);
    g.Store<f32>(actor_at + 8, p[1]);
    g.Store<f32>(player_at, q[0]);
    g.Store<f32>(player_at + 4, -12345.0f);
    g.Store<f32>(player_at + 8, q[1]);
    return StageActorClassifyPoint(g, Self(), actor_at, player_at);
  }
  u32 Sound(u32 s, u32 c) const { return kLevelSoundRecords + 144 * c + 36 * s; }

  u32 actor_at = 0;
  u32 player_at = 0;
  std::set<u32> active;
};

TEST_F(StageActorSlotsTest, StageActorClassifyPointFollowsTheRulesInOrder) {
  struct Case {
    std::array<f32, 2> p, q;
    u32 code;
  } cases[] = {
      // The top edge with the player past the bottom: around the nearer end, ties toward B.
      {{80, 100}, {40, -20}, 1},
      {{80, 100}, {10, -20}, 0},
      {{50, 100}, {50, -20}, 1},
      // Near the edge: toward the player's x, or stay level with it.
      {{50, 100}, {50, 40}, 4},
      {{50, 100}, {49, 40}, 0},
      {{50, 100}, {51, 140}, 1},
      // The bottom edge past the top.
      {{50, 0}, {20, 120}, 0},
      {{50, 0}, {90, 120}, 1},
      // Corner (B.x, B.z).
      {{100, 100}, {50, 50}, 4},
      {{100, 100}, {-20, 50}, 0},
      {{100, 100}, {120, 50}, 2},
      {{100, 100}, {50, 0}, 2},
      {{100, 100}, {50, 120}, 0},
      {{100, 100}, {120, 120}, 4},
      // Corner (A.x, B.z).
      {{0, 100}, {50, 120}, 1},
      {{0, 100}, {-10, 120}, 4},
      {{0, 100}, {50, -5}, 2},
      {{0, 100}, {-20, 50}, 2},
      {{0, 100}, {120, 50}, 1},
      {{0, 100}, {50, 50}, 4},
      // Corner (A.x, A.z).
      {{0, 0}, {50, 120}, 3},
      {{0, 0}, {50, -5}, 1},
      {{0, 0}, {-5, -5}, 4},
      {{0, 0}, {-20, 50}, 3},
      {{0, 0}, {120, 50}, 1},
      // Corner (B.x, A.z).
      {{100, 0}, {50, 120}, 3},
      {{100, 0}, {50, -5}, 0},
      {{100, 0}, {120, -5}, 4},
      {{100, 0}, {-20, 50}, 0},
      {{100, 0}, {120, 50}, 3},
      {{100, 0}, {50, 50}, 4},
      // The left edge past the right, and near; the right edge past the left.
      {{0, 50}, {120, 80}, 3},
      {{0, 50}, {120, 10}, 2},
      {{0, 50}, {50, 70}, 3},
      {{0, 50}, {50, 30}, 2},
      {{0, 50}, {50, 50}, 4},
      {{100, 50}, {-10, 80}, 3},
      {{100, 50}, {-10, 20}, 2},
      // Edge lines past the rectangle's ends, and positions on no edge line.
      {{150, 100}, {40, 40}, 0},
      {{0, 150}, {40, 170}, 3},
      {{50, 50}, {0, 0}, 4},
      {{150, 50}, {0, 0}, 4},
      {{99.99f, 100.01f}, {0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p[0] << "," << c.p[1] << " " << c.q[0] << "," << c.q[1]);
    EXPECT_EQ(Classify(c.p, c.q), c.code);
  }
  // Phase 1 reads its own rectangle.
  R().mode() = 1;
  EXPECT_EQ(Classify({300, 50}, {250, 0}), 4u);
  EXPECT_EQ(Classify({250, 50}, {240, 0}), 0u);
  EXPECT_EQ(Classify({50, 100}, {49, 40}), 4u);
}

TEST_F(StageActorSlotsTest, StageActorUpdateSlotSoundsDrawsByColumnAndPhase) {
  // Slot s names slot 3 - s for each column (high bits over the low byte ignored), and
  // slots 0 and 2 substitute.
  for (u32 s = 0; s < 4; ++s) {
    for (u32 c = 0; c < 3; ++c) Lane(s).point()[c] = static_cast<s32>(0x700 + 3 - s);
    Lane(s).done() = s % 2 == 0 ? 1 : 0;
  }
  env()[kLevelSoundsLoaded] = 0;
  for (const s32 phase : {0, 1, 2}) {
    SCOPED_TRACE(phase);
    R().mode() = phase;
    ClearLog();
    CallThiscall<void>(sym::game::StageActorUpdateSlotSounds.address, record);
    std::vector<u32> drawn;
    for (const SceneCall& call : CallsOf("ObjectGetModel")) drawn.push_back(call.words[0]);
    std::vector<u32> expected;
    for (u32 s = 0; s < 4; ++s) {
      for (u32 c = 0; c < 3; ++c) {
        u32 h = 0;
        if (static_cast<s32>(c) < phase) {
          h = Handle(s, c);
        } else if (static_cast<s32>(c) == phase && s % 2 == 0) {
          h = Handle(3 - s, c);
        } else {
          continue;
        }
        expected.push_back(ObjectOf(h).Address());
      }
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(CallsOf("ModelRender").size(), expected.size());
    EXPECT_TRUE(CallsOf("HandleRefreshInWorld").empty());
    EXPECT_TRUE(CallsOf("UpdateSoundSource").empty());
    EXPECT_TRUE(CallsOf("StopSoundHandle").empty());
  }
}

TEST_F(StageActorSlotsTest, StageActorUpdateSlotSoundsPlacesTheSoundsOfActiveObjects) {
  env()[kLevelSoundsLoaded] = 1;
  R().mode() = 0;
  active = {Handle(1, 2), Handle(3, 0)};
  ClearLog();
  CallThiscall<void>(sym::game::StageActorUpdateSlotSounds.address, record);
  std::vector<SceneCall> expected;
  for (u32 s = 0; s < 4; ++s) {
    for (u32 c = 0; c < 3; ++c) {
      const u32 h = Handle(s, c);
      expected.push_back({"HandleRefreshInWorld", {table, h, 0}});
      if (active.count(h) != 0) {
        const u32 m = FrameOf(h) + Frame::kModelling;
        expected.push_back({"HandleGetMatrix", {table, h}});
        expected.push_back({"UpdateSoundSource", {Sound(s, c), m + Matrix::kPosition}});
      } else {
        expected.push_back({"StopSoundHandle", {Sound(s, c), 0}});
      }
    }
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(env().Load<u32>(Sound(1, 2)), 1u);
  EXPECT_EQ(env().Load<u32>(Sound(0, 0)), 0xFFFFFFFFu);
}

TEST_F(StageActorSlotsTest, StageActorRemoveSlotObjectTakesItsArgumentsAsSignedBytes) {
  ClearLog();
  // Slot 0x102 and column 0x201 are slot 2 and column 1 by their low bytes.
  CallThiscall<void>(sym::game::StageActorRemoveSlotObject.address, record, 0x102u, 0x201u);
  const u32 w = World().world_holder().Get().address;
  EXPECT_EQ(log, (std::vector<SceneCall>{
                     {"GetMember1", {w}},
                     {"ObjectRemoveFromWorld", {ObjectOf(Handle(2, 1)).Address(), w + 4}}}));
  // A byte of 0xFF is slot -1: the word 112 bytes before slot 0's column handle.
  env().Store<u32>(R().lane(0).address - 112 + 12 + 4 * 1, Handle(3, 2));
  ClearLog();
  CallThiscall<void>(sym::game::StageActorRemoveSlotObject.address, record, 0xFFu, 1u);
  EXPECT_EQ(CallsOf("ObjectRemoveFromWorld")[0].words[0], ObjectOf(Handle(3, 2)).Address());
}

}  // namespace
}  // namespace qv::game::stage_actor_slots_test
