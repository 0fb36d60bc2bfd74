// The stage actor's shots over frames with the state table planted: a launch that waits for
// its delay, the launch's course, velocity and sounds by phase and shot, the flight and the
// ordered landing, a landed shot falling off the platform and phase 2's hold, the end with
// and without a level object, the touch test in every state, and aims from less than one
// step to more than a byte of steps away; and the random step of an aim point by code and draw.

#include "game/levels/stage_actor_shots.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/behaviour/stage_records.h"
#include "game/common/image_data.h"
#include "game/levels/testing/level_record_fixture.h"
#include "game/records/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"

namespace qv::game::stage_actor_shots_test {
namespace {

using testing::SceneCall;

// The state table as the volley and the stop expect it: 0 flight, 1 landed, 2 idle,
// 3 launch, 4 end.
constexpr u32 kStateLabels[5] = {0xB295F, 0xB2ACD, 0xB2C41, 0xB27A6, 0xB2C0B};
constexpr u32 kShotTemplate = 0x7100020;

class StageActorShotTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    for (u32 k = 0; k < 5; ++k) g.Store<u32>(kShotStateTable + 4 * k, kStateLabels[k]);
    g[kGridPitchMargin] = 1.0f;
    g[kPatchWeight4] = 0.5f;
    g[kFloatZero] = 0.25f;  // the launch's drop below the actor's matrix
    for (u32 m = 0; m < 3; ++m) {
      g.Store<f32>(kLevelModeConstants + LevelModeConstants::kSize * m + 12, 1.5f);
    }
    AddLevelObject(kShotTemplate);
    for (u32 k = 0; k < 16; ++k) g.Store<f32>(R().display_matrix() + 4 * k, 0.0f);
    R().display_position()[0] = 1.0f;
    R().display_position()[1] = 4.25f;
    R().display_position()[2] = 2.0f;
    FakeBatch batch(*this);
    Logged<Convention::kStdcall, u32, u32, u32>(
        sym::game::BoxSurfaceHitsBox.address, [this](Env& e, u32 box, u32) {
          for (u32 i = 0; i < 6; ++i) log.back().words.push_back(e.Load<u32>(box + 4 * i));
          return touching;
        });
    Heard<kThis, u32, u32>(sym::game::LevelSwitchDisplaySlot.address);
    Logged<kThis, u32, u32, u32>(sym::game::ModeNodeHasPointNear.address,
                                 [this](Env&, u32, u32) { return on_platform; });
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kPlain, f32, u32>(sym::game::Vec3Length.address, [](Env& e, u32 v) {
      const f64 x = e.Load<f32>(v), y = e.Load<f32>(v + 4), z = e.Load<f32>(v + 8);
      return static_cast<f32>(std::sqrt(x * x + y * y + z * z));
    });
    Logged<kPlain, void, u32, u32, u32>(sym::game::PostSoundPosition.address,
                                        [this](Env& e, u32, u32 v, u32) {
                                          for (u32 i = 0; i < 3; ++i)
                                            log.back().words.push_back(e.Load<u32>(v + 4 * i));
                                        });
  }
  LevelEntry Shot(u32 k) { return env()[R().entry(k)]; }
  // Shot k live in `state`, at (x, y, z), with its aim point, fired at 1000 with no delay.
  LevelEntry Live(u32 k, u32 state, f32 x, f32 y, f32 z) {
    const LevelEntry s = Shot(k);
    s.id() = kShotTemplate;
    s.active() = 1;
    s.state() = state;
    s.launched() = 1000;
    s.strength() = 0;
    const u32 v = s.matrix() + 48;
    env().Store<f32>(v, x);
    env().Store<f32>(v + 4, y);
    env().Store<f32>(v + 8, z);
    return s;
  }
  f32 Position(u32 k, u32 i) { return env().Load<f32>(Shot(k).matrix() + 48 + 4 * i); }
  void Run(u32 k) {
    ClearLog();
    Env g = env();
    StageActorUpdateShot(g, Self(), R().entry(k), k);
  }
  std::vector<SceneCall> Marked(u32 k) { return {{"MatrixMarkChanged", {Shot(k).matrix()}}}; }

  u32 touching = 0;
  u32 on_platform = 0;
};

TEST_F(StageActorShotTest, StageActorUpdateShotWaitsForItsDelayUnmovedAndUnmarked) {
  SetClock(1499, 1400);
  const LevelEntry s = Live(1, 3, 7.0f, 8.0f, 9.0f);
  s.strength() = 500;
  Run(1);
  EXPECT_EQ(Position(1, 1), 8.0f);
  EXPECT_EQ(s.state(), 3u);
  EXPECT_TRUE(CallsOf("MatrixMarkChanged").empty());
  EXPECT_TRUE(CallsOf("LevelObjectCloneById").empty());
  // The touch test ran all the same, and the actor was stamped.
  EXPECT_EQ(CallsOf("BoxSurfaceHitsBox").size(), 1u);
  EXPECT_EQ(R().stamp(), 1499u);
  // At 500 ms past the fire time it launches.
  SetClock(1500, 1499);
  Run(1);
  EXPECT_EQ(s.state(), 0u);
  EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), 2u);
}

TEST_F(StageActorShotTest, StageActorUpdateShotLaunchesFromTheActorWithTheCuesOfPhaseAndShot) {
  struct Case {
    s32 phase;
    u32 k;
    bool cue, audio;
    bool templated = true;  // the level holds an object of the shot's id to clone
  } cases[] = {{2, 0, true, true},       {2, 1, false, false}, {2, 4, false, false},
               {1, 0, true, true},       {1, 3, true, false},  {0, 2, true, false},
               {1, 0, true, true, false}};
  SetClock(2000, 1980);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.phase << " " << c.k << " " << c.templated);
    R().mode() = c.phase;
    const LevelEntry s = Live(c.k, 3, 0.0f, 0.0f, 0.0f);
    if (!c.templated) s.id() = kShotTemplate + 1;
    // From (1, 4, 2), the aim (4, 0, 6): D = (3, -4, 4), L = 6.40, n = 4.
    s.target()[0] = 4.0f;
    s.target()[1] = 0.0f;
    s.target()[2] = 6.0f;
    Run(c.k);
    EXPECT_EQ(Position(c.k, 0), 1.0f);
    EXPECT_EQ(Position(c.k, 1), 4.0f);
    EXPECT_EQ(Position(c.k, 2), 2.0f);
    EXPECT_EQ(s.steps(), 4);
    EXPECT_EQ(s.step()[0], 0.75f);
    EXPECT_EQ(s.step()[1], -1.0f);
    EXPECT_EQ(s.step()[2], 1.0f);
    EXPECT_EQ(s.state(), 0u);
    if (c.templated) {
      ASSERT_NE(s.object(), 0u);
      EXPECT_EQ(CallsOf("LevelObjectSetTransform"),
                (std::vector<SceneCall>{{"LevelObjectSetTransform",
                                         {level_objects, u32{s.object()}, s.matrix() + 48,
                                          Bits(1.0f), Bits(4.0f), Bits(2.0f)}}}));
      EXPECT_EQ(CallsOf("SimBodyClearThunk"),
                (std::vector<SceneCall>{{"SimBodyClearThunk", {u32{s.object()}}}}));
    } else {
      // Without an object the shot flies all the same, and no object call is handed a 0.
      EXPECT_EQ(s.object(), 0u);
      EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
      EXPECT_TRUE(CallsOf("SimBodyClearThunk").empty());
    }
    EXPECT_EQ(CallsOf("PlaySoundCue"),
              (c.cue ? std::vector<SceneCall>{{"PlaySoundCue", {0x200001F, 0}}}
                     : std::vector<SceneCall>{}));
    EXPECT_EQ(
        CallsOf("UpdateAudioState"),
        (c.audio ? std::vector<SceneCall>{{"UpdateAudioState", {29}}} : std::vector<SceneCall>{}));
    // The matrix marked after the copy, and again at the end of the frame.
    EXPECT_EQ(CallsOf("MatrixMarkChanged"),
              (std::vector<SceneCall>{{"MatrixMarkChanged", {s.matrix()}},
                                      {"MatrixMarkChanged", {s.matrix()}}}));
  }
}

TEST_F(StageActorShotTest, StageActorUpdateShotVelocityAtThePrecisionInForce) {
  // D = (5, 0, 0) over 1.5 a step: n = 3, and 5 x (1 / 3) rounds apart in single and double.
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single);
    SetPrecisionSingle(single);
    const LevelEntry s = Live(0, 3, 0.0f, 0.0f, 0.0f);
    s.target()[0] = 6.0f;
    s.target()[1] = 4.0f;
    s.target()[2] = 2.0f;
    Run(0);
    EXPECT_EQ(s.steps(), 3);
    const volatile f32 third = 1.0f / 3.0f;
    const f32 expected = single ? 5.0f * third : static_cast<f32>(5.0 * (1.0 / 3.0));
    EXPECT_EQ(s.step()[0], expected);
  }
}

TEST_F(StageActorShotTest, StageActorUpdateShotLandsAtAnAimOfAnyNumberOfSteps) {
  struct Case {
    f32 steps;
    s8 byte;  // the count's low byte as stored
    u32 whole;
  };
  // Past 127 steps the byte turns negative and past 255 it wraps: the flight keeps the count.
  // Read as a signed byte, the step would be D / -128 = (-3, 4, 0) at 128 steps and D / -56 at
  // 200, away from the aim and rising, so that the shot never lands; at 256 a byte of 0 would
  // divide by zero, and at 300 the step would be D / 44, the whole way in 44 frames.
  const Case cases[] = {{0.5f, 0, 1},    {100, 100, 100}, {127, 127, 127}, {128, -128, 128},
                        {200, -56, 200}, {256, 0, 256},   {300, 44, 300}};
  for (u32 m = 0; m < 3; ++m) {
    env().Store<f32>(kLevelModeConstants + LevelModeConstants::kSize * m + 12, 5.0f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // From (1, 4, 2) down and aside, 5 a step: D = (3, -4, 0) a step.
    const LevelEntry s = Live(0, 3, 0.0f, 0.0f, 0.0f);
    s.target()[0] = 1.0f + 3.0f * c.steps;
    s.target()[1] = 4.0f - 4.0f * c.steps;
    s.target()[2] = 2.0f;
    SetClock(2000, 1990);
    Run(0);
    EXPECT_EQ(s.steps(), c.byte);
    const f32 per = c.steps / static_cast<f32>(c.whole);
    EXPECT_NEAR(s.step()[0], 3.0f * per, 1e-5f);
    EXPECT_NEAR(s.step()[1], -4.0f * per, 1e-5f);
    EXPECT_EQ(s.step()[2], 0.0f);
    // Frames of one time unit each: landed within the count and one.
    u32 frames = 0;
    for (u32 now = 2000; s.state() == 0 && frames <= c.whole + 1; ++frames) {
      SetClock(now + 1000, now);
      now += 1000;
      Run(0);
    }
    EXPECT_EQ(s.state(), 1u);
    EXPECT_LE(frames, c.whole + 1);
    EXPECT_NEAR(Position(0, 0), f32{s.target()[0]}, 3.0f * per + 1e-3f);
  }
}

TEST_F(StageActorShotTest, StageActorUpdateShotFliesAndLandsWithTheCueOfPhaseAndShot) {
  struct Case {
    s32 phase;
    u32 k;
    u32 cue;
  } cases[] = {{2, 0, 0x2000020}, {2, 1, 0x2000021}, {1, 1, 0x2000020}, {0, 3, 0x2000020}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.phase << " " << c.k);
    R().mode() = c.phase;
    const LevelEntry s = Live(c.k, 0, 1.0f, 3.0f, 2.0f);
    const u32 object = AddLevelObject(0x7F00001 + c.k);
    s.object() = object;
    s.step()[0] = 2.0f;
    s.step()[1] = -10.0f;
    s.step()[2] = 4.0f;
    s.target()[1] = 1.0f;
    // 100 ms is a tenth of the time unit: (1.2, 2, 2.4), above the aim's height.
    SetClock(5100, 5000);
    Run(c.k);
    EXPECT_FLOAT_EQ(Position(c.k, 0), 1.2f);
    EXPECT_EQ(Position(c.k, 1), 2.0f);
    EXPECT_FLOAT_EQ(Position(c.k, 2), 2.4f);
    EXPECT_EQ(s.state(), 0u);
    EXPECT_TRUE(CallsOf("PostSoundPosition").empty());
    EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 1u);
    EXPECT_EQ(CallsOf("MatrixMarkChanged"), Marked(c.k));
    // Down to exactly the aim's height: landed, stamped, the cue at the position.
    SetClock(5200, 5100);
    Run(c.k);
    EXPECT_EQ(Position(c.k, 1), 1.0f);
    EXPECT_EQ(s.state(), 1u);
    EXPECT_EQ(s.launched(), 5200u);
    const std::vector<SceneCall> cue = CallsOf("PostSoundPosition");
    ASSERT_EQ(cue.size(), 1u);
    EXPECT_EQ(cue[0].words[0], c.cue);
    EXPECT_EQ(cue[0].words[2], 50u);
    EXPECT_EQ(cue[0].words[4], Bits(1.0f));
  }
}

TEST_F(StageActorShotTest, StageActorUpdateShotLandsOnThePlatformAtItsAimHeightAndNotOnNaN) {
  SetClock(6000, 5000);
  const LevelEntry s = Live(0, 0, 0.0f, 3.0f, 0.0f);
  s.step()[1] = -5.0f;
  s.target()[1] = 1.0f;
  on_platform = 1;
  Run(0);
  EXPECT_EQ(Position(0, 1), 1.0f);
  EXPECT_EQ(s.state(), 1u);
  // A position that is not a number never lands.
  const LevelEntry t = Live(1, 0, 0.0f, std::numeric_limits<f32>::quiet_NaN(), 0.0f);
  t.target()[1] = 1.0f;
  Run(1);
  EXPECT_EQ(t.state(), 0u);
  EXPECT_TRUE(CallsOf("PostSoundPosition").empty());
}

TEST_F(StageActorShotTest, StageActorUpdateShotLandedOffThePlatformFallsAndEnds) {
  R().mode() = 1;
  const LevelEntry s = Live(2, 1, 0.0f, 1.0f, 0.0f);
  const u32 object = AddLevelObject(0x7F00010);
  s.object() = object;
  s.step()[1] = -2.0f;
  SetClock(5500, 5000);
  Run(2);
  // It fell by its own vertical speed over the frame before it ended.
  EXPECT_EQ(CallsOf("LevelObjectSetTransform"),
            (std::vector<SceneCall>{
                {"LevelObjectSetTransform",
                 {level_objects, object, s.matrix() + 48, Bits(0.0f), Bits(0.0f), Bits(0.0f)}}}));
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {object}}}));
  EXPECT_EQ(s.object(), 0u);
  EXPECT_EQ(Position(2, 1), -200.0f);
  EXPECT_EQ(s.active(), 0u);
  EXPECT_EQ(CallsOf("MatrixMarkChanged"), Marked(2));
}

TEST_F(StageActorShotTest, StageActorUpdateShotHoldsPhaseTwosLaterShotsFourSecondsAfterLanding) {
  R().mode() = 2;
  on_platform = 1;
  struct Case {
    u32 k;
    u32 now;
    bool stays;
  } cases[] = {{1, 1000 + 300 + 4000, true},
               {1, 1000 + 300 + 4001, false},
               {4, 1000 + 300 + 10, true},
               {0, 1000 + 300 + 10, false},
               {3, 1000 + 299, false}};  // before its delay the difference wraps: ended
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.k << " " << c.now);
    const LevelEntry s = Live(c.k, 1, 0.0f, 1.0f, 0.0f);
    s.strength() = 300;
    SetClock(c.now, c.now - 10);
    Run(c.k);
    EXPECT_EQ(s.active(), c.stays ? 1u : 0u);
    EXPECT_EQ(Position(c.k, 1), c.stays ? 1.0f : -200.0f);
    EXPECT_EQ(CallsOf("MatrixMarkChanged"), Marked(c.k));
  }
}

TEST_F(StageActorShotTest, StageActorUpdateShotEndsWithOrWithoutItsLevelObject) {
  const u32 object = AddLevelObject(0x7F00020);
  const LevelEntry s = Live(0, 4, 1.0f, 2.0f, 3.0f);
  s.object() = object;
  Run(0);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {object}}}));
  EXPECT_EQ(s.object(), 0u);
  EXPECT_EQ(Position(0, 0), 1.0f);
  EXPECT_EQ(Position(0, 1), -200.0f);
  EXPECT_EQ(s.active(), 0u);
  EXPECT_EQ(CallsOf("MatrixMarkChanged"), Marked(0));
  Live(1, 4, 1.0f, 2.0f, 3.0f);
  Run(1);
  EXPECT_TRUE(CallsOf("SimBodyRestartThunk").empty());
  EXPECT_EQ(Shot(1).active(), 0u);
  // An idle shot only has its matrix marked.
  Live(2, 2, 1.0f, 2.0f, 3.0f);
  Run(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"BoxSurfaceHitsBox", "MatrixMarkChanged"}));
}

TEST_F(StageActorShotTest, StageActorUpdateShotTestsTheTouchInEveryStateUnlessTheModeSpares) {
  struct Case {
    u32 state;
    u32 mode_word;
    bool reacts;
  } cases[] = {{0, 0, true}, {1, 1, true}, {2, 0, true},  {3, 3, true},
               {4, 0, true}, {7, 0, true}, {2, 2, false}, {0, 2, false}};
  touching = 1;
  on_platform = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state << " " << c.mode_word);
    env()[CurrentShell(env())].mode() = c.mode_word;
    Live(0, c.state, 1.0f, 2.0f, 3.0f).strength() = 1 << 30;
    R().stamp() = 0;
    SetClock(1200, 1100);
    Run(0);
    // The box: half size 1 about x and z, from y 2 up to 2 + 1 + 0.5.
    const std::vector<SceneCall> box = CallsOf("BoxSurfaceHitsBox");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].words[1], Actor().box().Address());
    EXPECT_EQ(
        std::vector<u32>(box[0].words.begin() + 2, box[0].words.end()),
        (std::vector<u32>{Bits(2.0f), Bits(3.5f), Bits(4.0f), Bits(0.0f), Bits(2.0f), Bits(2.0f)}));
    EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot"),
              (c.reacts ? std::vector<SceneCall>{{"LevelSwitchDisplaySlot", {record, 6}}}
                        : std::vector<SceneCall>{}));
    EXPECT_EQ(CallsOf("StageActorSetSequence"),
              (c.reacts ? std::vector<SceneCall>{{"StageActorSetSequence", {record, 6}}}
                        : std::vector<SceneCall>{}));
    EXPECT_EQ(R().stamp(), 1200u);
  }
}

class OffsetPointTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    const u32 even[4] = {0xB2EEC, 0xB2F0A, 0xB2F28, 0xB2F46};
    const u32 odd[4] = {0xB2E2A, 0xB2E4E, 0xB2E72, 0xB2E96};
    for (u32 k = 0; k < 4; ++k) {
      g.Store<u32>(kEvenDrawOffsetTable + 4 * k, even[k]);
      g.Store<u32>(kOddDrawOffsetTable + 4 * k, odd[k]);
    }
    g[kCameraTurnDivisor] = 2.0f;
    g[kPatchWeight10] = 3.0f;
    in = Allocate(12);
    out = Allocate(12);
    g.Store<f32>(in, 10.0f);
    g.Store<f32>(in + 4, 20.0f);
    g.Store<f32>(in + 8, 30.0f);
    FakeBatch batch(*this);
    Logged<kPlain, u32>(sym::game::Random.address, [this](Env&) { return draw; });
  }
  u32 in = 0, out = 0, draw = 0;
};

TEST_F(OffsetPointTest, OffsetPointRandomlyStepsByCodeAndDraw) {
  struct Case {
    u32 code, draw;
    f32 x, z;
  } cases[] = {
      {1, 4, 12.0f, 30.0f}, {2, 4, 8.0f, 30.0f},  {3, 4, 10.0f, 32.0f}, {4, 4, 10.0f, 28.0f},
      {1, 7, 13.0f, 33.0f}, {2, 7, 7.0f, 33.0f},  {3, 7, 7.0f, 27.0f},  {4, 7, 13.0f, 27.0f},
      {0, 4, -1.0f, -1.0f}, {0, 7, -1.0f, -1.0f}, {5, 4, -1.0f, -1.0f}, {5, 7, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.draw);
    Env g = env();
    for (u32 i = 0; i < 3; ++i) g.Store<f32>(out + 4 * i, -1.0f);
    draw = c.draw;
    ClearLog();
    CallThiscall<void>(sym::game::OffsetPointRandomly.address, 0u, in, c.code, out);
    EXPECT_EQ(CallsOf("Random").size(), 1u);
    EXPECT_EQ(g.Load<f32>(out), c.x);
    EXPECT_EQ(g.Load<f32>(out + 4), 20.0f);
    EXPECT_EQ(g.Load<f32>(out + 8), c.z);
  }
  // In place, as the volley steps its aim.
  draw = 7;
  Env g = env();
  OffsetPointRandomly(g, Self(), in, 1, in);
  EXPECT_EQ(g.Load<f32>(in), 13.0f);
  EXPECT_EQ(g.Load<f32>(in + 8), 33.0f);
}

}  // namespace
}  // namespace qv::game::stage_actor_shots_test
