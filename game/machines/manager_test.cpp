// The global manager: construction, reset and destruction, set-up binding its items,
// stations and variants, the modes and pairs, the stations and variants, the opening run end
// to end, and the level entry points of the panel, switch and manager levels.

#include "game/machines/manager.h"

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/manager_records.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kO1 = 0x20001B2;
constexpr u32 kO2 = 0x20001B4;
constexpr u32 kO3 = 0x20001F6;

// The id the level gives each of the manager's 39 items, written out as the level holds them.
constexpr u32 kItemIds[39] = {
    0x400011E, 0x400011A, 0x400011C, 0x4000137, 0x400013B, 0x4000139, 0x400011D, 0x4000119,
    0x400011B, 0x4000136, 0x400013A, 0x4000138, 0x4000122, 0x4000121, 0x4000123, 0x4000124,
    0x400012A, 0x4000129, 0x400012B, 0x400012C, 0x4000126, 0x4000125, 0x4000127, 0x4000128,
    0x400011F, 0x4000120, 0x40000A8, 0x40000A9, 0x40000AA, 0x40000AB, 0x40000AC, 0x40000AD,
    0x40000AE, 0x40000AF, 0x40000B0, 0x40000B1, 0x40000B2, 0x40000B3, 0x400013D};
u32 ItemId(u32 item) {
  return kItemIds[item];
}
u32 ItemHandle(u32 item) {
  return 0x2000400 + 2 * item;
}
u32 StationChildId(u32 n) {
  return 0x4000200 + n;
}
u32 StationHandle(u32 n) {
  return 0x2000500 + 2 * n;
}
u32 VariantChildId(u32 n) {
  return 0x4000300 + n;
}
u32 VariantHandle(u32 n) {
  return 0x2000600 + 2 * n;
}
u32 EntryOf(std::string_view name) {
  for (const Symbol& symbol : Symbols()) {
    if (symbol.name == name) return symbol.address;
  }
  ADD_FAILURE() << name;
  return 0;
}
constexpr u32 kModeBodies[] = {0x9A7DD, 0x9A8A4, 0x9A8B3, 0x9A8C2, 0x9AB9B, 0x9ABB1};

class ManagerFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    Env g = env();
    for (u32 n = 0; n < 12; ++n) {
      g.Store<u32>(kManagerStationIds + 4 * n, StationChildId(n));
      g.Store<u32>(kManagerVariantIds + 4 * n, VariantChildId(n));
    }
    // The game's tables: choose, back A, back B, cut, turn-1, turn-0 for modes 0-5.
    for (u32 m = 0; m < 6; ++m) g.Store<u32>(kManagerModeTable + 4 * m, kModeBodies[m]);
    // Pairs 0-5 marked, 99 shows none; the rest plain.
    constexpr u32 kPairBlocks[] = {0x99DA9, 0x99DC2, 0x99DDB, 0x99DF6,
                                   0x99E0F, 0x99DF4, 0x99E28, 0x99E2D};
    for (u32 k = 0; k < 8; ++k) g.Store<u32>(kManagerPairTable + 4 * k, kPairBlocks[k]);
    for (u32 m = 0; m < 100; ++m) g.Store<u8>(kManagerPairIndex + m, m < 5 ? m : 5);
    g.Store<u8>(kManagerPairIndex + 5, 0);
    g.Store<u8>(kManagerPairIndex + 99, 6);
    constexpr u32 kSequence[] = {0x98CDC, 0x98BF7, 0x99089, 0x9955B};
    for (u32 u = 0; u < 4; ++u) g.Store<u32>(kManagerSequenceTable + 4 * u, kSequence[u]);
    g.Store<u32>(kManagerTriggerTable, 0x99082);
    g.Store<u32>(kManagerTriggerTable + 4, 0x98D2C);
    // Places 70 and 87 start the opening.
    for (u32 i = 0; i <= 20; ++i) g.Store<u8>(kManagerTriggerIndex + i, i == 3 || i == 20);
    PlantF64At(kManagerZoneX0.address, -10.0);
    PlantF64At(kEntryHighX.address, 10.0);
    PlantF64At(kManagerZoneZ0.address, -20.0);
    PlantF64At(kManagerZoneZ1.address, 20.0);
    PlantF64At(kAssemblySlotBack.address, 2.0);
    PlantF64At(kStageLandHeight.address, 3.0);
    PlantF32At(kCameraFrameDeltaCap.address, 4.0f);
    PlantF32At(kSplitBucketNumerator.address, 5.0f);
    PlantF64At(kManagerOpeningDrop.address, 7.0);
    PlantF64At(kCameraShakeAtCentre.address, 0.25);
    PlantF64At(kManagerAnchorDrop.address, 8.0);
    PlantF64At(kAssemblySteerTime.address, 0.75);
    PlantF64At(kManagerAnchorDropSpan.address, 0.5);
    PlantF32At(kPatchWeight90.address, 1.0f);
    PlantF32At(kAssemblyFollowPitch.address, 2.0f);
    PlantF32At(kStageCycleEndDistance.address, 3.0f);
    PlantF32At(kLevelDepthLimit.address, -50.0f);
    // The twelve triangles of a box over its corners (bit 0 x, bit 1 y, bit 2 z).
    constexpr u16 kTriangles[] = {0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5,
                                  2, 3, 6, 3, 7, 6, 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
    for (u32 t = 0; t < 36; ++t) g.Store<u16>(0x2D5638 + 2 * t, kTriangles[t]);
    PlantF64At(0x2BAEB0, 1.0);
    PlantF64At(0x2BB730, -100.0);
    PlantF64At(0x2BB1A0, 1.0);
    PlantF64At(0x2BB830, 0.25);
    PlantF64At(0x2BAF08, 1.0);
    PlantF32At(0x2B9B30, 0.0f);
    PlantF64At(0x2BB840, 2.0);
    PlantF32At(0x2B9B2C, 1.0f);
    PlantF64At(0x2BA7B0, 1.0);
    PlantF64At(0x2BB720, 5.0);
    PlantF64At(0x2BB710, 0.0);
    PlantF64At(0x2BB020, 0.01);
    PlantF32At(0x2BB84C, -450.0f);
    PlantF32At(0x2BB850, -70.0f);
    PlantF32At(0x2BB854, -360.0f);
    PlantF32At(0x2BB02C, 20.0f);
    constexpr u32 kLauncherASteps[] = {0x9B4FC, 0x9B50F, 0x9B67A, 0x9B70E};
    for (u32 k = 0; k < 4; ++k) g.Store<u32>(0x9B86C + 4 * k, kLauncherASteps[k]);
    for (u32 item = 0; item < 39; ++item) {
      AddObject(ItemHandle(item));
      children[ItemId(item)] = AddChild(ItemId(item), ItemHandle(item));
    }
    for (u32 n = 0; n < 12; ++n) {
      AddObject(StationHandle(n));
      children[StationChildId(n)] = AddChild(StationChildId(n), StationHandle(n));
      AddObject(VariantHandle(n));
      children[VariantChildId(n)] = AddChild(VariantChildId(n), VariantHandle(n));
    }
    children[0x4000134] = AddChild(0x4000134, 0x2000700);
    for (const u32 h : {kO1, kO2, kO3, 0x2000700u}) AddObject(h);
    g.Store<u32>(kManagerVtable, EntryOf("game::GlobalManagerDelete"));
    InstallFakes();
  }

  template <Convention C, class R, class... A, class F>
  void Logged(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), C>>(
        EntryOf(std::string("game::") + name),
        [this, name = std::string(name), body](Env& g, A... args) -> R {
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  template <Convention C>
  void Quiet(const char* name) {
    Logged<C, void, u32>(name, [](Env&, u32) {});
  }

  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes() {
    for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                             "ComponentShakeDtor", "InitSpriteDefaults"}) {
      Logged<kThis, u32, u32>(name, [](Env&, u32 s) { return s; });
    }
    for (const char* name : {"ComponentShakeClear", "ComponentShakeUpdate", "ManagerLauncherAStep",
                             "ManagerLauncherAFire", "ManagerLauncherBStep", "ManagerLauncherBFire",
                             "GlobalManagerPatrol", "GlobalManagerFollow"}) {
      Quiet<kThis>(name);
    }
    Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
    Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefSetPositionXyz",
                                                 [](Env&, u32, f32, f32, f32, u32) {});
    Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                                 [](Env&, u32, f32, f32, f32, u32) {});
    Logged<kThis, u32, u32, u32>("ChildListFindById", [this](Env&, u32, u32 id) {
      const auto found = children.find(id);
      return found == children.end() || missing.count(id) != 0 ? 0u : found->second;
    });
    Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
    Logged<kThis, u32, u32, u32>(
        "HandleIsFlagSet", [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                                [](Env&, u32, u32, u32, u32, u32) { return 0u; });
    Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                      [](Env&, u32, u32, u32) { return 1.0; });
    Logged<kThis, u32, u32, u32, u32>("HandleRefreshInWorld", [this](Env&, u32, u32 h, u32) {
      return gone.count(h) != 0 ? 0u : 1u;
    });
    Logged<kThis, void, u32, u32>("HandleAddChildToWorld", [](Env&, u32, u32) {});
    Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
    Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return kNoHandle; });
    Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
    Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return clock_word; });
    Logged<kPlain, u32>("FocusIndexInRange", [this](Env&) { return index_in_range; });
    Logged<kPlain, u32>("FocusMarkerCleared", [this](Env&) { return marker_cleared; });
    Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox",
                                           [this](Env& g, u32, u32 id, u32 box, u32 part) {
                                             const auto found = boxes.find(id * 8 + part);
                                             if (found == boxes.end()) return 0u;
                                             for (u32 k = 0; k < 6; ++k)
                                               g.Store<f32>(box + 4 * k, found->second[k]);
                                             // A refused child's box is written but not given.
                                             return refused.count(id) != 0 ? 0u : 1u;
                                           });
    Logged<kThis, u32, u32, u32>("HandleFindChildAction", [this](Env&, u32, u32 id) {
      const auto found = parts.find(id);
      return found == parts.end() ? 1u : found->second;
    });
    Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition",
                                       [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt",
                                       [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition",
                                       [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
    Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint",
                                  [this](Env& g, u32, u32 p) { AppendPoint(g, p); });
    Quiet<kThis>("ComponentRefClearElements");
    Quiet<kThis>("ComponentRefRelease");
    Logged<kPlain, f64, u32, u32>("ComputeMotionVectorsE", [](Env&, u32, u32) { return 1.0; });
    Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                             [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32>("ComputeMotionVectorsA",
                                           [](Env&, u32, u32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>("ComputeMotionVectorsB",
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kPlain, void, u32, u32, u32>("PostSoundPosition",
                                        [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
    Logged<kThis, u32, u32>("CameraViewRecordList", [this](Env&, u32) { return view_list; });
    Logged<kPlain, u32, u32, u32, u32>("DrawBoxOutline", [this](Env& g, u32 box, u32, u32 c) {
      AppendPoint(g, box);
      log.back().words.push_back(c != 0 ? g.Load<u32>(c) : 0u);
      return 1u;
    });
    // The description's duration and word +60, then the shot's point.
    Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& g, u32, u32 desc) {
      log.back().words.push_back(g.Load<u32>(desc + 52));
      log.back().words.push_back(g.Load<u32>(desc + 60));
      AppendPoint(g, g.Load<u32>(desc + 76) + 4);
      return 1u;
    });
    Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
    Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& g, u32, u32 f) {
      for (u32 i = 0; i < 9; ++i) g.Store<f32>(f + 4 * i, 0.5f);
      return f;
    });
    Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>("OpenQuitMenu", [](Env&, u32, u32, u32) { return 0u; });
    Logged<kThis, void, u32, u32, u32, u32, u32>("BuildQuitMenuLabels",
                                                 [](Env&, u32, u32, u32, u32, u32) {});
    Logged<kThis, void, u32, u32, u32>("FrontEndPlaceItems", [](Env&, u32, u32, u32) {});
    Quiet<kThis>("FrontEndDrawPanels");
    Logged<kThis, void, u32, u32>("ClearFlagBit", [](Env&, u32, u32) {});
    Logged<kPlain, void>("OptionsApplyValues", [](Env&) {});
    Logged<kPlain, void>("OptionsSetDefaults", [](Env&) {});
    Logged<kPlain, u32>("ReleaseOptionsObject", [](Env&) { return 7u; });
    shots = std::make_shared<Fake<u32(u32)>>([this](Env&, u32 bytes) {
      log.push_back({"Shot", {bytes}});
      return refuse_shot ? 0u : Allocate(bytes);
    });
    env().Store<u32>(0x352B70, shots->address());
  }

  void TearDown() override {
    // What a test left is given back as the level's end would.
    CallCdecl(EntryOf("game::GlobalManagerDestroy"));
    CallCdecl(EntryOf("game::LevelPanelDestroy"));
    SceneFixture::TearDown();
  }

  // A manager constructed in a heap block the level's end releases, without set-up.
  u32 Construct() {
    CallCdecl(EntryOf("game::GlobalManagerDestroy"));
    self = CallCdecl(EntryOf("game::CrtOperatorNew"), 3280u);
    env().Store<u32>(Guest<u32>{kTrackFreeObject}.address, self);
    return self;
  }
  u32 Create() {
    CallCdecl(EntryOf("game::GlobalManagerCreate"));
    self = env().Load<u32>(Guest<u32>{kTrackFreeObject}.address);
    return self;
  }
  Guest<GlobalManager> Self() const { return {self}; }
  GlobalManager M() { return env()[Self()]; }
  ShuttleStation S(u32 e) {
    return env()[Guest<ShuttleStation>{self + GlobalManager::kStations +
                                       ShuttleStation::kSize * e}];
  }
  ManagerVariantGroup V(u32 e) {
    return env()[Guest<ManagerVariantGroup>{self + GlobalManager::kVariants +
                                            ManagerVariantGroup::kSize * e}];
  }
  template <class... A>
  u32 Method(std::string_view name, const A&... args) {
    return CallThiscall(EntryOf(name), self, args...);
  }
  u32 CountOf(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  u8 Stage() { return env().Load<u8>(kManagerStage.address); }
  void SetStage(u8 s) { env().Store<u8>(kManagerStage.address, s); }
  u32 HandleOfRecord(u32 record) { return env().Load<u32>(record + 52); }
  // Calls of `name` on handle h (the word after the table).
  u32 CallsOn(std::string_view name, u32 h) const {
    u32 n = 0;
    for (const auto& call : CallsOf(name)) n += call.words.size() > 1 && call.words[1] == h;
    return n;
  }
  void PlaceFocus(u32 id, f32 x, f32 z) {
    Actor().id() = id;
    Actor().position()[0] = x;
    Actor().position()[2] = z;
  }
  u32 self = 0;
  std::map<u32, u32> children;
  std::set<u32> ended;
  std::set<u32> missing;
  u32 clock_word = 0;
  u32 index_in_range = 0;
  bool refuse_shot = false;
  // Boxes by child id × 8 + part, part counts by id (1 when not given).
  std::map<u32, std::vector<f32>> boxes;
  std::map<u32, u32> parts;
  std::set<u32> gone;
  std::set<u32> refused;
  u32 marker_cleared = 0;
  u32 view_list = 0;
  std::vector<std::shared_ptr<void>> fakes;
  std::shared_ptr<Fake<u32(u32)>> shots;
};

// Construction and reset: the members in order, the sounds loaded, every handle -1 and
// record 0; the reset's values, and a second reset that changes nothing.
TEST_F(ManagerFixture, GlobalManagerCtorAndResetTwiceEqualsOnce) {
  Construct();
  Env g = env();
  for (u32 i = 0; i < 3280 / 4; ++i) g.Store<u32>(self + 4 * i, 0x5A5A5A5A);
  EXPECT_EQ(Method("game::GlobalManagerCtor"), self);
  const GlobalManager m = M();
  EXPECT_EQ(u32{m.vtable()}, kManagerVtable);
  EXPECT_EQ(u32{m.first()}, kNoHandle);
  EXPECT_EQ(u32{m.second()}, kNoHandle);
  for (u32 k = 0; k < 6; ++k) {
    EXPECT_EQ(u32{m.firsts()[k]}, 0u);
    EXPECT_EQ(u32{m.b_shells()[k]}, kNoHandle);
    EXPECT_EQ(u32{m.b_fragment_children()[k]}, 0u);
  }
  for (u32 e = 0; e < 4; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(u32{S(e).children()[k]}, 0u);
      EXPECT_EQ(u32{V(e).records()[k]}, 0u);
    }
  }
  EXPECT_EQ(u32{m.a_handles()[1]}, kNoHandle);
  EXPECT_EQ(u32{m.table()}, 0u);
  std::vector<u32> built;
  for (const auto& call : CallsOf("ComponentRefBaseCtor")) built.push_back(call.words[0] - self);
  const std::vector<u32> expected = {272,  368,  464,  560,  656,  768,  864,  992,
                                     1088, 1216, 1312, 1440, 1536, 2064, 2160, 2496,
                                     2592, 2688, 2784, 2880, 2976, 3072};
  EXPECT_EQ(built, expected);
  const std::vector<testing::SceneCall> loads = {
      {"AudioLoadRequest", {kManagerSoundName1, kManagerSound1}},
      {"AudioLoadRequest", {kManagerSoundName2, kManagerSound2}},
      {"AudioLoadRequest", {kManagerSoundName3, kManagerSound3}}};
  EXPECT_EQ(CallsOf("AudioLoadRequest"), loads);

  Method("game::GlobalManagerReset");
  EXPECT_EQ(u32{m.mode()}, 99u);
  EXPECT_EQ(s32{m.sequence()}, -1);
  EXPECT_EQ(u32{m.a_state()}, 0u);
  EXPECT_EQ(s32{m.b_state()}, 0);
  for (u32 e = 0; e < 4; ++e) {
    EXPECT_EQ(u32{S(e).state()}, 0u);
    EXPECT_EQ(u32{V(e).chosen()}, 0u);
  }
  EXPECT_EQ(u32{m.anchor_flags()}, 0x5A5A5A5Au | 0x20003u);
  EXPECT_EQ(f32{m.base()[10]}, 1.0f);
  EXPECT_EQ(u32{m.a_handles()[1]}, kNoHandle);
  std::vector<u32> once(3280 / 4);
  for (u32 i = 0; i < once.size(); ++i) once[i] = g.Load<u32>(self + 4 * i);
  Method("game::GlobalManagerReset");
  for (u32 i = 0; i < once.size(); ++i) EXPECT_EQ(g.Load<u32>(self + 4 * i), once[i]) << 4 * i;
}

// The destructor stops the three sounds and destroys the members last first; the level's
// objects stay where they are.
TEST_F(ManagerFixture, GlobalManagerDeleteStopsOnlyTheSounds) {
  Create();
  ASSERT_NE(self, 0u);
  ClearLog();
  CallCdecl(EntryOf("game::GlobalManagerDestroy"));
  EXPECT_EQ(env().Load<u32>(Guest<u32>{kTrackFreeObject}.address), 0u);
  std::vector<u32> stopped;
  for (const auto& call : CallsOf("StopSoundHandle")) stopped.push_back(call.words[0]);
  EXPECT_EQ(stopped, (std::vector<u32>{kManagerSound1, kManagerSound2, kManagerSound3}));
  EXPECT_EQ(env().Load<u32>(kManagerSound3), kNoHandle);
  EXPECT_EQ(CountOf("HandleSetInWorld"), 0u);
  std::vector<u32> order;
  for (const auto& call : log) {
    if (call.name == "ComponentShakeDtor" || call.name == "ComponentRefBaseDtor") {
      order.push_back(call.words[0] - self);
    }
  }
  ASSERT_EQ(order.size(), 23u);
  EXPECT_EQ(order.front(), 3216u);
  EXPECT_EQ(order[1], 3072u);
  EXPECT_EQ(order.back(), 272u);

  // With no manager nothing happens.
  ClearLog();
  CallCdecl(EntryOf("game::GlobalManagerDestroy"));
  EXPECT_TRUE(log.empty());
}

TEST_F(ManagerFixture, GlobalManagerCreateRefusedAllocationRunsNoSetup) {
  auto refuse = std::make_shared<Fake<u32(u32)>>(EntryOf("game::CrtOperatorNew"),
                                                 [](Env&, u32) { return 0u; });
  env().Store<u32>(Guest<u32>{kTrackFreeObject}.address, 0x1234);
  EXPECT_EQ(Create(), 0u);
  EXPECT_EQ(CountOf("ChildListFindById"), 0u);
  EXPECT_EQ(CountOf("ComponentRefBaseCtor"), 0u);
}

// Set-up through the entry point binds all 39 items: timed mode 2 for items 3 and 9, the
// clip values of the table, station e's records items 12 + e, 16 + e, 20 + e.
TEST_F(ManagerFixture, GlobalManagerSetupBindsItemsStationsAndVariants) {
  {
    const u32 at = FrameOf(ItemHandle(0)) + Frame::kModelling + Matrix::kPosition;
    env().Store<f32>(at, 11.0f);
  }
  SetStage(7);
  Create();
  const GlobalManager m = M();
  EXPECT_EQ(u32{m.table()}, table);
  EXPECT_EQ(u32{m.level()}, child_owner);
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(u32{m.mode()}, 99u);
  std::set<u32> bound;
  for (const auto& call : CallsOf("HandleSetTimedMode")) {
    const u32 item = (call.words[1] - 0x2000400) / 2;
    bound.insert(item);
    EXPECT_EQ(call.words[3], item == 3 || item == 9 ? 2u : 1u) << item;
  }
  EXPECT_EQ(bound.size(), 39u);
  for (const auto& call : CallsOf("HandleSetLinkedValue")) {
    const u32 item = (call.words[1] - 0x2000400) / 2;
    f32 want = 1.0f;
    if (item == 25 || (item >= 26 && item <= 37 && item % 2 == 1)) want = 6.0f;
    if (item == 27) want = 12.0f;
    if (item == 38) want = 5.0f;
    EXPECT_EQ(std::bit_cast<f32>(call.words[3]), want) << item;
  }
  for (u32 e = 0; e < 4; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(HandleOfRecord(m.station_records()[3 * e + k]), ItemHandle(12 + e + 4 * k));
      EXPECT_EQ(u32{S(e).children()[k]}, children[StationChildId(4 * k + e)]);
      EXPECT_EQ(u32{V(e).records()[k]}, children[VariantChildId(4 * k + e)]);
    }
  }
  EXPECT_EQ(HandleOfRecord(m.firsts()[3]), ItemHandle(3));
  EXPECT_EQ(HandleOfRecord(m.seconds()[3]), ItemHandle(9));
  EXPECT_EQ(u32{m.a_handles()[1]}, ItemHandle(25));
  EXPECT_EQ(u32{m.b_shells()[5]}, ItemHandle(36));
  EXPECT_EQ(u32{m.b_fragments()[5]}, ItemHandle(37));
  EXPECT_EQ(f32{m.base()[12]}, 11.0f);
  EXPECT_EQ(f32{m.a_speed()}, 1.0f);
  // Station records +212 into the world, +216 out.
  EXPECT_EQ(CallsOf("HandleAddChildToWorld").at(0).words[1], StationHandle(4));
  EXPECT_EQ(ObjectOf(StationHandle(8)).in_world(), 0u);
}

TEST_F(ManagerFixture, GlobalManagerBindItemMissingIdOutAndResetZero) {
  Construct();
  Method("game::GlobalManagerCtor");
  M().level() = child_owner;
  M().table() = table;
  const u32 out = Allocate(4);
  env().Store<u32>(out, 0xABCD);
  missing.insert(ItemId(5));
  ClearLog();
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 5u, out, 1u), 0u);
  EXPECT_EQ(env().Load<u32>(out), 0xABCDu);
  EXPECT_EQ(CountOf("HandleSetAnimation"), 0u);
  // Out 0 writes nothing; reset 0 leaves the object.
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 6u, 0u, 0u), children[ItemId(6)]);
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 7u, out, 0u), children[ItemId(7)]);
  EXPECT_EQ(env().Load<u32>(out), ItemHandle(7));
  EXPECT_EQ(CountOf("HandleSetInWorld"), 0u);
  // No object table: the manager stays unbound.
  World().object_table() = 0;
  ClearLog();
  Construct();
  Method("game::GlobalManagerCtor");
  Method("game::GlobalManagerSetup");
  EXPECT_EQ(u32{M().table()}, 0u);
  EXPECT_EQ(CountOf("ChildListFindById"), 0u);
}

// Zone codes, first line first: bounds inclusive.
TEST_F(ManagerFixture, GlobalManagerZoneCodeLines) {
  Create();
  EXPECT_EQ(Method("game::GlobalManagerZoneCode"), static_cast<u32>(-1));
  M().sequence() = 0;
  struct Case {
    u32 id;
    f32 x, z;
    u32 in_range;
    u32 busy;
    s32 code;
  };
  const Case cases[] = {
      {0x4000001, 0.0f, 0.0f, 1, 0, -2},   {0x4000002, 0.0f, 0.0f, 0, 0, -4},
      {0x4000001, 10.0f, -20.0f, 0, 0, 1}, {0x4000001, 10.5f, 0.0f, 0, 0, -5},
      {0x4000001, 0.0f, 20.5f, 0, 0, -5},  {0x4000001, -10.0f, 20.0f, 0, 1, 0},
      {0x400013C, 0.0f, 0.0f, 0, 1, 1},
  };
  for (const Case& c : cases) {
    PlaceFocus(c.id, c.x, c.z);
    index_in_range = c.in_range;
    S(0).state() = c.busy;
    EXPECT_EQ(static_cast<s32>(Method("game::GlobalManagerZoneCode")), c.code) << c.x << " " << c.z;
  }
}

// Choose: zone 1 with four free stations picks none; with one to three it picks and cues;
// before the opening ends only the turn enable.
TEST_F(ManagerFixture, GlobalManagerModeStepChoose) {
  Create();
  Method("game::GlobalManagerSetMode", 0u);
  ended.insert(ItemHandle(0));
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(u32{M().turn()}, 1u);

  M().sequence() = 0;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 2u);
  EXPECT_EQ(u32{M().first()}, ItemHandle(2));
  for (u32 e = 0; e < 4; ++e) EXPECT_EQ(u32{V(e).chosen()}, 0u);
  EXPECT_EQ(CountOf("PlaySoundCue"), 0u);

  Method("game::GlobalManagerSetMode", 0u);
  S(1).state() = 2;
  PlaceFocus(0x400013C, 0.0f, 0.0f);
  ScriptRandom({4, 2, 0, 1});
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 2u);
  EXPECT_EQ(u32{V(0).chosen()}, 2u);
  EXPECT_EQ(u32{V(1).chosen()}, 3u);
  EXPECT_EQ(u32{V(2).chosen()}, 1u);
  EXPECT_EQ(u32{V(3).chosen()}, 2u);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000025u);

  // Zone 0 and launcher B idle: mode 1; launcher B busy: the turn enable.
  S(1).state() = 0;
  Method("game::GlobalManagerSetMode", 0u);
  S(2).state() = 1;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 1u);
  Method("game::GlobalManagerSetMode", 0u);
  M().b_state() = 1;
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(u32{M().turn()}, 1u);
}

// The fire routine is called on each frame past its threshold before the clip event.
TEST_F(ManagerFixture, GlobalManagerModeStepFiresPastThreshold) {
  Create();
  Method("game::GlobalManagerSetMode", 2u);
  ClearLog();
  for (const f64 t : {0.5, 0.75, 0.76, 0.9}) {
    animation_time = t;
    Method("game::GlobalManagerModeStep");
  }
  EXPECT_EQ(CountOf("ManagerLauncherAFire"), 2u);
  Method("game::GlobalManagerSetMode", 1u);
  ClearLog();
  for (const f64 t : {0.74, 0.7413, 0.8}) {
    animation_time = t;
    Method("game::GlobalManagerModeStep");
  }
  EXPECT_EQ(CountOf("ManagerLauncherBFire"), 2u);
  EXPECT_EQ(CountOf("ManagerLauncherAFire"), 0u);
}

// SetMode(99) hides all twelve and shows none; a pair's records are marked; the cut keeps
// the mode and moves stage 9 to 10 also when the shot record is refused.
TEST_F(ManagerFixture, GlobalManagerSetModeHidesAllAndCut) {
  Create();
  Method("game::GlobalManagerSetMode", 3u);
  EXPECT_EQ(env().Load<u32>(M().firsts()[3] + 224), 1u);
  EXPECT_EQ(ObjectOf(ItemHandle(9)).in_world(), 1u);
  ClearLog();
  Method("game::GlobalManagerSetMode", 99u);
  EXPECT_EQ(CountOf("HandleSetInWorld"), 12u);
  EXPECT_EQ(ObjectOf(ItemHandle(9)).in_world(), 0u);
  EXPECT_EQ(env().Load<u32>(M().firsts()[3] + 224), 0u);
  EXPECT_EQ(u32{M().mode()}, 99u);
  Method("game::GlobalManagerSetMode", 150u);
  EXPECT_EQ(u32{M().mode()}, 150u);
  EXPECT_EQ(u32{M().first()}, ItemHandle(0));

  Method("game::GlobalManagerSetMode", 3u);
  ended.insert(ItemHandle(3));
  SetStage(9);
  refuse_shot = true;
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 3u);
  EXPECT_EQ(ObjectOf(ItemHandle(3)).in_world(), 0u);
  EXPECT_EQ(Stage(), 10);
  EXPECT_EQ(CountOf("ViewRecordA"), 0u);
  EXPECT_EQ(CountOf("Shot"), 1u);
}

// Two turns in one direction face the at row back; turn-1 and turn-0 go back to mode 0.
TEST_F(ManagerFixture, GlobalManagerTurnAnchorTwiceFacesBack) {
  Create();
  M().anchor()[8] = 0.6f;
  M().anchor()[9] = 0.0f;
  M().anchor()[10] = 0.8f;
  const u32 flags = M().anchor_flags();
  Method("game::GlobalManagerTurnAnchor", 1u);
  EXPECT_NEAR(f32{M().anchor()[8]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[10]}, 0.6f, 1e-6);
  Method("game::GlobalManagerTurnAnchor", 1u);
  EXPECT_NEAR(f32{M().anchor()[8]}, -0.6f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[10]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[0]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[2]}, 0.6f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[5]}, 1.0f, 1e-6);
  EXPECT_EQ(u32{M().anchor_flags()}, flags);

  Method("game::GlobalManagerSetMode", 4u);
  ended.insert(ItemHandle(4));
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_NEAR(f32{M().anchor()[8]}, 0.8f, 1e-6);
}

// The aim: at row towards the point, right and up squared to it; the position and flag word
// kept; a point at the position changes nothing; 0 aims at the focus record.
TEST_F(ManagerFixture, MatrixAimAtPointFocusAndSamePoint) {
  Env g = env();
  const u32 m = Allocate(64);
  const u32 point = Allocate(12);
  const auto plant = [&](std::vector<f32> position) {
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, 9.0f);
    g.Store<u32>(m + 12, 0x20003);
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(m + 48 + 4 * k, position[k]);
  };
  const auto row = [&](u32 offset) {
    return std::vector<f32>{g.Load<f32>(m + offset), g.Load<f32>(m + offset + 4),
                            g.Load<f32>(m + offset + 8)};
  };
  plant({1.0f, 2.0f, 3.0f});
  const f32 ahead[] = {1.0f, 2.0f, 7.0f};
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(point + 4 * k, ahead[k]);
  CallStdcall(EntryOf("game::MatrixAimAt"), m, point);
  EXPECT_EQ(row(32), (std::vector<f32>{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(row(16), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(row(48), (std::vector<f32>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(g.Load<u32>(m + 12), 0x20003u);

  plant({1.0f, 2.0f, 7.0f});
  CallStdcall(EntryOf("game::MatrixAimAt"), m, point);
  EXPECT_EQ(row(32), (std::vector<f32>{9.0f, 9.0f, 9.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{9.0f, 9.0f, 9.0f}));

  plant({1.0f, 2.0f, 3.0f});
  PlaceFocus(0x4000001, 4.0f, 3.0f);
  Actor().position()[1] = 2.0f;
  CallStdcall(EntryOf("game::MatrixAimAt"), m, 0u);
  EXPECT_EQ(row(32), (std::vector<f32>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(row(16), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
}

// The stations step: the last station to finish closes all; sound 3 follows the anchor only
// while a station is free; states 0, 2 and 3 are not looked at; item 38 sets the body flag.
TEST_F(ManagerFixture, ManagerStationsStepLastStationClosesAll) {
  Create();
  const u32 states[] = {0, 2, 3, 1};
  for (u32 e = 0; e < 4; ++e) S(e).state() = states[e];
  for (u32 e = 0; e < 4; ++e) ended.insert(ItemHandle(20 + e));
  ClearLog();
  Method("game::ManagerStationsStep");
  EXPECT_EQ(u32{S(3).state()}, 2u);
  EXPECT_EQ(CallsOn("HandleSetInWorld", ItemHandle(20)), 0u);
  EXPECT_EQ(CallsOn("HandleSetInWorld", ItemHandle(21)), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(23)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(19)).in_world(), 1u);
  EXPECT_EQ(CountOf("UpdateSoundSource"), 1u);

  S(0).state() = 1;
  S(3).state() = 1;
  ClearLog();
  Method("game::ManagerStationsStep");
  // Station 0 sees station 3 occupied: no station is free, so all close (state 3, their
  // items out of the world, item 38 shown) and station 3 is no longer looked at.
  for (u32 e = 0; e < 4; ++e) EXPECT_EQ(u32{S(e).state()}, 3u);
  EXPECT_EQ(CountOf("PlaySoundCue"), 1u);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000028u);
  EXPECT_EQ(CountOf("StopSoundHandle"), 1u);
  EXPECT_EQ(CallsOf("StopSoundHandle").at(0).words[0], kManagerSound3);
  EXPECT_EQ(CountOf("UpdateSoundSource"), 0u);
  for (u32 item = 12; item < 24; ++item) EXPECT_EQ(ObjectOf(ItemHandle(item)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(38)).in_world(), 1u);
  EXPECT_EQ(CallsOn("HandleStopAnimation", ItemHandle(38)), 1u);

  // Item 38's clip event: variants restarted and cleared, the body flag, then the patrol.
  V(1).chosen() = 2;
  ended.insert(ItemHandle(38));
  ClearLog();
  Method("game::ManagerStationsStep");
  EXPECT_EQ(u32{M().body_flag()}, 1u);
  EXPECT_EQ(u32{V(1).chosen()}, 0u);
  EXPECT_EQ(CallsOf("HandleResumeAnimation").at(0).words[1], VariantHandle(5));
  EXPECT_EQ(CountOf("GlobalManagerPatrol"), 1u);
  const auto place = CallsOf("ComponentRefSetPositionXyz").at(0);
  EXPECT_EQ(place.words[0], self + 272);
  EXPECT_EQ(std::bit_cast<f32>(place.words[2]), 2.0f);
  EXPECT_EQ(std::bit_cast<f32>(place.words[3]), 3.0f);
}

// The opening: a wrong id or a place outside 67..87 never starts it; a place the table
// marks starts it; pairs re-hidden each frame below Ka; the closing waits for the clock.
TEST_F(ManagerFixture, GlobalManagerSequenceWrongIdAndPlaces) {
  Create();
  Actor().id() = 0x4000002;
  Actor().spot() = 70;
  EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  Actor().id() = 0x4000001;
  for (const u32 place : {66u, 88u, 71u}) {
    Actor().spot() = place;
    EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  }
  EXPECT_EQ(s32{M().sequence()}, -1);
  Actor().spot() = 87;
  EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  EXPECT_EQ(s32{M().sequence()}, 1);
}

TEST_F(ManagerFixture, GlobalManagerSequenceWithoutCamera) {
  Create();
  RemoveCamera();
  Actor().id() = 0x4000001;
  Actor().spot() = 70;
  Method("game::GlobalManagerSequence");
  EXPECT_EQ(s32{M().sequence()}, 1);
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(ObjectOf(kO1).in_world(), 1u);
  EXPECT_EQ(env().Load<u32>(children[0x4000134] + 224), 0u);
  ended.insert(kO1);
  Method("game::GlobalManagerSequence");
  ended.insert(kO2);
  Method("game::GlobalManagerSequence");
  Method("game::GlobalManagerSequence");
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(s32{M().sequence()}, 0);
  EXPECT_EQ(CountOf("ViewRecordA"), 0u);
  EXPECT_EQ(CountOf("ScreenFadeStartMode1"), 0u);
  EXPECT_EQ(CountOf("CameraProcess"), 0u);
}

// The scene run: create binds all, the focus on a trigger place plays the opening through
// states -1, 1, 2, 0 and stages 1 to 4, then pair 0's clip event sets mode 2 or 1.
TEST_F(ManagerFixture, GlobalManagerSequenceRunsTheOpening) {
  Create();
  Actor().id() = 0x4000001;
  Actor().spot() = 70;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 1);
  EXPECT_EQ(Stage(), 1);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  EXPECT_EQ(CountOf("ViewRecordB"), 1u);
  EXPECT_EQ(CountOf("UpdateAudioState"), 1u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 0u);
  const auto move = CallsOf("ComponentRefMoveTo").at(0);
  EXPECT_EQ(std::bit_cast<f32>(move.words[2]), -7.0f);

  // Below Ka the pairs are re-hidden and pair 0 shown each frame, the anchor dropped by Kb.
  animation_time = 0.1;
  ClearLog();
  Method("game::GlobalManagerUpdate");
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(CountOf("HandleSetInWorld"), 2u * 14u);
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(f32{M().anchor()[13]}, -8.0f);
  // Between Ka and Kc the drop shrinks.
  animation_time = 0.5;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(f32{M().anchor()[13]}, -4.0f);

  ended.insert(kO1);
  ClearLog();
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 2);
  EXPECT_EQ(Stage(), 2);
  EXPECT_EQ(CountOf("ViewRecordB"), 0u);
  EXPECT_EQ(CountOf("ViewRecordA"), 1u);
  EXPECT_EQ(ObjectOf(kO3).in_world(), 1u);
  ended.insert(kO2);
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 0);
  EXPECT_EQ(Stage(), 3);
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1").at(0).words[0], 500u);
  EXPECT_EQ(ObjectOf(kO3).in_world(), 0u);

  clock_word = 1;
  Method("game::GlobalManagerUpdate");
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(Stage(), 3);
  clock_word = 0;
  ClearLog();
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(Stage(), 4);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(CallsOf("CopyTransformState").at(0).words[1], 68u);
  EXPECT_EQ(CallsOf("UpdateAudioState").at(0).words[0], 17u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 1u);
  EXPECT_EQ(CountOf("GlobalManagerFollow"), 1u);

  ended.clear();
  ended.insert(ItemHandle(0));
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(u32{M().mode()}, 2u);
  Method("game::GlobalManagerSetMode", 0u);
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  S(0).state() = 1;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(u32{M().mode()}, 1u);
}

// Entry points of the panel and manager levels.
TEST_F(ManagerFixture, LevelScriptStartTwiceAndPanelStep) {
  children[0x4000196] = AddChild(0x4000196, 0x2000800);
  children[0x40002DE] = AddChild(0x40002DE, 0x2000802);
  env().Store<u32>(kLevelPanelOpened.address, 1);
  CallCdecl(EntryOf("game::LevelScriptStart"));
  const u32 first = env().Load<u32>(kLevelPanelPointer.address);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(env().Load<u32>(first), kLevelPanelVtable);
  EXPECT_EQ(env().Load<u32>(kLevelPanelOpened.address), 0u);
  EXPECT_EQ(CallsOf("InitSpriteDefaults").at(0).words[0], first + 656);
  CallCdecl(EntryOf("game::LevelScriptStart"));
  EXPECT_NE(env().Load<u32>(kLevelPanelPointer.address), 0u);
  EXPECT_EQ(CountOf("OpenQuitMenu"), 2u);

  // The panel's table: slot 2 the step, slot 5 the options.
  const u32 panel = env().Load<u32>(kLevelPanelPointer.address);
  const u32 vtable = Allocate(32);
  auto step = std::make_shared<Fake<void(u32), kThis>>([this](Env&, u32 p) {
    log.push_back({"PanelStep", {p}});
  });
  auto options = std::make_shared<Fake<void(u32), kThis>>([this](Env&, u32 p) {
    log.push_back({"PanelOptions", {p}});
  });
  env().Store<u32>(vtable + 8, step->address());
  env().Store<u32>(vtable + 20, options->address());
  env().Store<u32>(panel, vtable);
  env().Store<u8>(panel + 636, 1);
  Actor().id() = 0x40002C4;
  ClearLog();
  CallCdecl(EntryOf("game::LevelPanelStep"));
  CallCdecl(EntryOf("game::LevelPanelStep"));
  EXPECT_EQ(env().Load<u32>(children[0x4000196] + 224), 1u);
  EXPECT_EQ(env().Load<u32>(children[0x40002DE] + 224), 1u);
  EXPECT_EQ(CountOf("FrontEndPlaceItems"), 1u);
  EXPECT_EQ(CountOf("PanelStep"), 2u);
  Actor().id() = 0x4000193;
  env().Store<u8>(panel + 636, 0);
  ClearLog();
  CallCdecl(EntryOf("game::LevelPanelStep"));
  EXPECT_EQ(env().Load<u32>(children[0x4000196] + 224), 0u);
  EXPECT_EQ(CallsOf("BuildQuitMenuLabels").at(0).words[1], 0xFFFFFFFFu);
  EXPECT_EQ(CountOf("ClearFlagBit"), 1u);
  CallCdecl(EntryOf("game::LevelPanelApplyOptions"));
  EXPECT_EQ(CountOf("PanelOptions"), 1u);
  CallCdecl(EntryOf("game::LevelPanelDestroy"));
  EXPECT_EQ(env().Load<u32>(kLevelPanelPointer.address), 0u);
  ClearLog();
  CallCdecl(EntryOf("game::LevelPanelApplyOptions"));
  CallCdecl(EntryOf("game::LevelPanelStep"));
  EXPECT_EQ(CountOf("OptionsApplyValues"), 0u);
  EXPECT_EQ(CountOf("PanelStep"), 0u);
  EXPECT_EQ(CallCdecl(EntryOf("game::ReleaseOptionsObjectThunk")), 7u);
}

TEST_F(ManagerFixture, LevelDepthStepOncePerFlagAndNotAtLimit) {
  Actor().position()[2] = -50.0f;
  env().Store<u32>(kLevelDepthFlag.address, 1);
  CallCdecl(EntryOf("game::LevelDepthStep"));
  EXPECT_EQ(CountOf("UpdateAudioState"), 0u);
  Actor().position()[2] = -51.0f;
  CallCdecl(EntryOf("game::LevelDepthStep"));
  CallCdecl(EntryOf("game::LevelDepthStep"));
  EXPECT_EQ(CountOf("UpdateAudioState"), 1u);
  EXPECT_EQ(env().Load<u32>(kLevelDepthFlag.address), 0u);
  children[0x40000C1] = AddChild(0x40000C1, 0x2000810);
  CallCdecl(EntryOf("game::FindLevelSwitches"));
  EXPECT_EQ(env().Load<u32>(kLevelSwitchA.address), children[0x40000C1]);
  EXPECT_EQ(env().Load<u32>(kLevelSwitchB.address), 0u);
}

f32 F(u32 word) {
  return std::bit_cast<f32>(word);
}

// The scene: the manager's launcher A fired in mode 2 with no station free starts at the
// anchor plus the stored offset, climbs on ticks of 31 ms (not 30), homes straight at the
// focus record with its speed cycling 0.5, + Si, back to 0.5, and on the active pair's
// second object touching the focus record closes the mode and, in stage 8, cuts the camera
// on the anchor; its landing ends with sound record 1 stopped.
TEST_F(ManagerFixture, ManagerLauncherAStepClimbsHomesAndTouchesThePair) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  for (u32 e = 0; e < 4; ++e) S(e).state() = 2;
  GlobalManagerSetMode(g, Self(), 2);
  m.sequence() = 0;
  const auto a = m.a_matrix();
  const u32 stored = self + GlobalManager::kAStored;
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(stored + 4 * i, 0.0f);
  g.Store<f32>(stored + 36, 1.0f);
  const f32 anchor[] = {10.0f, 0.0f, -400.0f};
  const f32 base[] = {0.0f, 1.0f, 0.0f};
  const f32 offset[] = {1.0f, 3.0f, 3.0f};
  for (u32 k = 0; k < 3; ++k) {
    m.anchor()[12 + k] = anchor[k];
    m.base()[12 + k] = base[k];
    g.Store<f32>(stored + 48 + 4 * k, offset[k]);
  }
  PlaceFocus(0x4000001, 11.0f, -387.0f);
  Actor().position()[1] = 30.0f;
  Actor().box()[0] = 12.0f;
  ClearLog();
  ManagerLauncherAFire(g, Self());
  EXPECT_EQ(u32{m.a_state()}, 3u);
  EXPECT_EQ(f32{m.a_speed()}, 1.0f);
  EXPECT_EQ((std::vector<f32>{a[12], a[13], a[14]}), (std::vector<f32>{11.0f, 2.0f, -397.0f}));
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x200001Fu);
  const auto created = CallsOf("ComponentRefCreateAt").at(0);
  EXPECT_EQ(created.words[0], self + 464);
  EXPECT_EQ(F(created.words[4]), 2.0f);
  const auto trail = CallsOf("ComponentRefSetPosition").at(0);
  EXPECT_EQ(trail.words[0], self + 2064);
  EXPECT_EQ(F(trail.words[4]), 0.0f);

  u32 now = 1000;
  g.Store<u32>(0x334BE4, now);
  SetTime(now + 30);
  ManagerLauncherAStep(g, Self());
  EXPECT_EQ(f32{a[13]}, 2.0f);
  EXPECT_EQ(f32{Actor().position()[1]}, 30.0f);
  SetTime(now += 31);
  ManagerLauncherAStep(g, Self());
  EXPECT_EQ(f32{a[13]}, 4.5f);
  EXPECT_EQ(f32{Actor().position()[1]}, 5.0f);
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 1u);
  EXPECT_EQ(CallsOf("UpdateSoundSource").back().words[0], kManagerSound1);
  while (m.a_state() == 3 && a[13] < 50.0f) {
    SetTime(now += 31);
    ManagerLauncherAStep(g, Self());
  }
  EXPECT_EQ(u32{m.a_state()}, 1u);
  EXPECT_EQ(f32{a[13]}, 12.0f);
  EXPECT_EQ(f32{m.a_speed()}, 0.5f);

  // Homing with the climb 0 aims straight at the focus record.
  ClearLog();
  std::vector<f32> speeds;
  for (u32 tick = 0; tick < 3; ++tick) {
    SetTime(now += 31);
    ManagerLauncherAStep(g, Self());
    speeds.push_back(m.a_speed());
  }
  EXPECT_EQ(speeds, (std::vector<f32>{0.75f, 1.0f, 0.5f}));
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 0u);
  EXPECT_NEAR(f32{a[8]}, 0.0f, 1e-6);
  EXPECT_LT(f32{a[9]}, 0.0f);
  EXPECT_GT(f32{a[10]}, 0.0f);
  EXPECT_EQ(u32{m.a_state()}, 1u);

  // The pair's second object now touches the focus record, in stage 8.
  for (u32 k = 0; k < 3; ++k) {
    Actor().box()[k] = Actor().position()[k] + 1.0f;
    Actor().box()[3 + k] = Actor().position()[k] - 1.0f;
  }
  boxes[ItemId(8) * 8] = {Actor().position()[0] + 0.5f, 5.5f, Actor().position()[2] + 0.5f,
                          Actor().position()[0] - 0.5f, 4.5f, Actor().position()[2] - 0.5f};
  SetStage(8);
  ClearLog();
  ManagerLauncherAStep(g, Self());
  EXPECT_EQ(u32{m.mode()}, 3u);
  EXPECT_EQ(u32{m.a_state()}, 2u);
  EXPECT_EQ(Stage(), 9u);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  const auto cut = CallsOf("ViewRecordA").at(0);
  EXPECT_EQ(cut.words[2], 10000u);
  EXPECT_EQ(cut.words[3], 0u);
  EXPECT_EQ(F(cut.words[4]), 10.0f);
  EXPECT_EQ(F(cut.words[6]), -400.0f);
  std::vector<u32> cues;
  for (const auto& call : CallsOf("PlaySoundCue")) cues.push_back(call.words[0]);
  EXPECT_EQ(cues, (std::vector<u32>{0x2000029u, 0x2000021u}));
  EXPECT_EQ(CallsOf("StopSoundHandle").at(0).words[0], kManagerSound2);
  EXPECT_EQ(ObjectOf(ItemHandle(24)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(25)).in_world(), 1u);

  ended.insert(ItemHandle(25));
  ClearLog();
  ManagerLauncherAStep(g, Self());
  EXPECT_EQ(u32{m.a_state()}, 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(25)).in_world(), 0u);
  EXPECT_EQ(CallsOf("StopSoundHandle").at(0).words[0], kManagerSound1);
}

// The aim at the focus record: the point lifted by [0x2B9B2C], the position kept.
TEST_F(ManagerFixture, ManagerLauncherAAimAtFocusLiftsThePoint) {
  Create();
  Env g = env();
  const auto a = M().a_matrix();
  for (u32 i = 0; i < 16; ++i) a[i] = 0.0f;
  a[12] = 4.0f;
  a[13] = 1.0f;
  a[14] = 3.0f;
  PlaceFocus(0x4000001, 4.0f, 6.0f);
  Actor().position()[1] = 4.0f;
  ManagerLauncherAAimAtFocus(g, Self());
  EXPECT_EQ(f32{a[8]}, 0.0f);
  EXPECT_NEAR(f32{a[9]}, 0.8f, 1e-6);
  EXPECT_NEAR(f32{a[10]}, 0.6f, 1e-6);
  EXPECT_EQ((std::vector<f32>{a[12], a[13], a[14]}), (std::vector<f32>{4.0f, 1.0f, 3.0f}));
  EXPECT_EQ(f32{Actor().position()[1]}, 4.0f);
}

// The contact test's gates: the focus index in range gives 1 without the probe's knock-back;
// the probe's touch knocks the focus record back unless spared or its marker is cleared;
// with a free station the pair is not looked at; none free with mode 6 or above gives 1;
// launcher A below [0x2BB730] alone gives 1; records the level lacked and boxes not filled
// touch nothing.
TEST_F(ManagerFixture, GlobalManagerCheckContactGates) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  const auto launcher = m.a_matrix();
  const auto at_focus = [&](bool on) {
    for (u32 k = 0; k < 3; ++k) {
      Actor().box()[k] = 1.0f;
      Actor().box()[3 + k] = -1.0f;
      launcher[12 + k] = on ? 0.0f : 50.0f;
    }
  };
  struct Case {
    const char* name;
    bool probe;
    u32 index;
    u32 spare;
    u32 cleared;
    u32 expect;
    u32 knocks;
  };
  const Case cases[] = {
      {"in range", true, 20, 0, 0, 1, 0}, {"probe", true, 0, 0, 0, 1, 1},
      {"spared", true, 0, 2, 0, 1, 0},    {"cleared", true, 0, 0, 1, 1, 0},
      {"nothing", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    at_focus(c.probe);
    index_in_range = c.index != 0 ? 1u : 0u;
    g[kShuttleSpareWord] = c.spare;
    marker_cleared = c.cleared;
    ClearLog();
    EXPECT_EQ(GlobalManagerCheckContact(g, Self()), c.expect) << c.name;
    EXPECT_EQ(CountOf("ApplyObjectAction"), c.knocks) << c.name;
  }
  index_in_range = 0;
  g[kShuttleSpareWord] = 0;
  marker_cleared = 0;
  at_focus(false);

  // A free station: its objects are tested, the pair is not.
  S(0).state() = 2;
  GlobalManagerSetMode(g, Self(), 2);
  boxes[ItemId(8) * 8] = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f};
  ClearLog();
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 0u);
  EXPECT_EQ(u32{m.mode()}, 2u);
  for (const auto& call : CallsOf("ChildGetBox")) EXPECT_NE(call.words[1], ItemId(8));
  EXPECT_EQ(CountOf("HandleFindChildAction"), 4u);
  parts[ItemId(16)] = 3;
  boxes[ItemId(16) * 8 + 2] = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f};
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
  EXPECT_EQ(u32{S(0).state()}, 2u);

  // None free: mode 99 gives 1; below the height limit alone gives 1.
  for (u32 e = 0; e < 4; ++e) S(e).state() = 2;
  boxes.clear();
  m.mode() = 99;
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
  m.mode() = 2;
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 0u);
  launcher[13] = -101.0f;
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
  launcher[13] = 50.0f;

  // The pair's record missing, or its box not filled, touches nothing.
  const u32 pair = m.seconds()[2];
  m.seconds()[2] = 0;
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 0u);
  m.seconds()[2] = pair;
  boxes[ItemId(8) * 8] = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f};
  refused.insert(ItemId(8));
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 0u);
  EXPECT_EQ(u32{m.mode()}, 2u);
  refused.clear();

  // Station records the level lacked are passed over, free or not.
  S(0).state() = 0;
  S(0).children()[0] = 0;
  m.station_records()[0] = 0;
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 0u);
  EXPECT_EQ(u32{S(0).state()}, 0u);

  m.mode() = 3;
  ClearLog();
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);
}

// A station's first object touching the focus record opens that station only: its objects
// swapped, cue 0x2000026, cut B on the fixed point lasting 5000 ms in stage 7 and 1000 ms
// otherwise, the stage byte one on. A refused shot record skips the cut but the stage still
// moves; cut A with the opening running shoots from the origin.
TEST_F(ManagerFixture, GlobalManagerCheckContactOpensOneStationWithCutB) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  for (u32 k = 0; k < 3; ++k) {
    Actor().box()[k] = 1.0f;
    Actor().box()[3 + k] = -1.0f;
    m.a_matrix()[12 + k] = 50.0f;
  }
  const std::vector<f32> touching = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f};
  boxes[StationChildId(1) * 8] = touching;
  boxes[StationChildId(2) * 8] = touching;
  struct Case {
    u8 stage;
    bool refuse;
    u32 duration;
  };
  for (const Case& c : {Case{7, false, 5000}, Case{3, false, 1000}, Case{5, true, 0}}) {
    for (u32 e = 0; e < 4; ++e) S(e).state() = 0;
    SetStage(c.stage);
    refuse_shot = c.refuse;
    ClearLog();
    EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
    EXPECT_EQ(u32{S(1).state()}, 1u);
    EXPECT_EQ(u32{S(2).state()}, 0u);
    EXPECT_EQ(Stage(), c.stage + 1);
    EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000026u);
    EXPECT_EQ(ObjectOf(StationHandle(1)).in_world(), 0u);
    EXPECT_EQ(ObjectOf(StationHandle(5)).in_world(), 0u);
    EXPECT_EQ(ObjectOf(StationHandle(9)).in_world(), 1u);
    EXPECT_EQ(ObjectOf(ItemHandle(13)).in_world(), 0u);
    EXPECT_EQ(ObjectOf(ItemHandle(21)).in_world(), 1u);
    EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 752 + 224 + 16);
    if (c.refuse) {
      EXPECT_EQ(CountOf("ViewRecordA"), 0u);
      continue;
    }
    const auto cut = CallsOf("ViewRecordA").at(0);
    EXPECT_EQ(cut.words[2], c.duration);
    EXPECT_EQ(cut.words[3], 1u);
    EXPECT_EQ((std::vector<f32>{F(cut.words[4]), F(cut.words[5]), F(cut.words[6])}),
              (std::vector<f32>{-25.0f, 0.0f, -415.0f}));
  }
  refuse_shot = false;

  // Cut A while the opening runs: the shot from (0, 0, 0).
  for (u32 e = 0; e < 4; ++e) S(e).state() = 2;
  boxes.clear();
  GlobalManagerSetMode(g, Self(), 1);
  boxes[ItemId(7) * 8] = touching;
  m.sequence() = 1;
  m.anchor()[12] = 10.0f;
  SetStage(8);
  ClearLog();
  EXPECT_EQ(GlobalManagerCheckContact(g, Self()), 1u);
  const auto cut = CallsOf("ViewRecordA").at(0);
  EXPECT_EQ((std::vector<f32>{F(cut.words[4]), F(cut.words[5]), F(cut.words[6])}),
            (std::vector<f32>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(u32{m.mode()}, 3u);
}

// The manager's launcher B: fired at the anchor along the stored offset, with cue 0x2000022;
// the burst clears the trail's elements and plays 0x2000023; every fragment hits at once in
// mode 3, each impact posting cue 0x2000024 at the burst point with 90.
TEST_F(ManagerFixture, ManagerLauncherBStepDifferences) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  const u32 b = self + GlobalManager::kLauncherB;
  const auto stored = g[Guest<ShuttleLauncherB>{b}].stored();
  for (u32 i = 0; i < 16; ++i) stored[i] = 0.0f;
  stored[8] = 1.0f;
  stored[13] = 75.0f;
  stored[14] = 4.0f;
  for (u32 k = 0; k < 3; ++k) m.base()[12 + k] = 0.0f;
  m.base()[13] = 1.0f;
  m.base()[14] = 1.0f;
  const f32 anchor[] = {10.0f, 2.0f, -400.0f};
  for (u32 k = 0; k < 16; ++k) m.anchor()[k] = 0.0f;
  for (u32 k = 0; k < 3; ++k) m.anchor()[12 + k] = anchor[k];
  m.anchor()[8] = 0.6f;
  m.anchor()[10] = 0.8f;
  PlaceFocus(0x4000001, 3.0f, -390.0f);
  ClearLog();
  ManagerLauncherBFire(g, Self());
  const ShuttleLauncherB l = g[Guest<ShuttleLauncherB>{b}];
  EXPECT_EQ(s32{l.state()}, 1);
  EXPECT_EQ((std::vector<f32>{l.positions()[0], l.positions()[1], l.positions()[2]}),
            (std::vector<f32>{10.0f + 0.6f * 3.0f, 76.0f, -400.0f + 0.8f * 3.0f}));
  EXPECT_EQ((std::vector<f32>{l.target()[0], l.target()[1], l.target()[2]}),
            (std::vector<f32>{3.0f, 70.0f, -390.0f}));
  EXPECT_EQ(f32{l.velocity()[0]}, 2.0f);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 368);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000022u);
  ManagerLauncherBFire(g, Self());
  EXPECT_EQ(CountOf("PlaySoundCue"), 1u);

  ClearLog();
  ManagerLauncherBStep(g, Self());
  EXPECT_EQ(s32{l.state()}, 2);
  EXPECT_EQ(CallsOf("ComponentRefClearElements").at(0).words[0], b + 224);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000023u);

  ended.insert(l.impacts()[0]);
  ManagerLauncherBStep(g, Self());
  ASSERT_EQ(s32{l.state()}, 3);
  m.mode() = 3;
  ClearLog();
  ManagerLauncherBStep(g, Self());
  const auto posts = CallsOf("PostSoundPosition");
  ASSERT_EQ(posts.size(), 5u);
  for (const auto& post : posts) {
    EXPECT_EQ(post.words[0], 0x2000024u);
    EXPECT_EQ(post.words[2], 90u);
    EXPECT_EQ(F(post.words[4]), 76.0f);
  }
  for (u32 k = 1; k <= 5; ++k) gone.insert(l.flying()[k]);
  for (u32 k = 1; k <= 5; ++k) gone.insert(l.impacts()[k]);
  ManagerLauncherBStep(g, Self());
  EXPECT_EQ(s32{l.state()}, 0);
}

// The manager's fragment test: mode 3 hits at once; the focus record met while its index is
// in 19..32 is not knocked back and the other tests run; met with its marker cleared, a hit
// without knock-back; a fragment exactly at the floor hits; no free station with mode 99
// hits; a free station's object, a chosen variant and a waiting station's first record are
// tested; a missing fragment record meets nothing.
TEST_F(ManagerFixture, ManagerFragmentHitOrderAndFaults) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  const u32 k = 3;
  const u32 id = ItemId(26 + 2 * k);
  const auto y =
      g[Guest<ShuttleLauncherB>{self + GlobalManager::kLauncherB}].positions()[3 * k + 1];
  y = 30.0f;
  m.mode() = 3;
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);
  m.mode() = 2;
  const std::vector<f32> at_30 = {30.5f, 30.5f, 0.5f, 29.5f, 29.5f, -0.5f};
  boxes[id * 8] = at_30;
  for (u32 i = 0; i < 3; ++i) {
    Actor().box()[i] = i == 2 ? 1.0f : 31.0f;
    Actor().box()[3 + i] = i == 2 ? -1.0f : 29.0f;
  }
  index_in_range = 1;
  ClearLog();
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 0u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);
  EXPECT_EQ(CountOf("HandleFindChildAction"), 4u);
  index_in_range = 0;
  marker_cleared = 1;
  ClearLog();
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);
  marker_cleared = 0;
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 19u);
  index_in_range = 1;

  y = 1.0f;
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 1u);
  y = 30.0f;
  // The tests past the floor, each made to meet in turn.
  struct Case {
    const char* name;
    u32 states[4];
    u32 mode;
    u32 chosen;
    u32 box_id;
  };
  const Case cases[] = {
      {"free station's object", {0, 2, 2, 2}, 2, 0, ItemId(12)},
      {"open station's object", {1, 0, 2, 2}, 2, 0, ItemId(16)},
      {"pair", {2, 2, 2, 2}, 2, 0, ItemId(8)},
      {"no pair", {2, 2, 2, 2}, 99, 0, 0},
      {"variant", {2, 2, 2, 2}, 2, 2, VariantChildId(4)},
      {"waiting station", {0, 2, 2, 2}, 2, 0, StationChildId(0)},
  };
  for (const Case& c : cases) {
    for (u32 e = 0; e < 4; ++e) S(e).state() = c.states[e];
    m.mode() = c.mode;
    V(0).chosen() = c.chosen;
    boxes.clear();
    boxes[id * 8] = at_30;
    EXPECT_EQ(ManagerFragmentHit(g, Self(), k), c.box_id == 0 ? 1u : 0u) << c.name;
    if (c.box_id == 0) continue;
    boxes[c.box_id * 8] = {31.0f, 31.0f, 1.0f, 29.0f, 29.0f, -1.0f};
    EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 1u) << c.name;
  }
  V(0).chosen() = 0;
  m.b_shell_children()[k] = 0;
  EXPECT_EQ(ManagerFragmentHit(g, Self(), k), 0u);
}

// The patrol along its four sides: a step past the end clamps and turns in the same frame;
// x exactly at [0x2BB850] takes the corner's ≤ branch; passing the focus record turns; with
// the turn byte 0 the anchor stays clamped at the corner; the anchor marked and sound 2 moved.
TEST_F(ManagerFixture, GlobalManagerPatrolClampsAndTurns) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  const auto p = m.anchor();
  struct Case {
    const char* name;
    u32 direction;
    f32 x, z;
    f32 fx, fz;
    u8 turn;
    f32 x_after, z_after;
    u32 mode_after, direction_after;
  };
  // 100 ms at 0.01 a millisecond: a step of 1.
  const Case cases[] = {
      {"past the end", 0, -30.0f, -360.5f, 0.0f, 0.0f, 1, -30.0f, -355.0f, 5, 3},
      {"corner at the low x", 0, -70.0f, -360.5f, 0.0f, 0.0f, 1, -75.0f, -355.0f, 5, 3},
      {"corner past the high x", 0, 20.0f, -360.5f, 0.0f, 0.0f, 1, 25.0f, -355.0f, 4, 1},
      {"passing the focus", 0, -30.0f, -400.0f, -40.0f, -399.5f, 1, -30.0f, -399.0f, 4, 1},
      {"not yet passing", 0, -30.0f, -400.0f, -40.0f, -398.0f, 1, -30.0f, -399.0f, 0, 0},
      {"turn byte 0", 0, -30.0f, -360.5f, 0.0f, 0.0f, 0, -30.0f, -355.0f, 0, 0},
      {"minus x to the corner", 1, -69.5f, -400.0f, 0.0f, 0.0f, 1, -75.0f, -400.0f, 5, 0},
      {"minus z below the low z", 2, 0.0f, -449.5f, 5.0f, 0.0f, 1, 0.0f, -455.0f, 4, 3},
      {"plus x at the high z", 3, 19.5f, -360.0f, 0.0f, 0.0f, 1, 25.0f, -355.0f, 5, 2},
  };
  for (const Case& c : cases) {
    GlobalManagerSetMode(g, Self(), 0);
    m.direction() = static_cast<s32>(c.direction);
    p[12] = c.x;
    p[14] = c.z;
    PlaceFocus(0x4000001, c.fx, c.fz);
    m.turn() = c.turn;
    SetTime(1000);
    SetTime(1100);
    ClearLog();
    GlobalManagerPatrol(g, Self());
    EXPECT_EQ(f32{p[12]}, c.x_after) << c.name;
    EXPECT_EQ(f32{p[14]}, c.z_after) << c.name;
    EXPECT_EQ(u32{m.mode()}, c.mode_after) << c.name;
    EXPECT_EQ(s32{m.direction()}, static_cast<s32>(c.direction_after)) << c.name;
    EXPECT_EQ(CallsOf("UpdateSoundSource").at(0).words[0], kManagerSound2) << c.name;
  }
  // The turn byte 0 keeps the anchor clamped at the corner frame after frame.
  GlobalManagerSetMode(g, Self(), 0);
  m.direction() = 0;
  m.turn() = 0;
  p[14] = -356.0f;
  for (u32 frame = 0; frame < 3; ++frame) {
    SetTime(1100 + 100 * (frame + 1));
    GlobalManagerPatrol(g, Self());
    EXPECT_EQ(f32{p[14]}, -355.0f);
    EXPECT_EQ(s32{m.direction()}, 0);
  }
  // Any mode but 0 stops it.
  GlobalManagerSetMode(g, Self(), 4);
  p[14] = -400.0f;
  GlobalManagerPatrol(g, Self());
  EXPECT_EQ(f32{p[14]}, -400.0f);
}

// The follow step: the restart once each time the focus index enters 19..32 after being
// outside, only with the sequence state 0; in stage 10 with no view records the camera
// vector is set towards the anchor, action 17 applied and stage 11.
TEST_F(ManagerFixture, GlobalManagerFollowRestartOncePerEntryAndStageTen) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  m.sequence() = 0;
  const auto run = [&](s32 index) {
    Actor().index() = index;
    SetStage(6);
    GlobalManagerFollow(g, Self());
    return Stage() == 4;
  };
  EXPECT_FALSE(run(20));
  EXPECT_FALSE(run(5));
  S(1).state() = 3;
  m.a_state() = 2;
  m.b_state() = 3;
  m.direction() = 2;
  EXPECT_TRUE(run(20));
  EXPECT_EQ(u32{S(1).state()}, 0u);
  EXPECT_EQ(u32{m.a_state()}, 0u);
  EXPECT_EQ(s32{m.b_state()}, 0);
  EXPECT_EQ(s32{m.direction()}, 0);
  EXPECT_EQ(u32{m.mode()}, 0u);
  EXPECT_EQ(f32{m.a_speed()}, 1.0f);
  EXPECT_EQ(ObjectOf(ItemHandle(12)).in_world(), 1u);
  EXPECT_EQ(ObjectOf(ItemHandle(16)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(StationHandle(9)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(StationHandle(1)).in_world(), 1u);
  EXPECT_FALSE(run(21));
  EXPECT_FALSE(run(33));
  m.sequence() = 1;
  EXPECT_FALSE(run(20));

  // Index 17: the motion vectors from the block of three.
  ClearLog();
  Actor().index() = 17;
  GlobalManagerFollow(g, Self());
  const auto block = CallsOf("ComputeMotionVectorsB").at(0);
  EXPECT_EQ(block.words[0], actor + 944);
  const auto turned = CallsOf("ComputeMotionVectorsC").at(0);
  EXPECT_EQ(turned.words[0], block.words[1] + 24);
  EXPECT_EQ(turned.words[1], self + 3240);
  const auto first = CallsOf("ComputeMotionVectorsA").at(0);
  EXPECT_EQ(first.words[1], block.words[1] + 24);
  EXPECT_EQ(first.words[2], block.words[1] + 12);
  // A clip at or past [0x2BB278]: the camera vector itself.
  animation_time = 1.0;
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 1u);
  EXPECT_EQ(CallsOf("ComputeMotionVectorsA").at(1).words[1], self + 3240);

  m.anchor()[12] = 10.0f;
  m.anchor()[13] = 0.0f;
  m.anchor()[14] = 0.0f;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Actor().position()[1] = 0.0f;
  Actor().flags() = 0;
  SetStage(10);
  view_list = 1;
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(Stage(), 10u);
  view_list = 0;
  ClearLog();
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(Stage(), 11u);
  EXPECT_EQ(g.Load<f32>(self + 3240), 1.0f);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 17u);
  EXPECT_EQ(u32{Actor().flags()}, 1u);
}

// The debug drawing: the stations' objects and first records, the chosen variants, then the
// focus box in the colour of the zone code, and the colour put back.
TEST_F(ManagerFixture, GlobalManagerDebugDrawColourByZone) {
  Create();
  Env g = env();
  boxes[ItemId(12) * 8] = {1, 1, 1, 0, 0, 0};
  boxes[StationChildId(0) * 8] = {2, 2, 2, 0, 0, 0};
  V(0).chosen() = 1;
  boxes[VariantChildId(0) * 8] = {3, 3, 3, 0, 0, 0};
  M().sequence() = 0;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  ClearLog();
  GlobalManagerDebugDraw(g, Self());
  const auto draws = CallsOf("DrawBoxOutline");
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(F(draws[0].words[3]), 1.0f);
  EXPECT_EQ(F(draws[1].words[3]), 2.0f);
  EXPECT_EQ(F(draws[2].words[3]), 3.0f);
  EXPECT_EQ(draws[3].words[0], actor + 272);
  EXPECT_EQ(draws[3].words[6], 0xFF00FF00u);
  EXPECT_EQ(g.Load<u32>(0x33939C), 0u);
}

}  // namespace
}  // namespace qv::game
