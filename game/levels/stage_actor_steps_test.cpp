// The stage actor's entry steps over frames: the rise and the sink clamped every frame until
// their model has finished, the advance ending the entry, the sway growing to its bound while
// the actor stands above the camera's height and shrinking to zero, and the drop of the level
// object that follows the actor.

#include "game/levels/stage_actor_steps.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/levels/testing/level_record_fixture.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"

namespace qv::game::stage_actor_steps_test {
namespace {

using testing::SceneCall;

// Runs one handler at a time on a planted record, with the surrounding game calls logged or faked.
// The step sizes are exact in binary, so positions and sway can be compared with EXPECT_EQ.
class StageActorStepsTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    g[kPatchFactorSix] = 3.0f;         // the rise per frame
    g[kSplitBucketNumerator] = 10.0f;  // the rise height above the start
    g[kStageActorSwayLimit] = 0.5f;
    // Two steps reach the 0.5 bound exactly, so the third frame at height shows that the turning
    // stops.
    g[kStageActorRiseSway] = 0.25f;
    g[kOverlayWidthFraction] = 0.125f;  // the sway step while advancing
    g[kFloatZero] = 0.0f;
    g.Store<f32>(kLevelModeConstants + 20, 1.5f);  // the first phase's vertical speed
    g.Store<f32>(kLevelModeConstants + 28, 1.5f);  // and its ground speed
    FakeBatch batch(*this);
    Heard<kThis, u32, u32>(sym::game::LevelSwitchDisplaySlot.address);
    Heard<kThis, u32, u32>(sym::game::LevelLaunchEntries.address);
    Heard<kThis, u32>(sym::game::LevelResetDisplay.address);
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetFrame.address, [this](Env& e, u32, u32 f) {
      // Only float 1, the eye's height, differs from 0. It is read from the member at call time,
      // so a test can change camera_height after SetUp.
      for (u32 k = 0; k < 9; ++k) e.Store<f32>(f + 4 * k, k == 1 ? camera_height : 0.0f);
      return f;
    });
  }
  f32 Y() { return Position(1); }
  f32 Position(u32 k) { return R().display_position()[k]; }
  void SetPosition(u32 k, f32 v) { R().display_position()[k] = v; }
  f32 Sway() { return env()[kStageActorSway]; }
  void Run(void (*step)(Env&, Guest<LevelRecord>)) {
    // Clearing first means every count after Run belongs to that one step.
    ClearLog();
    Env g = env();
    step(g, Self());
  }
  // Keeps the order of the log across different names, which CallsOf cannot show for a single
  // name; the tests use it to check that one call comes before another.
  std::vector<std::string> Only(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const SceneCall& c : log) {
      for (const char* n : names)
        if (c.name == n) out.push_back(c.name);
    }
    return out;
  }

  // Lies between 8 and 11, the first two heights of the rise test, so the sway starts on its
  // second frame.
  f32 camera_height = 9.0f;
  // What the faked GetMoveDirection of the volley fixture writes out; each case sets its own
  // vector.
  std::array<f32, 3> tracked = {0.0f, 0.0f, 0.0f};
};

// Adds a pending request, a fixed player point of (4, 5, 6) and predictable fakes for the random
// offset and the direction, so every aim can be worked out by hand.
class StageActorVolleyTest : public StageActorStepsTest {
 protected:
  void SetUp() override {
    StageActorStepsTest::SetUp();
    env()[kFloatOne] = 1.0f;
    env()[kRetreatNear] = 0.01;
    actor_point = std::array<f32, 3>{4.0f, 5.0f, 6.0f};
    FakeBatch batch(*this);
    // The offset moves x by 100 per code.
    Logged<kThis, void, u32, u32, u32, u32>(
        sym::game::OffsetPointRandomly.address, [](Env& e, u32, u32 in, u32 code, u32 out) {
          // Writes x alone. The handler passes the same address for input and output, so y and z
          // keep the player's values.
          e.Store<f32>(out, e.Load<f32>(in) + 100.0f * static_cast<f32>(code));
        });
    Logged<kThis, u32, u32, u32, u32>(sym::game::GetMoveDirection.address,
                                      [this](Env& e, u32, u32 out, u32) {
                                        for (u32 k = 0; k < 3; ++k)
                                          e.Store<f32>(out + 4 * k, tracked[k]);
                                        return out;
                                      });
    // A different stamp for each entry, 900 to 904, shows which ones a volley leaves untouched.
    for (u32 i = 0; i < 5; ++i) env()[R().entry(i)].launched() = 900 + i;
    R().drop_ready() = 1;
  }
  std::array<f32, 3> Aim(u32 i) {
    const LevelEntry shot = env()[R().entry(i)];
    return {shot.target()[0], shot.target()[1], shot.target()[2]};
  }
};

TEST_F(StageActorStepsTest, StageActorRiseClampsUntilItsModelFinishesAndSwaysUpToTheBound) {
  AddLevelObject(0x7100020);  // the template of the new level object
  const u32 rising = AddLevelObject(0x7100023);
  R().stage_object() = rising;
  // With 3 per frame the heights are 8 and 11, then 14 is clamped to 12, and each later frame
  // overshoots to 15 and is clamped again.
  SetPosition(1, 5.0f);
  // The limit is 10 + the first phase's start y 2; the sway waits for y at the camera's 9.
  struct Frame {
    bool finished;
    f32 y, sway;
    bool swayed;
  } frames[] = {{false, 8.0f, 0.0f, false},
                {false, 11.0f, 0.25f, true},
                {false, 12.0f, 0.5f, true},
                {false, 12.0f, 0.5f, false},
                {true, 12.0f, 0.5f, false}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.y);
    // Marks the model of phase 0, state 4 as finished, on the last frame only; the two clamped
    // frames before it show that reaching the limit is not enough.
    if (f.finished) flagged.insert(Display(0, 4));
    Run(StageActorRise);
    EXPECT_EQ(R().display_position()[1], f.y);
    EXPECT_EQ(Sway(), f.sway);
    EXPECT_EQ(CallsOf("CameraApplyValueA").size(), f.swayed ? 1u : 0u);
    if (f.swayed) {
      // The log holds raw words, so the float argument is compared by its bits.
      EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], Bits(-0.15f));
    }
    EXPECT_EQ(CallsOf("MatrixMarkChanged"),
              (std::vector<SceneCall>{{"MatrixMarkChanged", {record + 1760}}}));
    if (!f.finished) {
      EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 1u);
      EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot").size(), 0u);
    }
  }
  // The finishing frame: state 8, the rising object restarted and forgotten, a new one.
  EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot"),
            (std::vector<SceneCall>{{"LevelSwitchDisplaySlot", {record, 8}}}));
  // The log now holds the last frame alone, so these checks see just the finishing step.
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {rising}}}));
  EXPECT_EQ(R().stage_object(), 0u);
  // Non-zero only because the template was added at the top of the test; the clone takes its place
  // in restart_object.
  EXPECT_NE(R().restart_object(), 0u);
  EXPECT_EQ(CallsOf("SimBodyClearThunk"),
            (std::vector<SceneCall>{{"SimBodyClearThunk", {u32{R().restart_object()}}}}));
  // Without the stage object the next frame moves no level object.
  Run(StageActorRise);
  EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 0u);
}

TEST_F(StageActorStepsTest, StageActorRiseBelowTheCameraOrWithoutATemplateSwaysAndClonesNothing) {
  camera_height = 100.0f;
  SetPosition(1, 11.0f);
  // The model is finished so that the step does reach the clone; with no template added the clone
  // returns 0 and no body may be cleared.
  flagged.insert(Display(0, 4));
  Run(StageActorRise);
  EXPECT_EQ(Y(), 12.0f);
  // The clamped height of 12 is still below the camera's 100, so the sway must not start.
  EXPECT_EQ(Sway(), 0.0f);
  EXPECT_EQ(Only({"CameraApplyValueA", "SimBodyClearThunk"}), std::vector<std::string>{});
}

TEST_F(StageActorStepsTest, StageActorAdvanceEndsTheEntryOnceItsModelFinishes) {
  const u32 held = AddLevelObject(0x7100030);
  R().restart_object() = held;
  R().stage() = 12;
  env()[kStageActorSway] = 0.25f;
  // Steps of 1.5 give 2.0, then 3.5 clamped to 3, and the third frame is clamped again.
  SetPosition(2, 0.5f);
  // The start line is the first phase's start z, 3.
  struct Frame {
    bool finished;
    f32 z, sway;
    bool swayed;
  } frames[] = {{false, 2.0f, 0.125f, true}, {false, 3.0f, 0.0f, true}, {true, 3.0f, 0.0f, false}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.z);
    if (f.finished) flagged.insert(Display(0, 0));
    Run(StageActorAdvance);
    EXPECT_EQ(Position(2), f.z);
    EXPECT_EQ(Sway(), f.sway);
    EXPECT_EQ(CallsOf("CameraApplyValueA").size(), f.swayed ? 1u : 0u);
    if (f.swayed) {
      EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], Bits(0.1f));
    }
    // The second frame is already on the line but still in stage 12, since its model has not
    // finished.
    EXPECT_EQ(R().stage(), f.finished ? 13 : 12);
  }
  // Also fixes the order: the held object is released before the display is reset, and the matrix
  // is marked last.
  EXPECT_EQ(
      Only({"SimBodyRestartThunk", "LevelResetDisplay", "MatrixMarkChanged"}),
      (std::vector<std::string>{"SimBodyRestartThunk", "LevelResetDisplay", "MatrixMarkChanged"}));
  EXPECT_EQ(R().restart_object(), 0u);
}

TEST_F(StageActorStepsTest, StageActorSinkClampsAtTheFloorThenSpreadsAndTurnsToStateTwo) {
  // Steps of 1.5 from 4 give 2.5, then 1.0, which the first phase's start y of 2 clamps; the third
  // frame waits at the floor with an unfinished model.
  SetPosition(1, 4.0f);
  struct Frame {
    bool finished;
    f32 y;
  } frames[] = {{false, 2.5f}, {false, 2.0f}, {false, 2.0f}, {true, 2.0f}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.y);
    if (f.finished) flagged.insert(Display(0, 8));
    Run(StageActorSink);
    EXPECT_EQ(Y(), f.y);
  }
  // The entries have to be launched before the state switches, and exactly once over the finishing
  // frame.
  EXPECT_EQ(Only({"LevelLaunchEntries", "LevelSwitchDisplaySlot", "MatrixMarkChanged"}),
            (std::vector<std::string>{"LevelLaunchEntries", "LevelSwitchDisplaySlot",
                                      "MatrixMarkChanged"}));
  EXPECT_EQ(CallsOf("LevelLaunchEntries")[0].words, (std::vector<u32>{record, 0}));
  EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot")[0].words, (std::vector<u32>{record, 2}));
}

TEST_F(StageActorStepsTest, StageActorDropLevelObjectRestartsAndForgetsOnlyAHeldObject) {
  Run(StageActorDropLevelObject);
  // With nothing held the handler makes no logged call at all.
  EXPECT_TRUE(log.empty());
  const u32 held = AddLevelObject(0x7100030);
  R().restart_object() = held;
  // Goes through the symbol's address instead of the C++ function, so the registration row is
  // tested too.
  CallThiscall<void>(sym::game::StageActorDropLevelObject.address, record);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {held}}}));
  EXPECT_EQ(R().restart_object(), 0u);
}

TEST_F(StageActorVolleyTest, StageActorFireVolleyWaitsMoreThanFiftyMsAfterShotZero) {
  R().mode() = 2;
  struct Case {
    u32 now;
    bool fires;
  } cases[] = {{950, false}, {951, true}, {899, true}};  // 899 - 900 wraps above 50
  // Against a stamp of 900, clock 950 gives a gap of exactly 50 and must wait, while 951 gives 51
  // and fires.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // Stamp and request are set again for each case, because a case that fires changes both.
    env()[R().entry(0)].launched() = 900;
    R().drop_ready() = 1;
    R().clock() = c.now;
    Run(StageActorFireVolley);
    EXPECT_EQ(R().drop_ready(), c.fires ? 0 : 1);
    // One query per shot, so five mean that the whole volley was filled.
    EXPECT_EQ(CallsOf("GetPlayerNodePosition").size(), c.fires ? 5u : 0u);
  }
}

TEST_F(StageActorVolleyTest, StageActorFireVolleyInPhaseTwoStampsOnlyShotZero) {
  R().mode() = 2;
  R().clock() = 2000;
  Run(StageActorFireVolley);
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const LevelEntry shot = env()[R().entry(i)];
    EXPECT_EQ(shot.strength(), i == 0 ? 400 : 0);
    // Entries 1 to 4 still carry the stamps from SetUp, 901 to 904.
    EXPECT_EQ(shot.launched(), i == 0 ? 2000u : 900u + i);
    EXPECT_EQ(shot.active(), 1u);
    EXPECT_EQ(shot.state(), 3u);
    // Each offset starts from the player's own point: shot 4 is at x = 404, not at the 1004 that
    // adding up all four offsets would give.
    EXPECT_EQ(Aim(i), (std::array<f32, 3>{4.0f + 100.0f * static_cast<f32>(i), 5.0f, 6.0f}));
  }
  const std::vector<SceneCall> offsets = CallsOf("OffsetPointRandomly");
  ASSERT_EQ(offsets.size(), 4u);
  for (u32 b = 1; b <= 4; ++b) {
    EXPECT_EQ(offsets[b - 1].words[0], record);
    EXPECT_EQ(offsets[b - 1].words[2], b);
    // Words 1 and 3 are the input and output addresses; being equal, they show the point is offset
    // in place.
    EXPECT_EQ(offsets[b - 1].words[1], offsets[b - 1].words[3]);
  }
  EXPECT_EQ(CallsOf("GetMoveDirection").size(), 0u);
}

TEST_F(StageActorVolleyTest, StageActorFireVolleyInPhaseOneSpreadsAlongTheTrackedAxis) {
  R().mode() = 1;
  struct Case {
    std::array<f32, 3> tracked;
    u32 axis;
    // A sign of 0 marks the vectors that match no axis, where all five aims must stay on the
    // player. The tolerance of 0.01 lets -1.005 and 0.995 through but not 1.02.
    f32 sign;
  } cases[] = {{{1.0f, 0.0f, 0.0f}, 0, 1.0f},   {{-1.005f, 0.0f, 0.0f}, 0, -1.0f},
               {{0.0f, 0.0f, 0.995f}, 2, 1.0f}, {{0.0f, 0.0f, -1.0f}, 2, -1.0f},
               {{0.7f, 0.0f, 0.7f}, 0, 0.0f},   {{1.02f, 0.0f, 0.0f}, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracked[0] + c.tracked[2]);
    tracked = c.tracked;
    R().drop_ready() = 1;
    R().clock() = 5000;
    // Cleared so that the 50 ms gap has passed and a fresh stamp of 5000 can be told apart.
    for (u32 i = 0; i < 5; ++i) env()[R().entry(i)].launched() = 0;
    Run(StageActorFireVolley);
    // Word 1 is the address of a stack buffer the test cannot predict, so it is compared with
    // itself; only the actor and the selector 4 are really checked.
    EXPECT_EQ(CallsOf("GetMoveDirection").front().words,
              (std::vector<u32>{actor, CallsOf("GetMoveDirection").front().words[1], 4}));
    for (u32 b = 0; b < 5; ++b) {
      SCOPED_TRACE(b);
      const LevelEntry shot = env()[R().entry(b)];
      EXPECT_EQ(shot.strength(), 500 * static_cast<s32>(b));
      EXPECT_EQ(shot.launched(), 5000u);
      std::array<f32, 3> aim = {4.0f, 5.0f, 6.0f};
      // For shot 4 along +x this expects 4 + 40 = 44.
      aim[c.axis] += c.sign * 10.0f * static_cast<f32>(b);
      EXPECT_EQ(Aim(b), aim);
    }
    EXPECT_EQ(R().drop_ready(), 0);
  }
}

TEST_F(StageActorVolleyTest, StageActorFireVolleyInPhaseZeroKeepsTheRequest) {
  R().mode() = 0;
  R().clock() = 5000;
  Run(StageActorFireVolley);
  EXPECT_EQ(R().drop_ready(), 1);
  // No call at all also rules out a state switch: an unknown phase returns before that part of the
  // handler.
  EXPECT_TRUE(log.empty());
}

TEST_F(StageActorVolleyTest, StageActorFireVolleyReturnsToStateZeroOnceShotThreeEnds) {
  const u32 held = AddLevelObject(0x7100030);
  // Without a request the handler skips the firing part and goes on to the check for returning to
  // state 0.
  R().drop_ready() = 0;
  R().clock() = 5000;
  struct Case {
    s32 phase;
    u32 shot_three;
    bool finished, returns;
  } cases[] = {{1, 1, true, false}, {1, 0, false, false}, {1, 0, true, true}, {2, 0, true, true}};
  // In turn: shot three still active, then the model unfinished, then both done in phase 1, which
  // also drops the object, and both done in phase 2, which keeps it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.phase << c.shot_three << c.finished);
    R().mode() = c.phase;
    R().slot() = 2;
    R().restart_object() = held;
    env()[R().entry(3)].active() = c.shot_three;
    flagged.clear();
    // The handler asks for the current model, so the flag goes on the handle for the case's own
    // phase and slot 2.
    if (c.finished) flagged.insert(Display(static_cast<u32>(c.phase), 2));
    Run(StageActorFireVolley);
    EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot"),
              c.returns ? (std::vector<SceneCall>{{"LevelSwitchDisplaySlot", {record, 0}}})
                        : std::vector<SceneCall>{});
    const bool dropped = c.returns && c.phase == 1;
    EXPECT_EQ(R().restart_object(), dropped ? 0u : held);
    EXPECT_EQ(CallsOf("SimBodyRestartThunk").size(), dropped ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv::game::stage_actor_steps_test
