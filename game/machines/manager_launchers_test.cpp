// The global manager's level entry points of the panel, switch and manager levels, its
// launchers, its contact checks and the fragments' hits.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/manager_fixture.h"
#include "game/records/shell.h"

namespace qv::game::manager_testing::manager_launchers_test {
namespace {

// Entry points of the panel and manager levels.
TEST_F(ManagerFixture, LevelScriptStartTwiceAndPanelStep) {
  children[0x4000196] = AddChild(0x4000196, 0x2000800);
  children[0x40002DE] = AddChild(0x40002DE, 0x2000802);
  env().Store<u32>(kLevelPanelOpened.address, 1);
  CallCdecl(testing::SymbolNamed("game::LevelScriptStart"));
  const u32 first = env().Load<u32>(kLevelPanelPointer.address);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(env().Load<u32>(first), kLevelPanelVtable);
  EXPECT_EQ(env().Load<u32>(kLevelPanelOpened.address), 0u);
  EXPECT_EQ(CallsOf("InitSpriteDefaults").at(0).words[0], first + 656);
  CallCdecl(testing::SymbolNamed("game::LevelScriptStart"));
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
  CallCdecl(testing::SymbolNamed("game::LevelPanelStep"));
  CallCdecl(testing::SymbolNamed("game::LevelPanelStep"));
  EXPECT_EQ(env().Load<u32>(children[0x4000196] + 224), 1u);
  EXPECT_EQ(env().Load<u32>(children[0x40002DE] + 224), 1u);
  EXPECT_EQ(CountOf("FrontEndPlaceItems"), 1u);
  EXPECT_EQ(CountOf("PanelStep"), 2u);
  Actor().id() = 0x4000193;
  env().Store<u8>(panel + 636, 0);
  ClearLog();
  CallCdecl(testing::SymbolNamed("game::LevelPanelStep"));
  EXPECT_EQ(env().Load<u32>(children[0x4000196] + 224), 0u);
  EXPECT_EQ(CallsOf("BuildQuitMenuLabels").at(0).words[1], 0xFFFFFFFFu);
  EXPECT_EQ(CountOf("ClearFlagBit"), 1u);
  CallCdecl(testing::SymbolNamed("game::LevelPanelApplyOptions"));
  EXPECT_EQ(CountOf("PanelOptions"), 1u);
  CallCdecl(testing::SymbolNamed("game::LevelPanelDestroy"));
  EXPECT_EQ(env().Load<u32>(kLevelPanelPointer.address), 0u);
  ClearLog();
  CallCdecl(testing::SymbolNamed("game::LevelPanelApplyOptions"));
  CallCdecl(testing::SymbolNamed("game::LevelPanelStep"));
  EXPECT_EQ(CountOf("OptionsApplyValues"), 0u);
  EXPECT_EQ(CountOf("PanelStep"), 0u);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::ReleaseOptionsObjectThunk")), 7u);
}

TEST_F(ManagerFixture, LevelDepthStepOncePerFlagAndNotAtLimit) {
  Actor().position()[2] = -50.0f;
  env().Store<u32>(kLevelDepthFlag.address, 1);
  CallCdecl(testing::SymbolNamed("game::LevelDepthStep"));
  EXPECT_EQ(CountOf("UpdateAudioState"), 0u);
  Actor().position()[2] = -51.0f;
  CallCdecl(testing::SymbolNamed("game::LevelDepthStep"));
  CallCdecl(testing::SymbolNamed("game::LevelDepthStep"));
  EXPECT_EQ(CountOf("UpdateAudioState"), 1u);
  EXPECT_EQ(env().Load<u32>(kLevelDepthFlag.address), 0u);
  children[0x40000C1] = AddChild(0x40000C1, 0x2000810);
  CallCdecl(testing::SymbolNamed("game::FindLevelSwitches"));
  EXPECT_EQ(env().Load<u32>(kLevelSwitchA.address), children[0x40000C1]);
  EXPECT_EQ(env().Load<u32>(kLevelSwitchB.address), 0u);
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
  const auto cut = CallsOf("AddCameraZone").at(0);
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
    g[CurrentShell(g)].mode() = c.spare;
    marker_cleared = c.cleared;
    ClearLog();
    EXPECT_EQ(GlobalManagerCheckContact(g, Self()), c.expect) << c.name;
    EXPECT_EQ(CountOf("ApplyObjectAction"), c.knocks) << c.name;
  }
  index_in_range = 0;
  g[CurrentShell(g)].mode() = 0;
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
      EXPECT_EQ(CountOf("AddCameraZone"), 0u);
      continue;
    }
    const auto cut = CallsOf("AddCameraZone").at(0);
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
  const auto cut = CallsOf("AddCameraZone").at(0);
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

}  // namespace
}  // namespace qv::game::manager_testing::manager_launchers_test
