// The group controller's per-frame steps on a planted record: the lifts' limits and the
// lamp's rounding, the spinners' turns and light, the cycle's gather, grow, hold, decide and
// deal, the pads' press and release, the bouncers' drag, bounce, zones and roll, the
// runners' chase, the pieces' flights and landings, and the grip, carry and throw work.

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/group_controller.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kAnchorChild = 0x40001C2;
constexpr u32 kRunnerLevelId = 0x7100000;
constexpr u32 kSpawnId = 0x7100001;
constexpr u16 kSingle = 0x07F;
constexpr u16 kDouble = 0x27F;

// The image's values as planted here.
constexpr f64 kStep = 1.5;
constexpr f32 kTop = 254.0f;
constexpr f32 kBottom = 241.0f;
constexpr f32 kLamp = 0.1f;
constexpr f32 kTurn = 4.0f;  // also the pads' nearness and the throw's short lift
constexpr f32 kFull = 1.0f;  // also the C pieces' arrival
constexpr f64 kPadStep = 2.0;
constexpr f32 kPadLift = 3.0f;
constexpr f32 kPadLow = 250.0f;
constexpr f32 kPadHigh = 259.0f;  // also the floor's low bound
constexpr f32 kBounceTop = 400.0f;
constexpr f32 kZoneHeight = 300.0f;
constexpr f32 kFloor = 280.0f;
constexpr f64 kFall = -0.05;
constexpr f32 kCatch = 5.0f;
constexpr f32 kFar = 1000.0f;
constexpr f32 kSpread = 10.0f;
constexpr f32 kBase = 1.0f;
constexpr f32 kAim = 2.0f;  // also the carry's spread
constexpr f64 kGlide = 0.3;
constexpr f32 kRise = 10.0f;
constexpr f64 kMid = 0.5;
constexpr f32 kCarryLift = 6.0f;

u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

class GroupStepsFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    PlantImage();
    Env g = env();
    self = Allocate(GroupController::kSize);
    const GroupController c = C();
    c.table() = table;
    c.child_owner() = child_owner;
    c.level_manager() = level_objects;
    c.frame_scale() = 1.0f;
    c.anchor_id() = kAnchorChild;
    for (u32 k = 0; k < 13; ++k) c.mains()[k] = Add(0x2000218 + 2 * k);
    c.level_ids()[0] = kRunnerLevelId;
    c.level_ids()[1] = 0x710000C;
    c.level_ids()[3] = kSpawnId;
    c.carried_a() = Add(0x200028A);
    c.carried_b() = Add(0x2000308);
    for (u32 i = 0; i < 8; ++i) {
      GroupSlotOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000378 + 2 * i);
      GroupPadOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20003A4 + 2 * i);
      GroupPadOf(g, Guest<GroupController>{self}, i).parameter() = static_cast<s32>(30 + i);
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_b() = Add(0x20001E4 + 4 * i);
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_c() = Add(0x2000332 + 2 * i);
      GroupLiftOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20001E6 + 4 * i);
    }
    for (u32 i = 0; i < 21; ++i) {
      GroupBouncerOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000236 + 2 * i);
      GroupRunnerOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000260 + 2 * i);
      GroupPieceBOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20002B4 + 2 * i);
      GroupPieceBOf(g, Guest<GroupController>{self}, i).second() = Add(0x20002DE + 2 * i);
    }
    for (u32 i = 0; i < 21; ++i) env().Store<u32>(0x334440 + 36 * i, 0x5000 + i);
    runner_node = AddLevelObject(kRunnerLevelId);
    spawn_node = AddLevelObject(kSpawnId);
    // The focus record far from everything, not busy.
    Box(5000.0f, 0.0f, 5000.0f);
    InstallFakes();
  }

  void PlantImage() {
    PlantF64At(kCameraShakeAtCentre.address, kStep);
    PlantF32At(Guest<f32>{k2DColourOffsetStore}.address, kTop);
    PlantF32At(kGroupLiftBottom.address, kBottom);
    PlantF32At(kTrackFreePullCap.address, kLamp);
    PlantF32At(kPatchWeight10.address, kTurn);
    PlantF32At(kGroupGrowDivisor.address, 2.0f);
    PlantF64At(kTargetWindowHalfWidth.address, 0.25);
    PlantF32At(kFloatOne.address, kFull);
    PlantF32At(kFloatHalf.address, 0.5f);
    PlantF32At(kGroupPadLift.address, kPadLift);
    PlantF64At(kGroupPadStep.address, kPadStep);
    PlantF32At(kGroupPadLow.address, kPadLow);
    PlantF32At(kGroupPadHigh.address, kPadHigh);
    PlantF32At(kGroupCatch.address, kCatch);
    PlantF32At(kPatchWeight90.address, kFar);
    PlantF32At(kGroupBounceTop.address, kBounceTop);
    PlantF64At(kGroupFall.address, kFall);
    PlantF32At(kGroupZoneHeight.address, kZoneHeight);
    PlantF32At(kGroupFloor.address, kFloor);
    PlantF32At(kCameraOffsetDivisor.address, kSpread);
    PlantF32At(kPatchFactorSix.address, kBase);
    PlantF32At(kPatchWeight5.address, kAim);
    PlantF32At(kGroupRunnerSpeed.address, 1.0f);
    PlantF32At(kGroupSpot.address, 5.0f);
    PlantF32At(kCameraThreeQuarterTurnDegrees.address, 300.0f);
    PlantF32At(kCameraRadiansPerHalfTurn.address, 0.5f);
    PlantF32At(kGroupBandTop.address, 262.0f);
    PlantF32At(kGroupBandLow.address, 260.0f);
    PlantF64At(kGroupGlide.address, kGlide);
    PlantF32At(kFloatZero.address, 0.0f);
    PlantF32At(kGroupFlyB.address, 2.0f);
    PlantF32At(kGroupLandB.address, 1.0f);
    PlantF32At(kGroupFlyC.address, 2.0f);
    PlantF32At(kPatchWeight4.address, kRise);
    PlantF64At(kCameraShakeAtFraction.address, kMid);
    PlantF32At(kGroupDropA.address, 0.8f);
    PlantF32At(kBodyRingShrink.address, 0.2f);
    PlantF32At(kRingEffectColumnRate.address, 70.0f);
    PlantF32At(kGroupExtentSingle.address, 0.7f);
    PlantF32At(kGroupPlaceC.address, 0.6f);
    PlantF32At(kCameraTurnDivisor.address, kCarryLift);
    PlantF32At(kPatchFactorThree.address, 1.0f);
    PlantF64At(kGroupFacingLimit.address, 0.5);
    // Zone 1 spans x and z from 10 to 20; every other bound is 0, so no other zone holds.
    for (u32 at = 0x2BB450; at <= 0x2BB610; at += 16) PlantF64At(at, 0.0);
    PlantF64At(0x2BB610, 20.0);
    PlantF64At(0x2BB600, 10.0);
    PlantF64At(0x2BB5F0, 20.0);
    PlantF64At(0x2BB5E0, 10.0);
    PlantJumpTableAt(kGroupCycleTable, {0x88701, 0x8882D, 0x88A21, 0x88C50, 0x88CE4});
    PlantJumpTableAt(kGroupPadTable, {0x892CF, 0x8930A, 0x895D1, 0x894F5, 0x89671, 0x89748});
    PlantJumpTableAt(kGroupRunnerTable, {0x8A450, 0x8A477, 0x8A4E1, 0x8A548, 0x8AE2E, 0x8AE50});
    PlantJumpTableAt(kGroupOffsetTable,
                     {0x8A736, 0x8A778, 0x8A7BA, 0x8A7FC, 0x8A83E, 0x8A8BD, 0x8A93C, 0x8A9B8});
    PlantJumpTableAt(kGroupPieceBTable, {0x8B573, 0x8B5C1, 0x8B701, 0x8BBF8, 0x8BC43});
    PlantJumpTableAt(kGroupPieceCTable, {0x8C110, 0x8C150, 0x8C18A, 0x8C52D, 0x8C56A});
  }

  u32 Add(u32 h) {
    known.insert(h);
    AddObject(h);
    Identity(h);
    return h;
  }
  void Identity(u32 h) {
    const u32 m = FrameOf(h) + 16;
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  }
  u32 PositionOf(u32 h) { return FrameOf(h) + 16 + 48; }
  void Place(u32 h, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(PositionOf(h) + 4 * k, p[k]);
  }
  // The focus record's box, both corners at the point: its centre.
  void Box(f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) {
      Actor().box()[k] = p[k];
      Actor().box()[k + 3] = p[k];
    }
  }

  template <Convention Cv, class R, class... A, class F>
  void Logged(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), Cv>>(
        EntryOf(std::string("game::") + name),
        [this, name = std::string(name), body](Env& g, A... args) -> R {
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes() {
    Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
    Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt",
                                       [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint",
                                  [this](Env& g, u32, u32 p) { AppendPoint(g, p); });
    Logged<kThis, u32, u32, u32>(
        "HandleIsFlagSet", [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
    Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [this](Env& g, u32, u32 h, u32 p) {
      AppendPoint(g, p);
      if (known.count(h) == 0 || FrameOf(h) == 0) return;
      for (u32 k = 0; k < 3; ++k) g.Store<u32>(PositionOf(h) + 4 * k, g.Load<u32>(p + 4 * k));
    });
    Logged<kThis, void, u32, u32, u32>("HandleSetScale",
                                       [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32, f32>("HandleRotateAboutUp", [](Env&, u32, u32, f32) {});
    Logged<kThis, void, u32, u32, u32, f32>("HandleRotateModel", [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2",
                                            [](Env&, u32, u32, u32, u32) {});
    Logged<kThis, void, u32, u32>("ObjectAddToWorldWithParts", [](Env&, u32, u32) {});
    Logged<kThis, void, u32, u32>("ObjectRemoveFromWorldWithParts", [](Env&, u32, u32) {});
    Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform",
                                       [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
    Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0xFFFFFFFFu; });
    Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
    Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
    Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
    Logged<kThis, u32, u32, u32, u32>("HandleRefreshInWorld",
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>("HandleGetModel", [](Env&, u32, u32 h) { return h; });
    Logged<kThis, u32, u32, u32, u32>("ModelTreeForAllParts",
                                      [](Env&, u32, u32, u32) { return 1u; });
    Logged<kPlain, u32, u32, u32, u32, u32>(
        "Vec3TransformPoints", [](Env& g, u32 out, u32 in, u32, u32 m) {
          for (u32 k = 0; k < 3; ++k) {
            f32 v = g.Load<f32>(m + 48 + 4 * k);
            for (u32 r = 0; r < 3; ++r)
              v += g.Load<f32>(in + 4 * r) * g.Load<f32>(m + 16 * r + 4 * k);
            g.Store<f32>(out + 4 * k, v);
          }
          return out;
        });
    Logged<kThis, u32, u32, u32>("HandleGetMember182", [this](Env&, u32, u32 h) {
      const auto found = records.find(h);
      return found == records.end() ? 0u : found->second;
    });
    Logged<kPlain, u32, u32>("GetWord10", [](Env& g, u32 r) { return g.Load<u32>(r + 40); });
    Logged<kThis, u32, u32, u32>("HandleGetWorldMatrix", [this](Env&, u32, u32 h) {
      return known.count(h) == 0 ? 0u : FrameOf(h) + 16;
    });
  }

  // A model record for the object with `nodes` part matrices, part n at (n, 2n, 3n) unless
  // set.
  u32 Model(u32 h, u32 nodes) {
    const u32 record = Allocate(64);
    const u32 parts = Allocate(64 * nodes);
    env().Store<u32>(record + 4, nodes);
    env().Store<u32>(record + 40, parts);
    for (u32 n = 0; n < nodes; ++n) SetPart(parts, n, f32(n), f32(2 * n), f32(3 * n));
    records[h] = record;
    return parts;
  }
  void SetPart(u32 parts, u32 n, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(parts + 64 * n + 48 + 4 * k, p[k]);
  }
  // The anchor child with `points` zone entries, entry k's point at (k, 0, 0) + 0 and the
  // anchor's matrix a shift by (1000, 0, 0).
  void Anchor(u32 points) {
    const u32 child = AddChild(kAnchorChild, 0, points);
    Env g = env();
    const u32 first = g.Load<u32>(
        g[Guest<testing::ScenePointList>{g[Guest<testing::SceneChild>{child}].points()}].first());
    for (u32 k = 0; k < points; ++k) g.Store<f32>(first + 172 * k + 64, static_cast<f32>(k));
    const u32 m = child + 80;
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g.Store<f32>(m + 48, 1000.0f);
    C().anchor() = first;
    C().anchor_matrix() = m;
  }

  GroupController C() { return env()[Guest<GroupController>{self}]; }
  void Method(const char* name) { CallThiscall<void>(EntryOf(name), self); }
  void Launch(u32 selector) {
    CallThiscall<void>(EntryOf("game::GroupControllerLaunch"), self, selector);
  }
  static u32 EntryOf(std::string_view name) {
    for (const Symbol& symbol : Symbols()) {
      if (symbol.name == name) return symbol.address;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  std::vector<u32> HandlesOf(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[1]);
    return out;
  }
  f32 F(u32 word) const { return std::bit_cast<f32>(word); }
  bool InWorld(u32 h) { return ObjectOf(h).in_world() != 0; }
  u32 Hits() const { return Count("ApplyObjectAction"); }

  u32 self = 0;
  u32 runner_node = 0;
  u32 spawn_node = 0;
  std::set<u32> ended;
  std::set<u32> known;
  std::map<u32, u32> records;
  std::vector<std::shared_ptr<void>> fakes;
};

using GroupSlots = GroupStepsFixture;
using GroupPads = GroupStepsFixture;
using GroupBouncers = GroupStepsFixture;
using GroupRunners = GroupStepsFixture;
using GroupPieces = GroupStepsFixture;
using GroupLaunch = GroupStepsFixture;

class GroupLiftPrecision : public GroupStepsFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupLiftPrecision, GroupControllerStepLiftsKeepsMovingAtTheLimitsAndRoundsTheLamp) {
  Env g = env();
  ctx.fpu_control = GetParam();
  struct Case {
    u32 state;
    f32 y;
    u32 state_after;
    f32 y_after;
  };
  const Case cases[] = {
      {1, static_cast<f32>(f64{kTop} - kStep), 1, kTop},
      {1, 253.0f, 3, 255.0f},
      {2, static_cast<f32>(f64{kBottom} + kStep), 2, kBottom},
      {2, 242.0f, 0, 240.0f},
      {4, 250.0f, 0, 240.0f},
      {0, 250.0f, 0, 250.0f},
      {3, 250.0f, 3, 250.0f},
  };
  for (u32 i = 0; i < 7; ++i) {
    GroupLiftOf(g, Guest<GroupController>{self}, i).state() = cases[i].state;
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = cases[i].y;
  }
  GroupLiftOf(g, Guest<GroupController>{self}, 7).state() = 5;
  GroupPadOf(g, Guest<GroupController>{self}, 1).word() = 0;
  GroupPadOf(g, Guest<GroupController>{self}, 3).word() = 1;
  Method("game::GroupControllerStepLifts");
  for (u32 i = 0; i < 7; ++i) {
    const GroupLift lift = GroupLiftOf(g, Guest<GroupController>{self}, i);
    const Case& k = cases[i];
    EXPECT_EQ(lift.state(), k.state_after) << i;
    if (k.state == 1 || k.state == 2) {
      // The lamp object stands above, and y is rounded on the way there and back.
      const f32 lamp = static_cast<f32>(f64{k.y_after} + f64{kLamp});
      EXPECT_EQ(g.Load<f32>(
                    PositionOf(GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_c()) + 4),
                lamp)
          << i;
      EXPECT_EQ(f32{lift.position()[1]}, static_cast<f32>(f64{lamp} - f64{kLamp})) << i;
      EXPECT_EQ(g.Load<f32>(PositionOf(lift.handle()) + 4), k.y_after) << i;
    } else {
      EXPECT_EQ(f32{lift.position()[1]}, k.y_after) << i;
    }
  }
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 1).word(), 1u);
  EXPECT_TRUE(InWorld(GroupPadOf(g, Guest<GroupController>{self}, 1).handle()));
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 3).word(), 0u);
  EXPECT_FALSE(InWorld(GroupPadOf(g, Guest<GroupController>{self}, 3).handle()));
  // State 4 places the lift and spinner B only; 0, 3 and 5 nothing.
  EXPECT_EQ(Count("HandleSetModelPosition"), 4u * 3 + 2);
}

// Single precision, then the 53-bit setting.
INSTANTIATE_TEST_SUITE_P(Precision, GroupLiftPrecision, ::testing::Values(kSingle, kDouble));

TEST_F(GroupSlots, GroupControllerStepSpinnersTurnsByTheFlagWordAndLightsWhileFacing) {
  Env g = env();
  // Main 7 straight ahead of spinner 0's B (at row +z), behind spinner 2's.
  Place(C().mains()[7], 0.0f, 0.0f, 10.0f);
  Place(GroupSpinnerOf(g, Guest<GroupController>{self}, 2).object_b(), 0.0f, 0.0f, 20.0f);
  GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags() = 0x101;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 1).flags() = 0x100;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 2).flags() = 0x11;
  ScriptRandom({13});
  Method("game::GroupControllerStepSpinners");
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0].words[1], u32{GroupSpinnerOf(g, Guest<GroupController>{self}, 0).object_b()});
  EXPECT_EQ(F(turns[0].words[2]), 0.9f);
  EXPECT_EQ(turns[1].words[1], u32{GroupSpinnerOf(g, Guest<GroupController>{self}, 1).object_b()});
  EXPECT_EQ(F(turns[1].words[2]), static_cast<f32>(13.0 / (f64{kTurn} + 1.0)));
  EXPECT_EQ(F(turns[2].words[2]), 0.9f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0x111u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 2).flags(), 0x1u);
  const std::vector<SceneCall> bits = CallsOf("HandleSetChannelBit2");
  ASSERT_EQ(bits.size(), 2u);
  EXPECT_EQ(
      bits[0],
      (SceneCall{"HandleSetChannelBit2",
                 {table, GroupSpinnerOf(g, Guest<GroupController>{self}, 0).object_c(), 1, 1}}));
  EXPECT_EQ(
      bits[1],
      (SceneCall{"HandleSetChannelBit2",
                 {table, GroupSpinnerOf(g, Guest<GroupController>{self}, 2).object_c(), 1, 0}}));
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001C, 0}}}));
}

TEST_F(GroupSlots, GroupControllerStepCycleGathersFourLitSpinnersBelowCount2AndEightAt2) {
  Env g = env();
  struct Case {
    s32 level;
    u32 lit;
    u32 cycle_after;
    u32 cue;
  };
  for (const Case k : {Case{0, 4, 1, 0x200001E}, Case{1, 4, 1, 0x200001E}, Case{2, 4, 0, 0},
                       Case{2, 8, 1, 0x2000016}, Case{0, 5, 0, 0}}) {
    ClearLog();
    C().cycle() = 0;
    C().escalation() = k.level;
    for (u32 i = 0; i < 8; ++i) {
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = i < k.lit ? 0x10 : 0;
      GroupLiftOf(g, Guest<GroupController>{self}, i).state() = i % 2 == 0 ? 3 : 0;
    }
    // A lit spinner with a level object does not count.
    GroupSpinnerOf(g, Guest<GroupController>{self}, 7).node() = k.lit == 5 ? 1 : 0;
    if (k.lit == 5) GroupSpinnerOf(g, Guest<GroupController>{self}, 7).flags() = 0x10;
    Method("game::GroupControllerStepCycle");
    EXPECT_EQ(C().cycle(), k.cycle_after) << k.level << " " << k.lit;
    if (k.cycle_after == 1) {
      EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {k.cue, 0}}}));
      EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 4u);
      EXPECT_TRUE(InWorld(GroupSlotOf(g, Guest<GroupController>{self}, 0).handle()));
    } else {
      EXPECT_EQ(Count("PlaySoundCue"), 0u);
    }
  }
}

TEST_F(GroupSlots, GroupControllerStepCycleGrowsAndHandsBackTheCarriedObject) {
  Env g = env();
  C().cycle() = 1;
  C().state() = 5;
  C().carried() = 1;
  SetTime(7000);
  GroupLiftOf(g, Guest<GroupController>{self}, 2).state() = 3;
  GroupSlotOf(g, Guest<GroupController>{self}, 2).scale_base() = 6.0f;
  GroupSlotOf(g, Guest<GroupController>{self}, 2).growth() = 0.5f;
  Method("game::GroupControllerStepCycle");
  // s = base x growth / divisor, then the growth steps.
  const std::vector<SceneCall> scales = CallsOf("HandleSetScale");
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0].words,
            (std::vector<u32>{table, GroupSlotOf(g, Guest<GroupController>{self}, 2).handle(),
                              scales[0].words[2], Bits(1.0f), Bits(1.0f), Bits(1.5f)}));
  EXPECT_EQ(f32{GroupSlotOf(g, Guest<GroupController>{self}, 2).growth()}, 0.75f);
  EXPECT_EQ(C().cycle(), 1u);
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 1u) << "1.0 is not past full";
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 2u);
  EXPECT_EQ(C().state(), 8u);
  EXPECT_EQ(C().stage_time(), 7000u);
  EXPECT_EQ(C().carried(), 0);
  EXPECT_EQ(Count("ComponentRefDetach"), 30u);
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 1u);
  EXPECT_FALSE(InWorld(C().carried_a()));
}

TEST_F(GroupSlots, GroupControllerStepCycleHoldsMoreThanItsLimitThenEscalates) {
  Env g = env();
  struct Case {
    s32 level;
    u32 elapsed;
    s32 level_after;
    u32 state_after;
  };
  for (const Case k :
       {Case{2, 8000, 2, 9}, Case{2, 8001, 3, 15}, Case{0, 5500, 0, 9}, Case{1, 5501, 2, 12}}) {
    ClearLog();
    C().cycle() = 2;
    C().state() = 9;
    C().escalation() = k.level;
    SetTime(100000);
    C().stage_time() = 100000 - k.elapsed;
    GroupPadOf(g, Guest<GroupController>{self}, 4).word() = 4;
    Method("game::GroupControllerStepCycle");
    EXPECT_EQ(C().escalation(), k.level_after) << k.elapsed;
    EXPECT_EQ(C().state(), k.state_after) << k.elapsed;
    if (k.level_after != k.level) {
      EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags(), 0x100u);
      EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 8u);
      EXPECT_EQ(Count("SimBodyRestartThunk"), 2u);
      EXPECT_EQ(f32{GroupSlotOf(g, Guest<GroupController>{self}, 0).growth()}, 0.1f);
    } else {
      EXPECT_EQ(Count("HandleSetScale"), 0u);
    }
  }
  // In state 11 the slots whose pads are up descend and the decision follows.
  C().state() = 11;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags() = 1;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, 4).state(), 2u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags(), 0u);
  EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, 3).state(), 0u);
  EXPECT_EQ(C().cycle(), 3u);
}

TEST_F(GroupSlots, GroupControllerStepCycleDecidesByCountAndDealsThePatterns) {
  Env g = env();
  C().cycle() = 3;
  C().escalation() = 3;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().stage(), 5u);
  EXPECT_EQ(C().escalation(), 4);
  EXPECT_EQ(Count("StopSoundHandle"), 21u);
  EXPECT_EQ(g.Load<u32>(0x334440 + 36 * 20), 0xFFFFFFFFu);
  ClearLog();
  Method("game::GroupControllerStepCycle");
  EXPECT_TRUE(log.empty()) << "count 4 does nothing";
  EXPECT_EQ(C().cycle(), 3u);
  C().escalation() = 1;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 4u);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {34}}}));

  const std::vector<std::vector<u32>> patterns = {
      {1, 2, 1, 2, 1, 2, 1, 2}, {2, 1, 2, 1, 2, 1, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
  for (s32 level = 0; level < 4; ++level) {
    ClearLog();
    C().cycle() = 4;
    C().escalation() = level;
    for (u32 i = 0; i < 8; ++i) {
      GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = 0x11;
    }
    GroupSpinnerOf(g, Guest<GroupController>{self}, 5).node() = spawn_node;
    Method("game::GroupControllerStepCycle");
    for (u32 i = 0; i < 8; ++i) {
      const u32 expected = level < 3 ? patterns[level][i] : 3;
      EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, i).state(), expected)
          << level << " " << i;
      EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags(), 0u);
    }
    EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 5).node(), 0u);
    EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
              (std::vector<SceneCall>{{"SimBodyRestartThunk", {spawn_node}}}));
    EXPECT_EQ(Count("HandleSetChannelBit2"), 8u);
    EXPECT_EQ(C().cycle(), 0u);
  }
}

TEST_F(GroupPads, GroupControllerStepPadsPressesOnlyStrictlyNearAMatchingPadWithItsLiftUp) {
  Env g = env();
  for (u32 i = 0; i < 4; ++i) {
    GroupPadOf(g, Guest<GroupController>{self}, i).word() = 1;
    GroupPadOf(g, Guest<GroupController>{self}, i).parameter() = 77;
    GroupPadOf(g, Guest<GroupController>{self}, i).position()[0] = 100.0f;
    GroupPadOf(g, Guest<GroupController>{self}, i).position()[2] = 100.0f;
    GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = 255.0f;
  }
  Actor().spot() = 77;
  // q = dx^2: 4 (the nearness itself) does not press, 2.25 does.
  Box(102.0f, 0.0f, 100.0f);
  GroupLiftOf(g, Guest<GroupController>{self}, 1).state() = 1;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 1u);
  EXPECT_EQ(Count("LevelObjectCloneById"), 0u);
  Box(101.5f, 0.0f, 100.0f);
  GroupPadOf(g, Guest<GroupController>{self}, 2).parameter() = 78;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 3u);
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 1).word(), 1u) << "its lift is not up";
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 2).word(), 1u) << "its id differs";
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 3).word(), 3u);
  const u32 node = GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node();
  EXPECT_NE(node, 0u);
  const std::vector<SceneCall> placed = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].words[1], node);
  EXPECT_EQ(F(placed[0].words[4]), 255.0f + kPadLift);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words, (std::vector<u32>{node, 1}));
}

TEST_F(GroupPads, GroupControllerStepPadsRunsPressHoldReleaseAndPressesAFreshObject) {
  Env g = env();
  const GroupPad pad = GroupPadOf(g, Guest<GroupController>{self}, 0);
  pad.word() = 1;
  pad.parameter() = 77;
  pad.position()[1] = 260.0f;
  GroupLiftOf(g, Guest<GroupController>{self}, 0).state() = 3;
  Actor().spot() = 77;
  Box(0.0f, 0.0f, 0.0f);
  Method("game::GroupControllerStepPads");
  const u32 first = GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node();
  ASSERT_NE(first, 0u);
  for (u32 frame = 0; frame < 6 && pad.word() == 3; ++frame)
    Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 4u);
  EXPECT_EQ(f32{pad.position()[1]}, 257.0f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 1u);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {35}}}));
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 4u) << "held while the id matches";
  Actor().spot() = 78;
  ClearLog();
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 2u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), 0u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {first}}}));
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001A, 0}}}));
  for (u32 frame = 0; frame < 6 && pad.word() == 2; ++frame)
    Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 1u);
  EXPECT_EQ(f32{pad.position()[1]}, 260.0f);
  Actor().spot() = 77;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 3u);
  EXPECT_NE(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), first);
  EXPECT_EQ(Count("LevelObjectCloneById"), 1u);
}

TEST_F(GroupPads, GroupControllerStepPadsWithoutASpawnedObjectAndHiddenOnlyWhileDown) {
  Env g = env();
  // An id the level lacks: the press goes on without placing anything.
  C().level_ids()[3] = 0x7100099;
  GroupPadOf(g, Guest<GroupController>{self}, 0).word() = 1;
  GroupPadOf(g, Guest<GroupController>{self}, 0).parameter() = 77;
  GroupLiftOf(g, Guest<GroupController>{self}, 0).state() = 3;
  Actor().spot() = 77;
  Box(0.0f, 0.0f, 0.0f);
  GroupPadOf(g, Guest<GroupController>{self}, 1).word() = 0;
  GroupLiftOf(g, Guest<GroupController>{self}, 1).state() = 0;
  GroupPadOf(g, Guest<GroupController>{self}, 2).word() = 0;
  GroupLiftOf(g, Guest<GroupController>{self}, 2).state() = 2;
  GroupPadOf(g, Guest<GroupController>{self}, 3).word() = 6;
  for (u32 i = 4; i < 8; ++i) GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 3u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), 0u);
  EXPECT_EQ(Count("LevelObjectSetTransform"), 0u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
  EXPECT_EQ(Count("HandleSetChannelBit2"), 1u);
  EXPECT_EQ(HandlesOf("HandleSetInWorld"),
            (std::vector<u32>{GroupPadOf(g, Guest<GroupController>{self}, 1).handle()}));
}

TEST_F(GroupPads, GroupControllerStepPadsScrambledTurnsAtRandomAndHolds) {
  Env g = env();
  GroupPadOf(g, Guest<GroupController>{self}, 0).word() = 5;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags() = 0x11;
  ScriptRandom({25, 3});
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(F(CallsOf("HandleRotateAboutUp")[0].words[2]), -105.0f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0u);
  EXPECT_EQ(f32{GroupPadOf(g, Guest<GroupController>{self}, 0).position()[1]}, 260.0f);
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 4u);
}

TEST_F(GroupBouncers, GroupControllerPointInZonesIsStrictOnEveryEdge) {
  const u32 p = Allocate(12);
  struct Case {
    f32 x, z;
    u32 in;
  };
  for (const Case k :
       {Case{15.0f, 15.0f, 1}, Case{20.0f, 15.0f, 0}, Case{10.0f, 15.0f, 0}, Case{15.0f, 20.0f, 0},
        Case{15.0f, 10.0f, 0}, Case{0.0f, 0.0f, 0}, Case{std::nanf(""), 15.0f, 0}}) {
    env().Store<f32>(p, k.x);
    env().Store<f32>(p + 4, 1.0e9f);
    env().Store<f32>(p + 8, k.z);
    EXPECT_EQ(CallThiscall(EntryOf("game::GroupControllerPointInZones"), self, p), k.in)
        << k.x << " " << k.z;
  }
}

class GroupBouncerPrecision : public GroupStepsFixture,
                              public ::testing::WithParamInterface<u16> {};

TEST_P(GroupBouncerPrecision, GroupControllerStepBouncersDragsBouncesAndRolls) {
  Env g = env();
  ctx.fpu_control = GetParam();
  Box(100.0f, 200.0f, 100.0f);
  const GroupBouncer b = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  b.state() = 2;
  const f32 start[3] = {100.0f, 270.0f, 100.0f};
  const f32 velocity[3] = {1.0f, -2.0f, 0.5f};
  for (u32 k = 0; k < 3; ++k) {
    b.position()[k] = start[k];
    b.velocity()[k] = velocity[k];
  }
  b.acceleration() = -0.01f;
  b.turn() = 3;
  Method("game::GroupControllerStepBouncers");
  const auto rounded = [&](f64 v) {
    return GetParam() == kSingle ? static_cast<f64>(static_cast<f32>(v)) : v;
  };
  f32 v[3];
  for (u32 k = 0; k < 3; ++k) v[k] = static_cast<f32>(rounded(f64{velocity[k]} * 0.9983));
  v[1] = static_cast<f32>(rounded(f64{v[1]} + f64{-0.01f}));
  f32 p[3];
  for (u32 k = 0; k < 3; ++k) p[k] = static_cast<f32>(f64{start[k]} + f64{v[k]});
  // Below the floor: reflected, moved again, the fall reset and the bounce heard.
  v[1] = -v[1];
  for (u32 k = 0; k < 3; ++k) p[k] = static_cast<f32>(f64{p[k]} + f64{v[k]});
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(f32{b.velocity()[k]}, v[k]) << k;
    EXPECT_EQ(f32{b.position()[k]}, p[k]) << k;
  }
  EXPECT_EQ(f32{b.acceleration()}, -0.014f);
  const std::vector<SceneCall> sounds = CallsOf("PostSoundPosition");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].words[0], 0x2000017u);
  EXPECT_EQ(sounds[0].words[2], 60u);
  const std::vector<SceneCall> rolls = CallsOf("HandleRotateModel");
  ASSERT_EQ(rolls.size(), 1u);
  const f64 length = std::sqrt(f64{v[0]} * v[0] + f64{v[1]} * v[1] + f64{v[2]} * v[2]);
  EXPECT_NEAR(F(rolls[0].words[3]), length * 3.0, 1e-4);
  // Below the fall limit no bounce.
  ClearLog();
  b.acceleration() = -0.06f;
  b.position()[1] = 270.0f;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  EXPECT_EQ(f32{b.acceleration()}, -0.06f);
}

INSTANTIATE_TEST_SUITE_P(Precision, GroupBouncerPrecision, ::testing::Values(kSingle, kDouble));

TEST_F(GroupBouncers, GroupControllerStepBouncersOverAZoneFallsWithoutABounce) {
  Env g = env();
  const GroupBouncer b = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  b.state() = 2;
  b.position()[0] = 15.0f;
  b.position()[1] = 270.0f;
  b.position()[2] = 15.0f;
  b.acceleration() = -0.01f;
  b.turn() = 0;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(f32{b.acceleration()}, -0.02f);
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  // Turn factor 0: the roll's angle is 0.
  EXPECT_EQ(F(CallsOf("HandleRotateModel")[0].words[3]), 0.0f);
}

TEST_F(GroupBouncers, GroupControllerStepBouncersHidesAFarOneYetMovesItOnceAndHitsANearOne) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  const GroupBouncer far = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  far.state() = 2;
  far.position()[0] = 2000.0f;
  far.position()[1] = 500.0f;
  far.velocity()[0] = 1.0f;
  const GroupBouncer near = GroupBouncerOf(g, Guest<GroupController>{self}, 1);
  near.state() = 2;
  near.position()[1] = 500.0f;
  near.position()[1] = 1.0f;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(far.state(), 0u);
  EXPECT_FALSE(InWorld(far.handle()));
  EXPECT_EQ(f32{far.position()[0]}, static_cast<f32>(2000.0 + static_cast<f32>(0.9983)));
  EXPECT_EQ(HandlesOf("HandleRotateModel"), (std::vector<u32>{far.handle(), near.handle()}));
  EXPECT_EQ(g.Load<f32>(PositionOf(far.handle())), f32{far.position()[0]});
  EXPECT_EQ(Hits(), 1u);
  // A busy focus record is not hit.
  Actor().index() = 25;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(Hits(), 1u);
}

TEST_F(GroupBouncers, GroupControllerStepBouncersInCycle2TakesReadyAndMovingOnesOut) {
  Env g = env();
  C().cycle() = 2;
  for (u32 i = 0; i < 21; ++i) GroupBouncerOf(g, Guest<GroupController>{self}, i).state() = i % 3;
  Method("game::GroupControllerStepBouncers");
  for (u32 i = 0; i < 21; ++i) {
    EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, i).state(), 0u);
    EXPECT_EQ(InWorld(GroupBouncerOf(g, Guest<GroupController>{self}, i).handle()), i % 3 == 0)
        << i;
  }
  EXPECT_EQ(Count("HandleSetInWorld"), 14u);
  EXPECT_EQ(Count("HandleRotateModel"), 0u);
}

TEST_F(GroupRunners, GroupControllerStepRunnersConvergeOrSpreadByIndex) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  SetTime(1000);
  for (u32 i = 0; i < 21; ++i) {
    const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, i);
    r.state() = 3;
    r.launched() = 1000;
    r.divisor() = 40;
    r.position()[0] = 0.0f;
    r.position()[1] = 300.0f;
    r.position()[2] = 100.0f;
  }
  Method("game::GroupControllerStepRunners");
  // T = centre (+ the offset) with the aim's rise; one unit's step toward it.
  const f64 dist = std::sqrt(300.0 * 300.0 + 100.0 * 100.0);
  const f64 off = static_cast<f32>(static_cast<f32>(kSpread * dist) / 40.0 + kBase);
  const f64 signs[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
  for (u32 i = 0; i < 21; ++i) {
    const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, i);
    f64 t[3] = {0.0, kAim, 0.0};
    if (i >= 1 && i <= 8) {
      t[0] += signs[i - 1][0] * off;
      t[2] += signs[i - 1][1] * off;
    }
    const f64 d[3] = {t[0] - 0.0, t[1] - 300.0, t[2] - 100.0};
    const f64 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(f32{r.step()[0]}, d[0] / len, 1e-5) << i;
    EXPECT_NEAR(f32{r.step()[2]}, d[2] / len, 1e-5) << i;
    // Faced along the step.
    const u32 m = FrameOf(r.handle()) + 16;
    EXPECT_NEAR(g.Load<f32>(m + 32), d[0] / len, 1e-5) << i;
  }
  EXPECT_EQ(Count("UpdateSoundSource"), 21u);
}

TEST_F(GroupRunners, GroupControllerStepRunnersLowFarOnesWaitAndTimeOutAfter80000) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  SetTime(200000);
  const GroupRunner low = GroupRunnerOf(g, Guest<GroupController>{self}, 0);
  low.state() = 3;
  low.launched() = 200000;
  low.divisor() = 30;
  low.position()[1] = 100.0f;  // below the floor, 100 from the centre
  const GroupRunner edge = GroupRunnerOf(g, Guest<GroupController>{self}, 1);
  edge.state() = 3;
  edge.launched() = 200000 - 80000;
  edge.position()[1] = 300.0f;
  const GroupRunner old = GroupRunnerOf(g, Guest<GroupController>{self}, 2);
  old.state() = 3;
  old.launched() = 200000 - 80001;
  old.position()[1] = 300.0f;
  Method("game::GroupControllerStepRunners");
  EXPECT_EQ(f32{low.position()[1]}, 100.0f);
  EXPECT_EQ(CallsOf("UpdateSoundSource")[0].words[0], 0x334440u);
  EXPECT_EQ(edge.state(), 3u);
  EXPECT_EQ(edge.divisor(), 10);
  EXPECT_EQ(old.state(), 0u);
  EXPECT_FALSE(InWorld(old.handle()));
  EXPECT_LT(f32{old.position()[1]}, 300.0f) << "moved once more";
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), (std::vector<u32>{edge.handle(), old.handle()}));
}

TEST_F(GroupRunners, GroupControllerStepRunnersLaunchesAndFreezesInCycle2) {
  Env g = env();
  SetTime(5000);
  GroupRunnerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupRunnerOf(g, Guest<GroupController>{self}, 1).state() = 3;
  GroupRunnerOf(g, Guest<GroupController>{self}, 1).position()[1] = 300.0f;
  GroupRunnerOf(g, Guest<GroupController>{self}, 2).state() = 1;
  GroupRunnerOf(g, Guest<GroupController>{self}, 3).state() = 4;
  C().cycle() = 2;
  ScriptRandom({47});
  Method("game::GroupControllerStepRunners");
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).state(), 3u);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).divisor(), 47 % 20 + 30);
  EXPECT_EQ(f32{GroupRunnerOf(g, Guest<GroupController>{self}, 0).drop()}, -0.1f);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).launched(), 5000u);
  EXPECT_EQ(f32{GroupRunnerOf(g, Guest<GroupController>{self}, 1).position()[1]}, 300.0f);
  EXPECT_EQ(Count("UpdateSoundSource"), 0u);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  // Idle, held and silenced runners stop their sounds: 0 and 4..20 and the held one.
  EXPECT_EQ(Count("StopSoundHandle"), 19u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABScalesAStartingBPieceByTheRoll) {
  Env g = env();
  for (u32 j = 0; j < 3; ++j) GroupPieceBOf(g, Guest<GroupController>{self}, j).state() = 2;
  ScriptRandom({1, 2, 3});
  Method("game::GroupControllerStepPiecesAB");
  const std::vector<SceneCall> scales = CallsOf("HandleSetScale");
  ASSERT_EQ(scales.size(), 3u);
  const f32 expected[3] = {1.0f, 1.2f, 0.8f};
  for (u32 j = 0; j < 3; ++j) {
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(F(scales[j].words[3 + k]), expected[j]) << j;
    EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, j).state(), 3u);
    EXPECT_TRUE(InWorld(GroupPieceBOf(g, Guest<GroupController>{self}, j).handle()));
  }
  EXPECT_EQ(Count("ComponentRefCreateAt"), 3u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABFliesLandsAndEndsOnTheClipEvent) {
  Env g = env();
  SetTime(3000);
  const GroupPieceB p = GroupPieceBOf(g, Guest<GroupController>{self}, 0);
  p.state() = 3;
  p.position()[1] = 2.5f;
  p.target()[1] = -10.0f;
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(f32{p.position()[1]}, 0.5f);
  EXPECT_EQ(p.state(), 4u);
  EXPECT_EQ(p.landed(), 3000u);
  EXPECT_TRUE(InWorld(p.second()));
  EXPECT_FALSE(InWorld(p.handle()));
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[2], 80u);
  // Faced down the step: at row (0, -1, 0).
  EXPECT_EQ(g.Load<f32>(FrameOf(p.handle()) + 16 + 36), -1.0f);
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 1u);
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 4u);
  ended.insert(p.second());
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 5u);
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 0u);
  EXPECT_FALSE(InWorld(p.second()));
  // Cycle 2 ends a landed one too and drops a moving one at once.
  GroupPieceBOf(g, Guest<GroupController>{self}, 1).state() = 4;
  GroupPieceBOf(g, Guest<GroupController>{self}, 2).state() = 3;
  GroupPieceBOf(g, Guest<GroupController>{self}, 3).state() = 1;
  C().cycle() = 2;
  ClearLog();
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 1).state(), 5u);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 3).state(), 0u);
  EXPECT_EQ(Count("ComponentRefDetach"), 1u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABWithoutTheFlyingObjectStillFlies) {
  Env g = env();
  const GroupPieceB p = GroupPieceBOf(g, Guest<GroupController>{self}, 0);
  p.handle() = 0x2000999;  // no object
  p.state() = 3;
  p.position()[1] = 50.0f;
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(f32{p.position()[1]}, 48.0f);
  EXPECT_EQ(p.state(), 3u);
}

class GroupGlidePrecision : public GroupStepsFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupGlidePrecision, GroupControllerStepPiecesABGlidesAOnlyInState5WithOneCarried) {
  Env g = env();
  ctx.fpu_control = GetParam();
  const GroupPieceA a = GroupPieceAOf(g, Guest<GroupController>{self}, 4);
  a.current()[0] = 1.0f;
  a.target()[0] = 11.0f;
  C().state() = 5;
  C().carried() = 2;
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(f32{a.current()[0]}, 1.0f);
  C().carried() = 1;
  Method("game::GroupControllerStepPiecesAB");
  const f32 step = static_cast<f32>(10.0 * kGlide);
  EXPECT_EQ(f32{a.step()[0]}, step);
  EXPECT_EQ(f32{a.current()[0]}, static_cast<f32>(1.0 + f64{step}));
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 30u);
  for (u32 frame = 0; frame < 40; ++frame) Method("game::GroupControllerStepPiecesAB");
  EXPECT_LE(f32{a.current()[0]}, 11.0f) << "no overshoot";
  EXPECT_GT(f32{a.current()[0]}, 10.99f);
}

INSTANTIATE_TEST_SUITE_P(Precision, GroupGlidePrecision, ::testing::Values(kSingle, kDouble));

TEST_F(GroupPieces, GroupControllerStepPiecesCCuesEveryFifthAndLandsNearTargets) {
  Env g = env();
  SetTime(1000);
  for (u32 j = 0; j < 42; ++j) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 2;
  Method("game::GroupControllerStepPiecesC");
  std::vector<SceneCall> cues;
  for (u32 j = 0; j <= 40; j += 5) cues.push_back({"PlaySoundCue", {0x2000020, 0}});
  EXPECT_EQ(CallsOf("PlaySoundCue"), cues);
  const GroupPieceC q = GroupPieceCOf(g, Guest<GroupController>{self}, 0);
  q.position()[0] = 5.0f;
  q.target()[0] = 5.5f;
  q.target()[1] = 2.0f;
  q.position()[1] = 2.0f;
  const GroupPieceC far = GroupPieceCOf(g, Guest<GroupController>{self}, 1);
  far.target()[0] = 10.0f;
  ClearLog();
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 4u);
  EXPECT_EQ(q.arrived(), 1000u);
  EXPECT_EQ(f32{q.position()[0]}, 5.5f);
  EXPECT_EQ(f32{q.position()[1]}, 2.0f + kFull);
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[0], 0x2000021u);
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[2], 90u);
  EXPECT_EQ(far.state(), 3u);
  EXPECT_EQ(f32{far.position()[0]}, 2.0f);
  SetTime(11000);
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 4u) << "10000 ms is not past";
  SetTime(11001);
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 5u);
  ClearLog();
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 0u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesCHitsTheFocusNearAMovingPiece) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  GroupPieceCOf(g, Guest<GroupController>{self}, 3).state() = 4;
  GroupPieceCOf(g, Guest<GroupController>{self}, 4).state() = 1;
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(Hits(), 1u);
}

TEST_F(GroupLaunch, GroupControllerLaunchSelectors1And5PlaceTheBouncersAtTheGrip) {
  Env g = env();
  const u32 main8 = C().mains()[8];
  const u32 main12 = C().mains()[12];
  Model(main8, 48);
  Model(main12, 52);  // no part 52
  Place(main8, 100.0f, 0.0f, 0.0f);
  C().launch_first() = 3;
  C().launch_second() = 4;
  Launch(1);
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 3).position()[0]}, 147.0f);
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 3).position()[2]}, 141.0f);
  ClearLog();
  Launch(5);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u) << "a model without part 52";
  Model(main12, 53);
  Launch(5);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"),
            (std::vector<u32>{GroupBouncerOf(g, Guest<GroupController>{self}, 3).handle(),
                              GroupBouncerOf(g, Guest<GroupController>{self}, 4).handle()}));
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 4).position()[1]}, 104.0f);
  ClearLog();
  Launch(0);
  Launch(6);
  EXPECT_TRUE(log.empty());
  records.erase(main8);
  Launch(1);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u) << "without the object's record";
}

TEST_F(GroupLaunch, GroupControllerLaunchSelector2PlacesTheRunnerEveryFrameAndSetsItUpOnce) {
  Env g = env();
  const u32 main9 = C().mains()[9];
  const u32 parts = Model(main9, 48);
  SetPart(parts, 47, 2.0f, 10.0f, 4.0f);
  SetPart(parts, 42, 4.0f, 15.0f, 8.0f);
  C().marked_runner() = 6;
  const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, 6);
  Launch(2);
  EXPECT_EQ(f32{r.position()[0]}, 3.0f);
  EXPECT_EQ(f32{r.position()[1]}, 12.5f);
  EXPECT_EQ(r.state(), 1u);
  EXPECT_TRUE(InWorld(r.handle()));
  EXPECT_EQ(CallsOf("LevelObjectSetTransform")[0].words[1], runner_node);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words, (std::vector<u32>{runner_node, 0}));
  ClearLog();
  Launch(2);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), (std::vector<u32>{r.handle()}));
  EXPECT_EQ(Count("LevelObjectFindById"), 0u);
  // Parts too far apart: nothing.
  SetPart(parts, 42, 4.0f, 20.0f, 8.0f);
  ClearLog();
  Launch(2);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u);
  // Without the runner's level object the state still changes.
  SetPart(parts, 42, 4.0f, 15.0f, 8.0f);
  r.state() = 0;
  C().level_ids()[0] = 0x7100099;
  ClearLog();
  Launch(2);
  EXPECT_EQ(r.state(), 1u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
}

TEST_F(GroupLaunch, GroupControllerLaunchSelector3PicksUpCarriesDropsAndLaunchesB) {
  Env g = env();
  Anchor(8);
  const u32 main11 = C().mains()[11];
  Model(main11, 52);
  Actor().spot() = 3;
  animation_time = 0.5;  // above the take, below the drop
  ScriptRandom({10, 20, 30});
  Launch(3);
  EXPECT_EQ(C().carried(), 1);
  EXPECT_TRUE(InWorld(C().carried_a()));
  EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 30u);
  const GroupPieceA a = GroupPieceAOf(g, Guest<GroupController>{self}, 0);
  EXPECT_EQ(f32{a.current()[0]}, 10.0f - 70.0f);
  EXPECT_EQ(f32{a.current()[1]}, 20.0f - g.Load<f32>(kTrackFreePullCap.address));
  EXPECT_EQ(f32{a.target()[0]}, 51.0f);
  EXPECT_EQ(g.Load<f32>(PositionOf(C().carried_a()) + 4), 102.0f);
  // The drop, then a B piece from the carried object to the zone (roll 3 below 4).
  animation_time = 0.9;
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).state() = 4;
  ScriptRandom({3});
  ClearLog();
  Launch(3);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(Count("ComponentRefDetach"), 30u);
  const GroupPieceB b = GroupPieceBOf(g, Guest<GroupController>{self}, 1);
  EXPECT_EQ(b.state(), 2u);
  EXPECT_EQ(f32{b.target()[0]}, 1003.0f);
  EXPECT_EQ(f32{b.position()[1]}, 102.0f);
  // Past the anchor's points no piece leaves.
  Actor().spot() = 8;
  Launch(3);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  // No idle piece: the landed ones end.
  Actor().spot() = 0;
  for (u32 j = 0; j < 21; ++j)
    GroupPieceBOf(g, Guest<GroupController>{self}, j).state() = j % 2 == 0 ? 4 : 3;
  Launch(3);
  for (u32 j = 0; j < 21; ++j)
    EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, j).state(), j % 2 == 0 ? 5u : 3u);
  // The second extent test failing clears the count.
  animation_time = 0.1;
  C().carried() = 1;
  Launch(3);
  EXPECT_EQ(C().carried(), 0);
}

TEST_F(GroupLaunch, GroupControllerLaunchSelector4PlacesCarriesAndThrowsWithAPickUpInOneCall) {
  Env g = env();
  Anchor(8);
  Actor().spot() = 2;
  const u32 main10 = C().mains()[10];
  const u32 parts = Model(main10, 52);
  SetPart(parts, 51, 10.0f, 0.0f, 10.0f);
  SetPart(parts, 46, 20.0f, 4.0f, 30.0f);
  // Only three idle C pieces.
  for (u32 j = 0; j < 42; ++j) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 3;
  for (const u32 j : {5u, 17u, 40u}) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 0;
  C().chosen()[3] = 9;
  C().chosen()[4] = 9;
  animation_time = 0.3;
  Launch(4);
  EXPECT_EQ(C().carried(), 1);
  EXPECT_EQ(C().chosen()[0], 5u);
  EXPECT_EQ(C().chosen()[2], 40u);
  EXPECT_EQ(C().chosen()[3], 9u);
  EXPECT_EQ(g.Load<f32>(PositionOf(C().carried_b()) + 4), kCarryLift);
  EXPECT_EQ(f32{C().anchor_position()[1]}, 0.0f);
  // Placing: the carry's five slots around the aimed midpoint.
  animation_time = 0.65;
  Launch(4);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(GroupPieceCOf(g, Guest<GroupController>{self}, 17).state(), 1u);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).position()[0]}, 15.0f);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).position()[1]}, 3.0f);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).position()[0]}, 15.0f + kAim);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 5u);
  // Without a zone the throw waits and the carry goes on.
  Actor().spot() = 8;
  animation_time = 0.75;
  ClearLog();
  Launch(4);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 5u);
  // The throw (roll 1) and, with the extent below the take, a new pick-up.
  Actor().spot() = 2;
  for (const u32 j : {6u, 7u, 8u, 10u, 11u})
    GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 0;
  GroupPieceCOf(g, Guest<GroupController>{self}, 9).state() = 3;
  ScriptRandom({1});
  PlantF32At(kGroupExtentSingle.address, 0.2f);
  PlantF32At(kFloatHalf.address, 0.8f);
  ClearLog();
  Launch(4);
  EXPECT_EQ(GroupPieceCOf(g, Guest<GroupController>{self}, 5).state(), 2u);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).target()[0]}, 1002.0f);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).target()[0]}, 1002.0f + kTurn);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).target()[2]}, -kTurn);
  EXPECT_EQ(C().carried(), 1) << "picked up again";
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(C().chosen()[k], (std::vector<u32>{6, 7, 8, 10, 11})[k]);
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 1u);
  EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 1u);
}

TEST_F(GroupSlots, GroupControllerUpdateRunsTheCycleTwiceInStage4WhileTheGroupsMove) {
  Env g = env();
  RemoveCamera();
  PlantJumpTableAt(kGroupStageTable,
                   {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50});
  PlantF32At(kCameraFrameDeltaCap.address, 30.0f);
  PlantF32At(kClockDivisor.address, 1000.0f);
  PlantF32At(kPatchWeight25.address, 20.0f);
  PlantF32At(kGroupRampTime.address, 1000.0f);
  PlantF64At(kAssemblyFlightGrowth.address, 0.25);
  PlantF64At(kGroupGrowLimit.address, 1.0);
  Actor().word326() = 1;
  C().stage() = 4;
  C().state() = 1;
  C().cycle() = 4;
  for (u32 i = 0; i < 8; ++i) {
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = 240.0f;
    GroupSlotOf(g, Guest<GroupController>{self}, i).scale_base() = 2.0f;
    GroupSlotOf(g, Guest<GroupController>{self}, i).growth() = 0.1f;
  }
  // A bouncer, a runner and a piece of each array under way.
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).position()[1] = 500.0f;
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).velocity()[0] = 0.5f;
  Box(0.0f, 0.0f, 0.0f);
  GroupRunnerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).position()[1] = 400.0f;
  GroupPieceCOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceCOf(g, Guest<GroupController>{self}, 0).target()[0] = 900.0f;
  std::vector<u32> cycles;
  u32 now = 100000;
  for (u32 frame = 0; frame < 3000; ++frame) {
    SetTime(now += 100);
    // Four spinners lit at every gather.
    if (C().cycle() == 0) {
      for (u32 i = 0; i < 4; ++i) GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = 0x10;
    }
    Method("game::GroupControllerUpdate");
    if (cycles.empty() || cycles.back() != C().cycle()) cycles.push_back(C().cycle());
    if (C().escalation() == 2 && C().cycle() == 0) break;
  }
  EXPECT_EQ(cycles, (std::vector<u32>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(C().escalation(), 2);
  EXPECT_EQ(C().stage(), 4u);
  EXPECT_GT(Count("HandleRotateModel"), 0u);
  EXPECT_GT(Count("UpdateSoundSource"), 0u);
  EXPECT_GT(Count("ComponentRefBodyToPoint"), 0u);
}

}  // namespace
}  // namespace qv::game
