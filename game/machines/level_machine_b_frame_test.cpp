// Level machine B's per-frame machines against the scene fakes, with the image's tables
// planted: the focus step and the picks, the states and their clip windows, the carrier,
// launches and hits, the targets, entries and chaser, and the camera zones.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_a.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;
using namespace level_b;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kStateHandle = 0x2000500;
constexpr u32 kSlotHandle = 0x2000580;
constexpr u32 kTargetHandle = 0x2000600;
constexpr u32 kRaisedHandle = 0x2000620;
constexpr u32 kAnchorHandle = 0x2000700;
constexpr u32 kChaserHandle = 0x2000710;
constexpr u32 kEntryHandle = 0x2000800;
constexpr u32 kStateId = 0x4000300;
constexpr u32 kSlotId = 0x4000380;
constexpr u32 kTargetId = 0x4000400;
constexpr u32 kEntryId = 0x4000900;
constexpr u32 kTower = 0x4000039;
constexpr u32 kFocusId = 0x5000;

// The twelve transition handlers, and which of them each state's flag runs.
constexpr u32 kTransitions[] = {0xA510E, 0xA511B, 0xA5128, 0xA5137, 0xA5158, 0xA5167,
                                0xA5176, 0xA519C, 0xA51AB, 0xA51BA, 0xA51FF, 0xA5350};
constexpr u8 kTransitionOf[] = {0, 1, 2, 4, 5, 6, 1, 7, 10, 3, 11, 2};

class LevelMachineBFrameFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    Env g = env();
    FakeBatch batch(*this);
    PlantValues(g);
    PlantTables(g);
    self = Allocate(LevelMachineB::kSize + 4096);
    const LevelMachineB m = M();
    m.state() = static_cast<s32>(LevelMachineB::kNoState);
    m.countdown() = -1;
    m.speed() = 20.0f;
    m.pick_kind() = 3;
    for (u32 s = 0; s < 12; ++s) {
      g.Store<u32>(kChildIds + 4 * s, kStateId + s);
      AddObject(kStateHandle + 2 * s);
      m.state_handles()[s] = kStateHandle + 2 * s;
    }
    for (u32 i = 0; i < 8; ++i) {
      AddObject(kSlotHandle + 2 * i);
      SlotB(g, Self(), i).node() = AddChild(kSlotId + i, kSlotHandle + 2 * i);
      SlotB(g, Self(), i).handle() = kSlotHandle + 2 * i;
      g.Store<u32>(kResetIds + 4 * i, 0x6000000 + i);
    }
    AddObject(kAnchorHandle);
    m.anchor_handle() = kAnchorHandle;
    AddObject(kChaserHandle);
    m.bound_handle() = kChaserHandle;
    for (u32 e = 0; e < 40; ++e) {
      AddObject(kEntryHandle + 2 * e);
      EntryB(g, Self(), e).handle() = kEntryHandle + 2 * e;
      EntryB(g, Self(), e).node() = AddChild(kEntryId + e, kEntryHandle + 2 * e);
    }
    for (u32 t = 0; t < 4; ++t) {
      const TargetSlotB target = TargetSlotBOf(g, Self(), t);
      AddObject(kTargetHandle + 2 * t);
      AddObject(kRaisedHandle + 2 * t);
      target.second_handle() = kTargetHandle + 2 * t;
      target.first_handle() = kRaisedHandle + 2 * t;
      target.first_position()[1] = 10.0f;
      target.node() = AddChild(kTargetId + t, kTargetHandle + 2 * t);
      g.Store<u32>(kLevelMachineBFirstTargetIds + 4 * t, kFocusId + t);
      g.Store<u32>(kArmIds + 4 * t, 0x6000100 + t);
    }
    Actor().id() = 0x7777;
    Actor().position()[0] = 500.0f;
    InstallFakes();
  }

  void PlantValues(Env& g) {
    g[kEntryLowXZ] = 0.0;
    g[kEntryHighX] = 10.0;
    g[kAssemblySlotBack] = 0.0;
    g[kEntryHighY] = 10.0;
    g[kPvsSignThreshold] = 10.0;
    g[kPoseRiseBase] = 0.5;
    g[kFocusDeepZ] = 3.0;
    g[kAssemblySteerTime] = 1.0;
    g[kPatchWeight10] = 2.0f;
    g[kStateRiseY] = 1.0;
    g[kFloatZero] = 0.0f;
    g[kCameraNearJump] = 0.05;
    g[kNegatingFactor] = -1.0f;
    g[kAboveLastSlot] = -2.0f;
    g[kPastAllSlots] = -3.0f;
    g[kFocusNearSlot] = 4.0;
    g[kWavePhaseDivisor] = 1000.0;
    g[kPairTimeFactor] = 2.0;
    g[kPairTimeBase] = 7.0;
    g[kStageLowerRate] = 3.0;
    g[kCameraOrbitRootBias] = 1.0;
    g[kCameraShakeAngleScale] = 2.0;
    g[kLaunchTimeBase] = 10.0;
    g[kTargetWindowHalfWidth] = 0.5;
    g[kGroupPadStep] = 10.0;
    g[Guest<f64>{kPvsLevelBase}] = 2.0;
    g[kArmTimeFactor] = 4.0;
    g[kRestartTimeBase] = 5.0;
    g[kHitSpeedStep] = 1.0;
    g[kChaserLimit] = 1000.0;
    g[kRetreatStep] = 0.001;
    g[kRetreatNear] = 1.0;
    g[kStageLandHeight] = 1.5;
    g[kCameraFrameDeltaCap] = 5.0f;
    g[kSplitBucketNumerator] = 6.0f;
  }

  static void Words(Env& g, u32 at, std::initializer_list<u32> words) {
    u32 k = 0;
    for (const u32 w : words) g.Store<u32>(at + 4 * k++, w);
  }
  void PlantTables(Env& g) {
    for (u32 k = 0; k < 12; ++k) {
      g.Store<u32>(kTransitionTable + 4 * k, kTransitions[k]);
      g.Store<u8>(kTransitionIndex + k, kTransitionOf[k]);
    }
    Words(g, kSubStateTable, {0xA5253, 0xA5290, 0xA52DE, 0xA5318});
    Words(g, kVolleyTable, {0xA55E4, 0xA55FD, 0xA5616, 0xA562F});
    Words(g, kCueTable,
          {0xA4257, 0xA4268, 0xA4279, 0xA428A, 0xA429B, 0xA42B6, 0xA42C7, 0xA42D8, 0xA42E2});
    for (u32 i = 0; i < 22; ++i) g.Store<u8>(kModeIndex + i, static_cast<u8>(i % 2));
    Words(g, kModeTable, {0xA40E3, 0xA40F9});
    for (u32 p = 0; p <= 16; ++p) {
      const u8 pick = p < 8 ? 0 : p < 11 ? 3 : p < 14 ? 1 : 2;
      g.Store<u8>(kTargetIndex + p, pick);
      g.Store<u8>(kLaunchIndex + p, pick);
    }
    Words(g, kTargetTable, {0xA62D7, 0xA630F, 0xA635D, 0xA63AB});
    Words(g, kLaunchTable, {0xA460F, 0xA461D, 0xA462E, 0xA463F});
    Words(g, kHitTable, {0xA5B27, 0xA5B36, 0xA5B27, 0xA5B8E, 0xA5B27, 0xA5BE6});
    Words(g, kTargetStateTable, {0xA7EE0, 0xA8054, 0xA82C5, 0xA832C, 0xA82F8});
    constexpr u8 kZones[] = {0, 0, 1, 1, 1, 1, 0, 1, 1, 2};
    for (u32 s = 0; s < 10; ++s) g.Store<u8>(kZoneIndex + s, kZones[s]);
    Words(g, kZoneTable, {0xA3AF3, 0xA3B7E, 0xA3BBC, 0xA3CED});
  }

  void InstallFakes() {
    Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env& e, u32 s) {
      if (e.Load<u32>(s + 4) != 0) e.Store<u32>(s + 4, e.Load<u32>(s + 4) - 1);
    });
    Logged<kThis, u32, u32, u32>("SetMember1", [](Env& e, u32 s, u32 v) {
      e.Store<u32>(s + 4, v);
      return s;
    });
    Silent<kThis, u32, u32>("GetMember1B", [](Env& e, u32 s) { return e.Load<u32>(s + 4); });
    Logged<kThis, void, u32>("ComponentRefRelease", [](Env&, u32) {});
    Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition", [](Env&, u32, u32, u32) {});
    Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                                 [](Env&, u32, f32, f32, f32, u32) {});
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt", [](Env&, u32, u32, u32) {});
    Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint", [](Env&, u32, u32) {});
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                                [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
    Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [](Env&, u32, u32, u32) {});
    Logged<kThis, void, u32, u32>("HandleParkAnimation", [](Env&, u32, u32) {});
    Silent<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
    Silent<kThis, u32, u32, u32>("HandleIsFlagSet",
                                 [this](Env&, u32, u32 h) { return flagged.count(h) ? 1u : 0u; });
    Logged<kThis, u32, u32, u32, f32>("HandleCompareValue",
                                      [this](Env&, u32, u32, f32) { return compare_answer; });
    Silent<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                      [](Env&, u32, u32, u32) { return 1.0; });
    Silent<kPlain, u32>("FocusIndexInRangeOrCleared", [this](Env&) { return focus_busy; });
    Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox",
                                           [this](Env& e, u32, u32 id, u32 box, u32) {
                                             if (boxless.count(id) != 0) return 0u;
                                             for (u32 k = 0; k < 6; ++k)
                                               e.Store<f32>(box + 4 * k, 1.0f);
                                             return 1u;
                                           });
    Logged<kThis, u32, u32, u32, u32, u32, u32, u32, f32>(
        "CollisionProbe", [this](Env&, u32, u32, u32, u32, u32, u32, f32) { return probe_answer; });
    Silent<kThis, f64, u32, u32>("EntryGetFloats", [this](Env&, u32, u32) { return limit; });
    Silent<kThis, u32, u32, u32>("FindActiveEntryById", [](Env&, u32, u32 id) { return id + 1; });
    Logged<kThis, u32, u32, u32, f32, u32>("EntryOperationB",
                                           [](Env&, u32, u32, f32, u32) { return 0u; });
    Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& e, u32, u32 desc) {
      requests.push_back(e.Load<u32>(desc + 76));
      return 0u;
    });
    Logged<kThis, void, u32, u32>("UpdateViewVectors", [](Env&, u32, u32) {});
    Logged<kThis, void, u32>("NoopB", [](Env&, u32) {});
    Logged<kThis, void, u32, u32>("NoopC", [](Env&, u32, u32) {});
    Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
    Logged<kPlain, void, u32, u32>("ChildPointMarker", [](Env&, u32, u32) {});
    Silent<kThis, u32, u32>("CameraViewRecordList", [this](Env&, u32) { return view_records; });
    Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
    Logged<kThis, u32, u32, u32, u32>("ComputeMotionVectorsB",
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32, u32>("ComputeMotionVectorsA",
                                           [](Env&, u32, u32, u32, u32) { return 0u; });
    Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                             [](Env&, u32, u32, u32, f32) {});
    shots = std::make_shared<Fake<u32(u32)>>(
        [this](Env&, u32 bytes) { return refuse_shot ? 0u : Allocate(bytes); });
    env().Store<u32>(0x352B70, shots->address());
  }

  template <Convention Cv, class R, class... A, class F>
  void Logged(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), Cv>>(
        Row(std::string("game::") + name),
        [this, name = std::string(name), body](Env& g, A... args) -> R {
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  template <Convention Cv, class R, class... A, class F>
  void Silent(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), Cv>>(Row(std::string("game::") + name), body));
  }
  static u32 Row(const std::string& name) {
    for (const Symbol& symbol : Symbols()) {
      if (symbol.name == name) return symbol.address;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }

  Guest<LevelMachineB> Self() const { return {self}; }
  LevelMachineB M() { return env()[Self()]; }
  LevelSlot Slot(u32 i) {
    Env g = env();
    return SlotB(g, Self(), i);
  }
  BoundEntryB Bound(u32 e) {
    Env g = env();
    return EntryB(g, Self(), e);
  }
  TargetSlotB Target(u32 t) {
    Env g = env();
    return TargetSlotBOf(g, Self(), t);
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  std::vector<u32> Cues() const {
    std::vector<u32> out;
    for (const auto& c : CallsOf("PlaySoundCue")) out.push_back(c.words[0]);
    return out;
  }
  std::vector<u32> Shown() {
    std::vector<u32> out;
    for (u32 s = 0; s < 12; ++s) {
      if (ObjectOf(kStateHandle + 2 * s).in_world() != 0) out.push_back(s);
    }
    return out;
  }
  // The clip quotient the state objects report.
  void SetClip(f32 q) { animation_time = q; }
  void SetFocus(f32 x, f32 y, f32 z) {
    Actor().position()[0] = x;
    Actor().position()[1] = y;
    Actor().position()[2] = z;
  }
  void AllSlots(u32 state) {
    for (u32 i = 0; i < 8; ++i) Slot(i).state() = state;
  }

  u32 self = 0;
  std::set<u32> flagged;
  std::set<u32> boxless;
  u32 compare_answer = 0;
  u32 focus_busy = 0;
  u32 probe_answer = 0;
  u32 view_records = 0;
  bool refuse_shot = false;
  f64 limit = 100.0;
  std::vector<u32> requests;
  std::shared_ptr<Fake<u32(u32)>> shots;
  std::vector<std::shared_ptr<void>> fakes;
};

using LevelMachineBFrame = LevelMachineBFrameFixture;

TEST_F(LevelMachineBFrame, LevelMachineBFocusStepStartsOnlyWithTheFocusWordFree) {
  Env g = env();
  SetFocus(20.0f, 5.0f, 5.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(Count("UpdateAudioState"), 0u);
  SetFocus(5.0f, 5.0f, 5.0f);
  Actor().marker() = 3;
  for (u32 frame = 0; frame < 2; ++frame) EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(Count("UpdateAudioState"), 2u) << "audio state 6 on every frame inside";
  EXPECT_EQ(CallsOf("UpdateAudioState")[0].words[0], 6u);
  EXPECT_EQ(s32{M().countdown()}, -1);
  EXPECT_EQ(u32(s32{M().state()}), LevelMachineB::kNoState);
  Actor().marker() = 0;
  M().pick_kind() = 5;
  M().pick_count() = 2;
  g[kLevelMachineBWordA] = 7;
  g[kLevelMachineBWordB] = 7;
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(s32{M().countdown()}, 40);
  EXPECT_EQ(s32{M().state()}, 11);
  EXPECT_EQ(Shown(), (std::vector<u32>{11}));
  EXPECT_EQ(s32{M().pick_kind()}, 3);
  EXPECT_EQ(s32{M().pick_count()}, 0);
  EXPECT_EQ(f32{M().position()[1]}, 80.5f);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  EXPECT_EQ(CallsOf("HandleParkAnimation")[0].words[1], kStateHandle + 22);
  EXPECT_EQ(CallsOf("ViewRecordB")[0].words[0], camera);
  EXPECT_EQ(g[kLevelMachineBWordA], 0u);
  EXPECT_EQ(g[kLevelMachineBWordB], 0u);
}

TEST_F(LevelMachineBFrame, LevelMachineBFocusStepCountsDownToTheSettledPose) {
  Env g = env();
  struct Case {
    s32 countdown;
    s32 after;
    f32 y;
  };
  for (const Case& c : {Case{40, 39, 78.5f}, Case{5, 4, 8.5f}, Case{3, 0, 66.0f}, Case{2, 0, 66.0f},
                        Case{1, 0, 66.0f}}) {
    M().countdown() = c.countdown;
    M().state() = 11;
    ClearLog();
    EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
    EXPECT_EQ(s32{M().countdown()}, c.after) << c.countdown;
    EXPECT_EQ(f32{M().position()[1]}, c.y) << c.countdown;
    EXPECT_EQ(f32{M().position()[0]}, 24.9f);
    EXPECT_EQ(f32{M().position()[2]}, -120.0f);
    const auto shake = CallsOf("SetMember1");
    EXPECT_EQ(shake.size(), c.after == 0 ? 1u : 0u) << c.countdown;
    if (!shake.empty()) {
      EXPECT_EQ(shake[0].words[1], 25u);
    }
    EXPECT_EQ(CallsOf("HandleSetMatrix").back().words[1], kStateHandle + 22);
  }
  // Running: the update goes on; the view vectors only past the depth and when not busy.
  SetFocus(5.0f, 5.0f, 4.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  focus_busy = 1;
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  focus_busy = 0;
  SetFocus(5.0f, 5.0f, 3.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  const auto view = CallsOf("UpdateViewVectors");
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0].words[0], actor + 944);
  EXPECT_EQ(view[0].words[1], 3u);
}

TEST_F(LevelMachineBFrame, LevelMachineBFocusStepFollowsInStateSeventeen) {
  Env g = env();
  M().countdown() = 0;
  Actor().index() = 17;
  for (const f64 extent : {0.5, 1.0}) {
    animation_time = extent;
    ClearLog();
    LevelMachineBFocusStep(g, Self());
    ASSERT_EQ(Count("ComputeMotionVectorsB"), 1u);
    const u32 v = CallsOf("ComputeMotionVectorsB")[0].words[1];
    const auto a = CallsOf("ComputeMotionVectorsA");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].words[0], actor + 944);
    EXPECT_EQ(a[0].words[2], v + 12);
    if (extent < 1.0) {
      EXPECT_EQ(CallsOf("ComputeMotionVectorsC")[0].words[1], self + 3624);
      EXPECT_EQ(a[0].words[1], v + 24);
    } else {
      EXPECT_EQ(Count("ComputeMotionVectorsC"), 0u);
      EXPECT_EQ(a[0].words[1], self + 3624);
    }
  }
}

TEST_F(LevelMachineBFrame, LevelMachineBChooseRoundByKindAndCount) {
  Env g = env();
  for (u32 i = 0; i < 4; ++i) Slot(i).state() = 1;
  ScriptRandom({6});
  struct Case {
    s32 kind;
    s32 count;
    s32 code;
  };
  // Slots 0..3 busy: a first-half single pick finds none (9), the others slot 4, a pair
  // around slot 1 (11).
  for (const Case& c :
       {Case{5, 4, 9}, Case{5, 2, 11}, Case{5, 1, 11}, Case{4, 3, 9}, Case{4, 1, 11}, Case{4, 0, 4},
        Case{3, 0, 4}, Case{3, 2, 9}, Case{3, 1, 4}}) {
    M().pick_kind() = c.kind;
    M().pick_count() = c.count;
    LevelMachineBChooseRound(g, Self());
    EXPECT_EQ(s32{M().picked()}, c.code) << c.kind << " " << c.count;
  }
}

TEST_F(LevelMachineBFrame, LevelMachineBPickSlotTakesTheFocusSlotByMode) {
  Env g = env();
  ScriptRandom({6});
  const f32 x[] = {-5.1f, 14.9f, 34.9f, 54.9f, 4.9f, 24.9f, 44.9f, 64.9f};
  struct Case {
    u32 mode;
    u32 focus_slot;
    u32 pick;
  };
  for (const Case& c :
       {Case{1, 2, 2}, Case{1, 5, 0}, Case{2, 5, 5}, Case{2, 2, 4}, Case{0, 6, 6}}) {
    SetFocus(x[c.focus_slot], 0.0f, 0.0f);
    EXPECT_EQ(LevelMachineBPickSlot(g, Self(), c.mode), c.pick) << c.mode << " " << c.focus_slot;
  }
  // One exchange brings entry 7 forward: slot 7 is picked before slot 1.
  SetFocus(500.0f, 0.0f, 0.0f);
  Slot(0).state() = 1;
  ScriptRandom({1, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 7u);
  ScriptRandom({6});
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 1u);
  AllSlots(1);
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 9u);
}

TEST_F(LevelMachineBFrame, LevelMachineBPickPairSlotNeverGivesAnEnd) {
  Env g = env();
  ScriptRandom({6});
  const f32 x[] = {-5.1f, 14.9f, 34.9f, 54.9f, 4.9f, 24.9f, 44.9f, 64.9f};
  // The pair next to the free focus slot, in mode 0.
  const u32 next_to[] = {4, 4, 5, 6, 1, 1, 2, 3};
  for (u32 c = 0; c < 8; ++c) {
    SetFocus(x[c], 0.0f, 0.0f);
    EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), next_to[c]) << c;
    for (const u32 mode : {1u, 2u}) {
      const u32 h = LevelMachineBPickPairSlot(g, Self(), mode);
      EXPECT_TRUE(h >= 1 && h <= 6) << c << " " << mode;
    }
  }
  SetFocus(x[0], 0.0f, 0.0f);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 2), 1u) << "excluded, then the shuffle";
  SetFocus(x[4], 0.0f, 0.0f);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 1), 4u);
  // Slot 1's left neighbour busy: the pair to its right.
  SetFocus(x[1], 0.0f, 0.0f);
  Slot(0).state() = 1;
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 5u);
  SetFocus(500.0f, 0.0f, 0.0f);
  for (const u32 i : {4u, 5u, 6u, 7u}) Slot(i).state() = 1;
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 5u) << "slots 0 and 4..7 busy";
  AllSlots(1);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 9u);
}

TEST_F(LevelMachineBFrame, LevelMachineBSetStateShowsOnePlaysItsCueAndPoses) {
  Env g = env();
  struct Case {
    u32 state;
    std::vector<u32> cues;
    std::vector<u32> audio;
  };
  for (const Case& c : {Case{1, {0x2000013}, {}}, Case{3, {0x2000016}, {}},
                        Case{5, {0x2000018}, {8}}, Case{7, {0x200001A}, {}}, Case{8, {}, {9}},
                        Case{9, {}, {}}, Case{10, {}, {}}, Case{11, {}, {}}}) {
    ClearLog();
    LevelMachineBSetState(g, Self(), c.state);
    EXPECT_EQ(Shown(), (std::vector<u32>{c.state}));
    EXPECT_EQ(u32(s32{M().state()}), c.state);
    EXPECT_EQ(Cues(), c.cues) << c.state;
    std::vector<u32> audio;
    for (const auto& a : CallsOf("UpdateAudioState")) audio.push_back(a.words[0]);
    EXPECT_EQ(audio, c.audio) << c.state;
    EXPECT_EQ(Count("HandleSetLinkedValue"), 0u);
    EXPECT_EQ(CallsOf("HandleStopAnimation").back().words[1], kStateHandle + 2 * c.state);
    EXPECT_EQ(CallsOf("HandleSetMatrix").back().words[2], self + 2608);
  }
  // State 0: no cue, the carrier's linked value, and a new slot code.
  ClearLog();
  ScriptRandom({6});
  M().picked() = 19;
  M().pick_count() = 0;
  M().speed() = -25.0f;
  LevelMachineBSetState(g, Self(), 0);
  EXPECT_TRUE(Cues().empty());
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].words[1], kStateHandle);
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), -5.0f);
  EXPECT_EQ(s32{M().picked()}, 4) << "kind 3, count 0: a second-half slot";
}

TEST_F(LevelMachineBFrame, LevelMachineBBindChildModeByTable) {
  Env g = env();
  const u32 out = Allocate(4);
  struct Case {
    u32 index;
    u32 mode;
  };
  for (const Case& c :
       {Case{2, 1}, Case{3, 2}, Case{20, 1}, Case{21, 2}, Case{22, 2}, Case{40, 2}}) {
    g.Store<u32>(kChildIds + 4 * c.index, 0x4000A00 + c.index);
    g.Store<f32>(kLinkedValues + 4 * c.index, 1.5f);
    const u32 node = AddChild(0x4000A00 + c.index, 0x2000A00 + c.index);
    g.Store<u32>(node + 224, 9);
    ClearLog();
    EXPECT_EQ(LevelMachineBBindChild(g, Self(), c.index, out), node);
    EXPECT_EQ(g.Load<u32>(out), 0x2000A00 + c.index);
    EXPECT_EQ(g.Load<u32>(node + 224), 0u);
    const auto timed = CallsOf("HandleSetTimedMode");
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].words[3], c.mode) << c.index;
    EXPECT_EQ(std::bit_cast<f32>(CallsOf("HandleSetLinkedValue")[0].words[3]), 1.5f);
  }
  ClearLog();
  g.Store<u32>(out, 5);
  g.Store<u32>(kChildIds + 4 * 50, 0x4000FFF);
  EXPECT_EQ(LevelMachineBBindChild(g, Self(), 50, out), 0u);
  EXPECT_EQ(g.Load<u32>(out), 5u);
  EXPECT_EQ(Count("HandleSetTimedMode"), 0u);
}

TEST_F(LevelMachineBFrame, LevelMachineBStateStepWindowOncePerShakeWithStrictBounds) {
  Env g = env();
  M().state() = 11;
  const u32 shake = self + LevelMachineB::kShake;
  // 0.5 itself is outside; just above it fires once, then waits for the shake to decay.
  SetClip(0.5f);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 0u);
  SetClip(std::bit_cast<f32>(0x3F000001));
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(g.Load<u32>(shake + 4), 15u);
  g.Store<u32>(shake + 4, 1);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 1u);
  g.Store<u32>(shake + 4, 0);
  SetClip(std::bit_cast<f32>(0x3F507508));
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 2u);
  SetClip(std::bit_cast<f32>(0x3F524925));
  g.Store<u32>(shake + 4, 0);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 2u) << "the upper bound is outside";
}

TEST_F(LevelMachineBFrame, LevelMachineBStateStepRecoilWindowsAndRelease) {
  Env g = env();
  M().state() = 3;
  M().position()[0] = 1.0f;
  M().position()[1] = 2.0f;
  M().position()[2] = 3.0f;
  const u32 shake = self + LevelMachineB::kShake;
  struct Case {
    f32 q;
    u32 moves;
    u32 releases;
  };
  for (const Case& c : {Case{0.36f, 1, 0}, Case{0.61f, 1, 0}, Case{0.5f, 0, 0}, Case{0.7f, 0, 0},
                        Case{0.9f, 0, 1}}) {
    ClearLog();
    g.Store<u32>(shake + 4, 0);
    SetClip(c.q);
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(Count("ComponentRefMoveTo"), c.moves) << c.q;
    EXPECT_EQ(Count("ComponentRefRelease"), c.releases) << c.q;
  }
  ClearLog();
  g.Store<u32>(shake + 4, 0);
  SetClip(0.36f);
  LevelMachineBStateStep(g, Self());
  const auto move = CallsOf("ComponentRefMoveTo")[0];
  EXPECT_EQ(move.words[0], self + 2784);
  EXPECT_EQ(std::bit_cast<f32>(move.words[2]), 3.0f);
  EXPECT_EQ(std::bit_cast<f32>(move.words[3]), 5.0f);
  EXPECT_EQ(move.words[4], 0u);
  ClearLog();
  SetClip(0.36f);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("ComponentRefMoveTo") + Count("ComponentRefRelease"), 0u)
      << "inside a window with the shake busy: no release either";
}

TEST_F(LevelMachineBFrame, LevelMachineBStateStepVolleyBySubState) {
  Env g = env();
  M().state() = 8;
  SetClip(0.56f);
  const u32 shake = self + LevelMachineB::kShake;
  // No hits: the sub-state wraps and no handler runs.
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(u32(s32{M().sub_state()}), 0xFFFFFFFFu);
  EXPECT_TRUE(Cues().empty());
  EXPECT_EQ(Slot(0).state(), 0u);
  struct Case {
    s32 hits;
    bool volley;
  };
  for (const Case& c : {Case{2, true}, Case{3, true}, Case{4, false}, Case{5, true}}) {
    ClearLog();
    AllSlots(0);
    M().sub_state() = 0;
    M().count() = c.hits;
    g.Store<u32>(shake + 4, 0);
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(s32{M().sub_state()}, c.hits - 1);
    EXPECT_EQ(Cues(), (std::vector<u32>{0x2000015}));
    EXPECT_EQ(Slot(7).state(), c.volley ? 4u : 0u) << c.hits;
  }
}

TEST_F(LevelMachineBFrame, LevelMachineBStateStepTransitions) {
  Env g = env();
  struct Case {
    u32 state;
    u32 next;
  };
  for (const Case& c :
       {Case{2, 0}, Case{3, 0}, Case{4, 3}, Case{7, 8}, Case{9, 0}, Case{10, 10}, Case{11, 0}}) {
    M().state() = static_cast<s32>(c.state);
    flagged = {kStateHandle + 2 * c.state};
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(u32(s32{M().state()}), c.next) << c.state;
  }
  // The two handlers no planted state runs: state 2, and the third component's move.
  M().state() = 11;
  flagged = {kStateHandle + 22};
  g.Store<u8>(kTransitionIndex + 11, 8);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 2);
  M().state() = 11;
  g.Store<u8>(kTransitionIndex + 11, 9);
  M().position()[0] = 1.0f;
  M().position()[1] = 2.5f;
  M().position()[2] = 3.0f;
  ClearLog();
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 11);
  const auto moved = CallsOf("ComponentRefMoveTo");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].words[0], self + 2880);
  EXPECT_EQ(std::bit_cast<f32>(moved[0].words[2]), 0.5f);
  EXPECT_EQ(std::bit_cast<f32>(moved[0].words[3]), 5.0f);
  // State 5: one second's wait in state 10, then state 7.
  SetTime(5000);
  M().state() = 5;
  flagged = {kStateHandle + 10};
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 10);
  EXPECT_EQ(M().deadline(), 6000u);
  flagged.clear();
  SetTime(6000);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 10);
  SetTime(6001);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 7);
  // The sub-state end: busy slots cue, idle ones go on.
  M().state() = 8;
  flagged = {kStateHandle + 16};
  M().sub_state() = 2;
  Slot(3).state() = 1;
  ClearLog();
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Cues(), (std::vector<u32>{0x2000016}));
  Slot(3).state() = 0;
  M().count() = 4;
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 0);
  EXPECT_EQ(s32{M().sub_state()}, 0);
  EXPECT_EQ(Count("NoopB"), 1u);
  // A handler word the routine does not list goes to the dispatcher.
  Fake<void()> foreign([] {});
  g.Store<u32>(kTransitionTable + 4 * 8, foreign.address());
  g.Store<u8>(kTransitionIndex + 6, 8);
  M().state() = 6;
  flagged = {kStateHandle + 12};
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(foreign.calls().size(), 1u);
  EXPECT_EQ(s32{M().state()}, 6);
}

TEST_F(LevelMachineBFrame, LevelMachineBMoveCarrierTowardsTheTargetAndOntoIt) {
  Env g = env();
  ForEachPrecision([&] {
    g[kCarrierStartedB] = 0;
    M().state() = 0;
    M().picked() = 5;
    M().position()[0] = 0.0f;
    M().speed() = -3000.0f;
    SetTime(1000);
    LevelMachineBMoveCarrier(g, Self());
    EXPECT_EQ(g[kCarrierPreviousTimeB], 1000u);
    std::vector<f32> xs;
    for (u32 frame = 1; frame <= 10 && M().flag() == 0; ++frame) {
      SetTime(1000 + 1 * frame);
      LevelMachineBMoveCarrier(g, Self());
      xs.push_back(M().position()[0]);
    }
    // 3.0 a frame, passing slots 4 and 1 and stopping on slot 5.
    EXPECT_EQ(xs.back(), 24.9f);
    EXPECT_EQ(xs.size(), 9u);
    EXPECT_EQ(f32{M().speed()}, 3000.0f);
    EXPECT_EQ(M().flag(), 1u);
  });
  struct Case {
    s32 picked;
    f32 x;
    f32 speed;
    f32 x_after;
    f32 speed_after;
    u8 arrived;
  };
  // Both ends clamp and turn back in the same frame; an end arrives only when it is the
  // target.
  for (const Case& c :
       {Case{7, 60.0f, 5000.0f, 64.9f, -5000.0f, 1}, Case{0, 0.0f, 9000.0f, -5.1f, 9000.0f, 1},
        Case{4, 10.0f, 20000.0f, -5.1f, 20000.0f, 0}}) {
    ForEachPrecision([&] {
      M().state() = 0;
      M().picked() = c.picked;
      M().position()[0] = c.x;
      M().speed() = c.speed;
      SetTime(time_ms + 1);
      g[kCarrierPreviousTimeB] = time_ms - 1;
      LevelMachineBMoveCarrier(g, Self());
      EXPECT_EQ(f32{M().position()[0]}, c.x_after) << c.picked;
      EXPECT_EQ(f32{M().speed()}, c.speed_after) << c.picked;
      EXPECT_EQ(M().flag(), c.arrived) << c.picked;
    });
  }
  // A busy pick chooses again without moving.
  ScriptRandom({6});
  M().picked() = 5;
  Slot(5).state() = 1;
  M().position()[0] = 10.0f;
  LevelMachineBMoveCarrier(g, Self());
  EXPECT_EQ(f32{M().position()[0]}, 10.0f);
  EXPECT_EQ(s32{M().picked()}, 4);
  M().state() = 3;
  M().position()[0] = 10.0f;
  SetTime(time_ms + 100);
  LevelMachineBMoveCarrier(g, Self());
  EXPECT_EQ(f32{M().position()[0]}, 10.0f);
  EXPECT_EQ(g[kCarrierPreviousTimeB], time_ms);
}

TEST_F(LevelMachineBFrame, LevelMachineBLaunchPairCountsThePicks) {
  Env g = env();
  M().picked() = 12;
  M().count() = 3;
  M().pick_kind() = 2;
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(5).state(), 1u);
  EXPECT_EQ(Slot(6).state(), 1u);
  const u32 entry5 = g.Load<u32>(Slot(5).node() + 212);
  const u32 entry6 = g.Load<u32>(Slot(6).node() + 212);
  EXPECT_EQ(g.Load<f32>(entry5 + 48), 9.0f);   // 1 x 2.0 + 7.0
  EXPECT_EQ(g.Load<f32>(entry6 + 48), 20.0f);  // 1 x 10.0 + 10.0
  const auto linked = CallsOf("HandleSetLinkedValue");
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), 10.0f);  // 3 x 3.0 + 1.0
  EXPECT_EQ(std::bit_cast<f32>(linked[1].words[3]), 2.5f);   // 3 x 0.5 + 1.0
  EXPECT_EQ(s32{M().pick_count()}, 0);
  EXPECT_EQ(s32{M().state()}, 2);
  // A single slot without its entry record, and one without a child: launched, nothing
  // of them written.
  M().picked() = 2;
  g.Store<u32>(Slot(2).node() + 212, 0);
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(2).state(), 1u);
  EXPECT_EQ(s32{M().state()}, 0);
  M().picked() = 3;
  Slot(3).node() = 0;
  ClearLog();
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(3).state(), 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 0u);
  EXPECT_EQ(s32{M().pick_count()}, 0);
  EXPECT_EQ(s32{M().state()}, 2);
}

TEST_F(LevelMachineBFrame, LevelMachineBLaunchAllSendsEverySlot) {
  Env g = env();
  ScriptRandom({0, 1, 2, 3, 4, 5, 6, 7});
  Slot(2).node() = 0;
  LevelMachineBLaunchAll(g, Self());
  const u32 ids[] = {0x8000024, 0x800001F, 0x8000021, 0x8000025,
                     0x800001E, 0x8000020, 0x8000022, 0x8000023};
  const f32 values[] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 4.0f, 5.0f, 6.0f};
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_EQ(linked.size(), 8u);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(Slot(i).state(), 4u);
    EXPECT_EQ(std::bit_cast<f32>(linked[i].words[3]), values[i]) << i;
    if (i == 2) continue;
    const u32 entry = g.Load<u32>(Slot(i).node() + 212);
    EXPECT_EQ(g.Load<u32>(entry), ids[i]);
    EXPECT_EQ(g.Load<u32>(entry + 140), ids[i] + 1);
    EXPECT_EQ(g.Load<f32>(entry + 48), values[i] * 10.0f);
  }
  EXPECT_EQ(Count("EntryOperationB"), 7u);
  for (u32 t = 0; t < 4; ++t) EXPECT_EQ(g.Load<u32>(Target(t).node() + 232), 1u);
}

TEST_F(LevelMachineBFrame, LevelMachineBCheckHitsOnlyTheFirstFourSlots) {
  Env g = env();
  probe_answer = 1;
  M().state() = 0;
  for (u32 i = 4; i < 8; ++i) Slot(i).state() = 2;
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  EXPECT_EQ(Count("CollisionProbe"), 0u);
  for (const s32 state : {4, 5}) {
    M().state() = state;
    Slot(1).state() = 2;
    EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 1u);
    EXPECT_EQ(Count("CollisionProbe"), 0u);
  }
  struct Case {
    s32 hits;
    s32 state;
    f32 speed;
    s32 kind;
  };
  for (const Case& c : {Case{0, 4, 20.0f, 3}, Case{1, 5, -30.0f, 4}, Case{3, 5, 40.0f, 5},
                        Case{5, 9, 20.0f, 3}, Case{6, 0, 20.0f, 3}}) {
    M().state() = 0;
    M().count() = c.hits;
    M().speed() = c.hits == 1 ? -20.0f : 20.0f;
    M().pick_kind() = 3;
    M().anchor_word() = 0;
    Slot(1).state() = 2;
    ObjectOf(kAnchorHandle).in_world() = 0;
    ClearLog();
    EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 1u);
    EXPECT_EQ(s32{M().count()}, c.hits + 1);
    EXPECT_EQ(s32{M().state()}, c.state) << c.hits;
    EXPECT_EQ(f32{M().speed()}, c.speed) << c.hits;
    EXPECT_EQ(s32{M().pick_kind()}, c.kind) << c.hits;
    EXPECT_EQ(M().anchor_word(), 1u);
    EXPECT_NE(ObjectOf(kAnchorHandle).in_world(), 0u);
    EXPECT_EQ(Slot(1).state(), 0u) << "reset after the hit";
    EXPECT_EQ(CallsOf("ComponentRefCreateAt")[0].words[0], self + 928);
    EXPECT_EQ(Count("NoopC"), c.state == 9 ? 1u : 0u);
  }
  // A box the level lacks takes no hit.
  M().state() = 0;
  Slot(1).state() = 2;
  boxless.insert(kSlotId + 1);
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  boxless = {kStateId};
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  EXPECT_EQ(Slot(1).state(), 2u);
}

TEST_F(LevelMachineBFrame, LevelMachineBRearmStepsOddCountsBack) {
  Env g = env();
  struct Case {
    s32 count;
    s32 after;
    s32 kind;
  };
  for (const Case& c :
       {Case{1, 0, 3}, Case{2, 2, 4}, Case{3, 2, 4}, Case{5, 4, 5}, Case{6, 6, 6}}) {
    M().count() = c.count;
    M().flag() = 1;
    M().pick_count() = 2;
    Slot(3).state() = 2;
    Bound(17).state() = 2;
    LevelMachineBRearm(g, Self());
    EXPECT_EQ(s32{M().count()}, c.after);
    EXPECT_EQ(s32{M().pick_kind()}, c.kind);
    EXPECT_EQ(s32{M().pick_count()}, 0);
    EXPECT_EQ(M().flag(), 0u);
    EXPECT_EQ(Slot(3).state(), 0u);
    EXPECT_EQ(Bound(17).state(), 0u);
  }
  EXPECT_EQ(g.Load<u32>(g.Load<u32>(Slot(6).node() + 212)), 0x6000006u);
  EXPECT_EQ(ObjectOf(kEntryHandle + 2 * 39).in_world(), 0u);
  // A slot without its child is reset without it.
  Slot(4).node() = 0;
  Slot(4).state() = 1;
  LevelMachineBResetSlot(g, Self(), 4);
  EXPECT_EQ(Slot(4).state(), 0u);
}

TEST_F(LevelMachineBFrame, LevelMachineBUpdateTargetsArmsOnlyItsOwnSlot) {
  Env g = env();
  probe_answer = 1;
  for (u32 t = 0; t < 4; ++t) Target(t).state() = 1;
  for (u32 i = 0; i < 8; ++i) Slot(i).state() = i == 2 ? 2 : 1;
  M().count() = 2;
  LevelMachineBUpdateTargets(g, Self());
  for (const u32 i : {0u, 1u, 3u}) EXPECT_EQ(Slot(i).state(), 2u) << i;
  EXPECT_EQ(Slot(2).state(), 2u);
  for (u32 i = 4; i < 8; ++i) EXPECT_EQ(Slot(i).state(), 1u) << i;
  const u32 entry = g.Load<u32>(Slot(1).node() + 212);
  EXPECT_EQ(g.Load<u32>(entry), 0x6000101u);
  EXPECT_EQ(g.Load<f32>(entry + 48), 9.0f);  // 1 x 4.0 + 5.0
  EXPECT_EQ(Cues(), (std::vector<u32>{0x200001D, 0x200001D, 0x200001D}));
  // Raising: only the target whose id the focus record carries.
  for (u32 t = 0; t < 4; ++t) Target(t).state() = 0;
  Actor().id() = kFocusId + 2;
  ClearLog();
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 1u);
  EXPECT_EQ(Target(1).state(), 0u);
  EXPECT_EQ(g.Load<u32>(Target(2).node() + 232), 3u);
  const auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].words[1], kRaisedHandle + 4);
  EXPECT_EQ(g.Load<f32>(placed[0].words[2] + 4), 9.0f) << "lowered by [0x2BAEB0]";
  // Lowered, the deadline, and back once the focus record leaves.
  compare_answer = 1;
  SetTime(300);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 2u);
  EXPECT_EQ(Target(2).time(), 400u);
  SetTime(399);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 2u);
  SetTime(400);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 4u);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 4u);
  Actor().id() = 0;
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 0u);
}

class LevelMachineBScatter : public LevelMachineBFrameFixture {
 protected:
  void SetUp() override {
    LevelMachineBFrameFixture::SetUp();
    Env g = env();
    tower = AddChild(kTower, 0xFFFFFFFF, 125);
    g.Store<u32>(tower + 224, 1);
    g.Store<u32>(tower + 232, 1);
    const u32 list = g.Load<u32>(tower + 236);
    g.Store<u32>(list, 1);
    const u32 first = g.Load<u32>(g.Load<u32>(list + 12));
    for (u32 k = 0; k < 125; ++k) g.Store<f32>(first + 172 * k + 64, static_cast<f32>(k));
    SetTime(1000);
    ScriptRandom({0});
  }
  std::vector<f32> Placed() {
    std::vector<f32> xs;
    for (u32 e = 0; e < 40; ++e) {
      if (Bound(e).state() == 1) xs.push_back(Bound(e).position()[0]);
    }
    return xs;
  }
  u32 tower = 0;
};

TEST_F(LevelMachineBScatter, LevelMachineBScatterEntriesAroundTheFocusCell) {
  Env g = env();
  Actor().id() = kTower;
  Actor().spot() = 104;  // row 2, cell 3
  focus_busy = 1;
  LevelMachineBScatterEntries(g, Self());
  std::vector<f32> block = {111, 112, 113, 103, 105, 95, 96, 97};
  std::vector<f32> placed = Placed();
  ASSERT_GE(placed.size(), 8u);
  EXPECT_EQ(std::vector<f32>(placed.begin(), placed.begin() + 8), block);
  for (const f32 x : placed) EXPECT_NE(x, 104.0f) << "the busy focus cell stays empty";
  EXPECT_EQ(Bound(0).position()[1], 1.5f);
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 0;
  focus_busy = 0;
  LevelMachineBScatterEntries(g, Self());
  EXPECT_EQ(Bound(0).state(), 1u);
  EXPECT_EQ(Bound(0).position()[0], 104.0f);
  EXPECT_EQ(Bound(0).child_id(), kTower);
  EXPECT_EQ(Bound(0).point(), 104u);
  EXPECT_EQ(Bound(1).position()[0], 111.0f);
  // A focus record on no cell places nothing.
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 0;
  Actor().spot() = 7;
  LevelMachineBScatterEntries(g, Self());
  EXPECT_TRUE(Placed().empty());
}

TEST_F(LevelMachineBScatter, LevelMachineBPlaceEntryStartTimesAndThePointCount) {
  Env g = env();
  for (const u32 e : {0u, 9u, 10u, 20u, 30u}) LevelMachineBPlaceEntry(g, Self(), e, kTower, 5);
  for (const u32 e : {0u, 10u, 20u, 30u}) EXPECT_EQ(Bound(e).start(), 1000u) << e;
  EXPECT_EQ(Bound(9).start(), 8200u);
  // A point index at the list's count, and missing lists, leave the entry idle.
  LevelMachineBPlaceEntry(g, Self(), 3, kTower, 125);
  EXPECT_EQ(Bound(3).state(), 0u);
  LevelMachineBPlaceEntry(g, Self(), 3, kTower, 124);
  EXPECT_EQ(Bound(3).state(), 1u);
  const u32 list = g.Load<u32>(tower + 236);
  g.Store<u32>(g.Load<u32>(list + 12), 0);
  LevelMachineBPlaceEntry(g, Self(), 4, kTower, 1);
  EXPECT_EQ(Bound(4).state(), 0u);
  g.Store<u32>(tower + 232, 3);
  LevelMachineBPlaceEntry(g, Self(), 5, kTower, 1);
  EXPECT_EQ(Bound(5).state(), 0u);
  LevelMachineBPlaceEntry(g, Self(), 40, kTower, 1);
  LevelMachineBPlaceEntry(g, Self(), 6, 0x4000FFF, 1);
  EXPECT_EQ(Bound(6).state(), 0u);
}

TEST_F(LevelMachineBScatter, LevelMachineBUpdateLaunchedShowsAndHidesEntries) {
  Env g = env();
  LevelMachineBPlaceEntry(g, Self(), 0, kTower, 5);
  LevelMachineBPlaceEntry(g, Self(), 1, kTower, 6);
  SetTime(1001);
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Bound(0).state(), 2u);
  EXPECT_EQ(Bound(1).state(), 1u);
  EXPECT_NE(ObjectOf(kEntryHandle).in_world(), 0u);
  const auto post = CallsOf("PostSoundPosition");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].words[0], 0x200000Au);
  EXPECT_EQ(post[0].words[1], Bound(0).position().Address());
  EXPECT_EQ(post[0].words[2], 70u);
  ClearLog();
  LevelMachineBUpdateLaunched(g, Self());
  const auto marker = CallsOf("ChildPointMarker");
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(marker[0].words, (std::vector<u32>{kTower, 5}));
  flagged = {kEntryHandle};
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Bound(0).state(), 0u);
  EXPECT_EQ(ObjectOf(kEntryHandle).in_world(), 0u);
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 2;
  Bound(7).node() = 0;
  LevelMachineBHideEntry(g, Self(), 0xFFFFFFFF);
  EXPECT_TRUE(LevelMachineBEntriesIdle(g, Self()));
  // Launched slots follow their path until their entry's time is over.
  Slot(2).state() = 1;
  ClearLog();
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 1u);
  limit = 0.0;
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Slot(2).state(), 0u);
}

TEST_F(LevelMachineBFrame, LevelMachineBMoveChaserStepBounds) {
  Env g = env();
  struct Case {
    f32 focus_x;
    u32 dt;
    f32 x_after;
  };
  // B = 0.05 a millisecond within A = 2.0 of the focus record, growing with the distance
  // beyond it; below B the step is 0.01, above [0x2BB958] = 2.0 it is 2.0.
  for (const Case& c : {Case{100.0f, 0, 10.01f}, Case{100.0f, 1, 12.0f}, Case{12.0f, 1, 10.05f},
                        Case{12.0f, 30, 11.5f}}) {
    ForEachPrecision([&] {
      M().chaser_position()[0] = 10.0f;
      M().chaser_position()[1] = 0.0f;
      M().chaser_position()[2] = 0.0f;
      SetFocus(c.focus_x, 0.0f, 0.0f);
      World().time() = 1000 + c.dt;
      World().previous_time() = 1000;
      const f64 s_dist = LevelMachineBMoveChaser(g, Self(), 1);
      EXPECT_NEAR(f32{M().chaser_position()[0]}, c.x_after, 1e-4) << c.dt;
      EXPECT_NEAR(s_dist, c.x_after - 10.0f + c.focus_x - 10.0f, 1e-4) << c.dt;
      EXPECT_EQ(g.Load<f32>(self + 1088), 1.0f);
    });
  }
  // Within reach it stops.
  SetFocus(100.0f, 0.0f, 0.0f);
  M().chaser_position()[0] = 99.0f;
  ClearLog();
  EXPECT_NEAR(LevelMachineBMoveChaser(g, Self(), 1), 1.0, 1e-6);
  EXPECT_EQ(f32{M().chaser_position()[0]}, 99.0f);
  EXPECT_EQ(Count("UpdateViewVectors"), 1u);
  EXPECT_EQ(Count("HandleSetMatrix"), 0u);
  g[kViewMode] = 2;
  LevelMachineBMoveChaser(g, Self(), 1);
  EXPECT_EQ(Count("UpdateViewVectors"), 1u);
}

TEST_F(LevelMachineBFrame, LevelMachineBUpdateLaunchedRunsTheChaserStates) {
  Env g = env();
  SetFocus(100.0f, 0.0f, 0.0f);
  SetTime(1000);
  SetTime(1010);
  struct Case {
    u32 state;
    u32 deadline;
    u32 busy;
    u32 state_after;
    bool moved;
    u32 noop_b;
    u32 noop_c;
  };
  // 3 waits for its deadline; 2 retreats, and reports past [0x2BB9D0]; 1 approaches until
  // the deadline or a busy focus record, then becomes 2.
  for (const Case& c : {Case{3, 1010, 0, 3, false, 0, 0}, Case{3, 1009, 0, 3, false, 1, 0},
                        Case{2, 0, 0, 2, true, 0, 1}, Case{1, 1011, 0, 1, true, 0, 0},
                        Case{1, 1011, 1, 2, false, 0, 0}, Case{1, 1010, 0, 2, false, 0, 0}}) {
    M().bound_word() = c.state;
    M().chaser_deadline() = c.deadline;
    M().chaser_position()[0] = 10.0f;
    focus_busy = c.busy;
    g[kChaserLimit] = 50.0;
    ClearLog();
    LevelMachineBUpdateLaunched(g, Self());
    EXPECT_EQ(M().bound_word(), c.state_after) << c.state << " " << c.deadline;
    EXPECT_EQ(f32{M().chaser_position()[0]} != 10.0f, c.moved) << c.state << " " << c.deadline;
    EXPECT_EQ(Count("NoopB"), c.noop_b);
    EXPECT_EQ(Count("NoopC"), c.noop_c);
  }
  // The retreat faces away from the focus record and steps dt x [0x2BBA00] along D.
  M().chaser_position()[0] = 10.0f;
  EXPECT_NEAR(LevelMachineBMoveChaser(g, Self(), 0), 90.01, 1e-4);
  EXPECT_EQ(g.Load<f32>(self + 1088), -1.0f);
  EXPECT_NEAR(f32{M().chaser_position()[0]}, 10.01f, 1e-5);
  // Near the focus record it takes the record's own direction, unnormalised for the step.
  Actor().at()[2] = 4.0f;
  M().chaser_position()[0] = 99.5f;
  LevelMachineBMoveChaser(g, Self(), 0);
  EXPECT_EQ(g.Load<f32>(self + 1096), 1.0f);
  EXPECT_NEAR(f32{M().chaser_position()[2]}, 0.04f, 1e-5);
}

TEST_F(LevelMachineBFrame, LevelMachineBResetTargetsRaisesThemAllIdle) {
  Env g = env();
  for (u32 t = 0; t < 4; ++t) {
    Target(t).state() = 2;
    Target(t).time() = 77;
    Target(t).first_position()[1] = 10.0f + static_cast<f32>(t);
  }
  Target(3).node() = 0;
  LevelMachineBResetTargets(g, Self());
  const auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 4u);
  for (u32 t = 0; t < 4; ++t) {
    EXPECT_EQ(Target(t).state(), 0u);
    EXPECT_EQ(Target(t).time(), 0u);
    if (t < 3) {
      EXPECT_EQ(g.Load<u32>(Target(t).node() + 232), 1u);
    }
    EXPECT_EQ(placed[t].words[1], kRaisedHandle + 2 * t);
    EXPECT_EQ(g.Load<f32>(placed[t].words[2] + 4), 10.0f + static_cast<f32>(t));
  }
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraStepZonesAndTheRearm) {
  Env g = env();
  g[kZoneFlag] = 0;
  Actor().index() = 5;
  M().state() = 2;  // a zone-1 state
  LevelMachineBCameraStep(g, Self());
  LevelMachineBCameraStep(g, Self());
  ASSERT_EQ(requests.size(), 1u) << "zone 1 once";
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(requests[0] + 8)), 70.0f);
  EXPECT_EQ(g[kZoneFlag], 1u);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  M().state() = 0;  // a zone-0 state
  view_records = 1;
  LevelMachineBCameraStep(g, Self());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(requests[1] + 8)), 36.0f);
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF) << "the camera still has view records";
  view_records = 0;
  LevelMachineBCameraStep(g, Self());
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(Count("CameraProcess"), 1u);
  EXPECT_EQ(CallsOf("CopyTransformState")[0].words[1], 56u);
  EXPECT_EQ(g[kLevelMachineBWordA], 1u);
  Actor().marker() = 5;
  M().state() = 3;
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(s32{Actor().marker()}, 5) << "only a free marker is taken";
  // The re-arm: once per entry into 19..32, also in states without zones.
  M().state() = 10;
  M().initialised() = 0;
  M().count() = 3;
  for (const s32 index : {19, 10, 19, 25, 32, 33, 18, 24}) {
    Actor().index() = index;
    LevelMachineBCameraStep(g, Self());
  }
  EXPECT_EQ(Count("NoopC"), 2u);
  EXPECT_EQ(s32{M().count()}, 2);
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraStepFinalAction) {
  Env g = env();
  g[kZoneFlag] = 0;
  M().state() = 9;
  M().position()[0] = 3.0f;
  SetFocus(0.0f, 0.0f, 0.0f);
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 1u);
  flagged = {kStateHandle + 18};
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(g[kLevelMachineBWordB], 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction")[0].words[1], 17u);
  EXPECT_EQ(Actor().flags() & 1, 1u);
  EXPECT_EQ(M().camera_vector()[0], 1.0f);
  flagged.clear();
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 0u) << "not again after the final action";
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraZoneRequests) {
  Env g = env();
  SetFocus(1.0f, 2.0f, 3.0f);
  LevelMachineBCameraZone(g, Self(), 0);
  ASSERT_EQ(requests.size(), 1u);
  const u32 zone = requests[0];
  const f32 expected[] = {30.0f, 36.0f, -40.0f, 90.0f, 12.0f, 100.0f, 90.0f};
  EXPECT_EQ(g.Load<u32>(zone), 1u);
  for (u32 k = 0; k < 7; ++k) EXPECT_EQ(g.Load<f32>(zone + 4 + 4 * k), expected[k]) << k;
  const auto a = CallsOf("ViewRecordA")[0];
  EXPECT_EQ(g.Load<u32>(a.words[1]), 0x08FFFFFFu);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 24), 0u);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 52), 10000u);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 68), 1u);
  EXPECT_EQ(Count("ViewRecordB"), 1u);
  LevelMachineBCameraZone(g, Self(), 2);
  refuse_shot = true;
  LevelMachineBCameraZone(g, Self(), 1);
  refuse_shot = false;
  RemoveCamera();
  LevelMachineBCameraZone(g, Self(), 1);
  EXPECT_EQ(requests.size(), 1u);
}

// With planted tables: the rise, the carrier to a picked slot, a pair's launch, a target
// arming a slot that hits the state object, zone 1 on and off, and the re-arm.
TEST_F(LevelMachineBFrame, LevelMachineBUpdateScriptedRun) {
  Env g = env();
  ScriptRandom({6});
  SetFocus(5.0f, 5.0f, 5.0f);
  Actor().index() = 5;
  u32 frames = 0;
  const auto frame = [&] {
    SetTime(time_ms + 16);
    CallThiscall<void>(Row("game::LevelMachineBUpdate"), self);
    ++frames;
  };
  frame();
  EXPECT_EQ(s32{M().countdown()}, 40);
  while (M().countdown() != 0 && frames < 100) frame();
  EXPECT_EQ(f32{M().position()[1]}, 66.0f);
  EXPECT_EQ(s32{M().state()}, 11);
  EXPECT_EQ(CallsOf("SetMember1")[0].words[1], 25u);
  // The state-11 clip ends: state 0 with kind 4 and one pick taken picks the pair around
  // slot 1 (code 11), which the carrier reaches at slot 1's place.
  SetFocus(500.0f, 5.0f, 5.0f);
  M().pick_kind() = 4;
  M().pick_count() = 1;
  flagged = {kStateHandle + 22};
  frame();
  flagged.clear();
  EXPECT_EQ(s32{M().state()}, 0);
  EXPECT_EQ(s32{M().picked()}, 11);
  while (M().state() == 0 && frames < 400) frame();
  EXPECT_EQ(s32{M().state()}, 6) << "arrived for a pair";
  EXPECT_EQ(f32{M().position()[0]}, 14.9f);
  flagged = {kStateHandle + 12};
  frame();
  flagged.clear();
  EXPECT_EQ(Slot(4).state(), 1u);
  EXPECT_EQ(Slot(5).state(), 1u);
  EXPECT_EQ(s32{M().pick_count()}, 3);
  EXPECT_EQ(s32{M().state()}, 0);
  // A target arms launched slot 1, which hits the state object the next frame.
  Slot(1).state() = 1;
  Target(1).state() = 1;
  probe_answer = 1;
  frame();
  EXPECT_EQ(Slot(1).state(), 2u);
  frame();
  EXPECT_EQ(s32{M().state()}, 4);
  EXPECT_EQ(M().anchor_word(), 1u);
  EXPECT_EQ(Slot(1).state(), 0u);
  // Zone 1 with state 4, zone 0 again with state 0.
  EXPECT_EQ(g[kZoneFlag], 1u);
  flagged = {kStateHandle + 8};
  frame();
  flagged.clear();
  EXPECT_EQ(s32{M().state()}, 3);
  M().state() = 0;
  frame();
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(requests.size(), 2u);
  // Into 19..32: the hit count steps back.
  M().count() = 1;
  Actor().index() = 20;
  frame();
  EXPECT_EQ(s32{M().count()}, 0);
}

}  // namespace
}  // namespace qv::game
