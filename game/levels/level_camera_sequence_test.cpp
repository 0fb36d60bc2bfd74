// The camera sequence over its four labels and a stray word: mode 0 framing nothing, modes 1
// and 2 framing from the camera's frame, the wait ended by the flag or after 2000 ms, the
// second framing into state 4, the actor's point by selector, selector 2's handle word, and
// the strict closeness of two points.

#include "game/levels/level_camera_sequence.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::level_camera_sequence_test {
namespace {

using testing::SceneCall;

// Drives the sequence through its guest address with the jump table, the image constants and the
// camera, pause and node-position calls all under the test's control. Each test sets the record's
// step by hand, so the four steps are checked apart and no test depends on an earlier step having
// run.
class LevelCameraSequenceTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kObject = 0x500;

  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    const std::array<u32, 4> labels = {0xB1FF3, 0xB2183, 0xB223D, 0xB22CD};
    // The labels are planted in step order, so step 0 reads 0xB1FF3 and step 3 reads 0xB22CD. The
    // result is the index of a further table word that matches no label, kept for the stray-word
    // test.
    stray = PlantCases(kCameraSequenceTable, labels);
    // These constants live in guest memory, so the expected camera arguments hold only for the
    // values planted here. They all differ, which makes a mix-up of two constants show as a wrong
    // argument.
    g[kPatchWeight90] = 90.0f;
    g[kRingEffectColumnRate] = 50.0f;
    g[kSplitBucketNumerator] = 40.0f;
    g[kApproachCutZoom] = 30.0f;
    g[kRetreatNear] = 0.5;
    AddObject(kObject);
    // The selector indexes these handles. Selector 0 gives kObject, the one object added to the
    // scene and the one the pause is expected on.
    R().camera_handles()[0] = kObject;
    R().camera_handles()[1] = kObject + 2;
    FakeBatch batch(*this);
    // The camera's frame: floats 1 to 9.
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetFrame.address, [](Env& e, u32, u32 out) {
      for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, static_cast<f32>(i + 1));
      return out;
    });
    // The three floats are logged as raw bits, which is why the expected calls are written with
    // Bits and compared exactly.
    Logged<kThis, u32, u32, f32, f32, f32>(sym::game::CameraStep.address,
                                           [](Env&, u32, f32, f32, f32) { return 0u; });
    Logged<kThis, u32, u32>(sym::game::CameraSetMode1.address, [](Env&, u32) { return 0u; });
    Heard<kThis, u32, u32>(sym::game::HandlePauseAnimation.address);
    Logged<kThis, void, u32, u32, u32, u32>(sym::game::GetObjectNodePosition.address,
                                            [this](Env& e, u32, u32, u32, u32 out) {
                                              // The last word is the address the caller chose for
                                              // the result. It is dropped from the log so that a
                                              // test can compare just the record, the object id
                                              // and the spot.
                                              log.back().words.pop_back();
                                              for (u32 i = 0; i < 3; ++i)
                                                e.Store<f32>(out + 4 * i, node_point[i]);
                                            });
  }
  // Runs one frame at the given clock. The log is cleared first, so what a test reads afterwards
  // belongs to this frame alone; the record's fields carry over from one call to the next.
  void Step(u32 now) {
    R().clock() = now;
    ClearLog();
    CallThiscall<void>(sym::game::LevelUpdateCameraSequence.address, record);
  }
  // Keeps the camera calls in the order they were made, so a comparison checks their sequence as
  // well as their arguments and ignores the pause and sound calls in between.
  std::vector<SceneCall> Camera() const {
    std::vector<SceneCall> calls;
    for (const SceneCall& c : log) {
      if (c.name.starts_with("Camera")) calls.push_back(c);
    }
    return calls;
  }

  u32 stray = 0;
  std::array<f32, 3> node_point = {0.0f, 0.0f, 0.0f};
};

TEST_F(LevelCameraSequenceTest, LevelUpdateCameraSequenceFramesTheSceneByMode) {
  struct Case {
    s32 mode;
    std::vector<SceneCall> camera;
  };
  const u32 c = camera;
  const Case cases[] = {
      {0, {{"CameraGetFrame", {}}}},
      {1,
       {{"CameraGetFrame", {}},
        {"CameraStep", {c, Bits(-45.0f), Bits(0.0f), Bits(155.0f)}},
        {"CameraApplyValueB", {c, Bits(83.0f)}},
        {"CameraApplyValueA", {c, Bits(42.0f)}},
        {"CameraControllerZoom", {c, Bits(81.0f)}}}},
      {2,
       {{"CameraGetFrame", {}},
        {"CameraStep", {c, Bits(-45.0f), Bits(140.0f), Bits(135.0f)}},
        {"CameraApplyValueB", {c, Bits(83.0f)}},
        {"CameraApplyValueA", {c, Bits(42.0f)}},
        {"CameraControllerZoom", {c, Bits(81.0f)}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    R().mode() = k.mode;
    // The step is put back to 0 for each mode because the framing step moves it to 1, and the
    // marker is set to 5 so that its clearing can be seen.
    R().camera_step() = 0;
    Actor().marker() = 5;
    Step(700);
    std::vector<SceneCall> calls = Camera();
    // The first call is CameraGetFrame, whose words include an output address picked by the
    // routine, so only its name is compared.
    calls[0].words.clear();
    EXPECT_EQ(calls, k.camera);
    EXPECT_EQ(Actor().marker(), 0);
    EXPECT_EQ(CallsOf("HandlePauseAnimation"),
              (std::vector<SceneCall>{{"HandlePauseAnimation", {table, kObject}}}));
    EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001C, 0}}}));
    EXPECT_EQ(R().camera_step_time(), 700u);
    EXPECT_EQ(R().camera_step(), 1);
  }
}

TEST_F(LevelCameraSequenceTest, LevelUpdateCameraSequenceWaitsForTheFlagOrTwoSeconds) {
  Env g = env();
  // The float 52 bytes into the object's modelling data, which the end of the wait sets to 2000.
  const u32 y = FrameOf(kObject) + Frame::kModelling + 52;
  R().camera_step() = 1;
  R().camera_step_time() = 1000;
  // At 3000 exactly 2000 ms have passed since 1000. The limit is strict, so the step stays at 1
  // and the flag is asked for once.
  Step(3000);
  EXPECT_EQ(R().camera_step(), 1);
  EXPECT_EQ(CallsOf("HandleIsFlagSet").size(), 1u);
  // 2001 ms without the flag: out of view.
  Step(3001);
  EXPECT_EQ(R().camera_step(), 2);
  EXPECT_EQ(g.Load<f32>(y), 2000.0f);
  // No flag query is logged on the timed-out frame, so the time is tested before the flag.
  EXPECT_TRUE(CallsOf("HandleIsFlagSet").empty());
  // The flag ends the wait at once.
  g.Store<f32>(y, 1.0f);
  R().camera_step() = 1;
  flagged.insert(kObject);
  Step(1001);
  EXPECT_EQ(R().camera_step(), 2);
  EXPECT_EQ(g.Load<f32>(y), 2000.0f);
}

TEST_F(LevelCameraSequenceTest, LevelUpdateCameraSequenceFramesAgainIntoStateFour) {
  R().camera_step() = 2;
  Step(900);
  std::vector<SceneCall> calls = Camera();
  calls[0].words.clear();
  // Compared with the first framing, value B is still 83, but value A falls from 42 to 32 and the
  // zoom from 81 to 21.
  EXPECT_EQ(calls, (std::vector<SceneCall>{{"CameraGetFrame", {}},
                                           {"CameraApplyValueB", {camera, Bits(83.0f)}},
                                           {"CameraApplyValueA", {camera, Bits(32.0f)}},
                                           {"CameraControllerZoom", {camera, Bits(21.0f)}},
                                           {"CameraSetMode1", {camera}}}));
  EXPECT_EQ(CallsOf("StageActorSetSequence"),
            (std::vector<SceneCall>{{"StageActorSetSequence", {record, 4}}}));
  EXPECT_EQ(R().state_time(), 900u);
  EXPECT_EQ(R().camera_step(), 3);
}

TEST_F(LevelCameraSequenceTest, LevelUpdateCameraSequenceWaitsForTheActorOnTheSelectorsPoint) {
  struct Case {
    u32 spot;
    s32 variant;
    f32 off;
    bool arrives;
  };
  // Selector 0 expects spot 457 and selector 1 spot 175. The third case is 0.25 off on the last
  // axis and still arrives; the last is 0.5 off, exactly the limit, and does not.
  const Case cases[] = {{457, 0, 0.0f, true},  {457, 1, 0.0f, false}, {175, 1, 0.25f, true},
                        {175, 0, 0.0f, false}, {300, 0, 0.0f, false}, {457, 0, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spot * 10 + static_cast<u32>(c.variant));
    R().camera_step() = 3;
    R().variant() = c.variant;
    Actor().id() = 0x40000AC;
    Actor().spot() = c.spot;
    for (u32 i = 0; i < 3; ++i) Actor().position()[i] = 10.0f * static_cast<f32>(i);
    // The actor stands at (0, 10, 20), so only the third axis differs from the node's point, and
    // by exactly the case's offset.
    node_point = {0.0f, 10.0f, 20.0f + c.off};
    Step(100);
    // The position is asked for with the actor's own spot in every case, even when that spot is
    // not the one the selector expects.
    EXPECT_EQ(CallsOf("GetObjectNodePosition"),
              (std::vector<SceneCall>{{"GetObjectNodePosition", {record, 0x40000AC, c.spot}}}));
    EXPECT_EQ(R().camera_step(), c.arrives ? 4 : 3);
    // Arrived: state 2 and the arrival's cue.
    EXPECT_EQ(CallsOf("StageActorSetSequence"),
              (c.arrives ? std::vector<SceneCall>{{"StageActorSetSequence", {record, 2}}}
                         : std::vector<SceneCall>{}));
    EXPECT_EQ(CallsOf("PlaySoundCue"),
              (c.arrives ? std::vector<SceneCall>{{"PlaySoundCue", {0x200001D, 0}}}
                         : std::vector<SceneCall>{}));
  }
}

TEST_F(LevelCameraSequenceTest, LevelUpdateCameraSequenceOutsideItsStepsAndModesAndAStrayWord) {
  // Mode 3, and step 4, do nothing.
  R().mode() = 3;
  Step(100);
  EXPECT_TRUE(log.empty());
  R().mode() = 0;
  R().camera_step() = 4;
  Step(100);
  EXPECT_TRUE(log.empty());
  // A word of the table that is none of the labels is called.
  env().Store<u32>(kCameraSequenceTable, env().Load<u32>(kCameraSequenceTable + 4 * stray));
  R().camera_step() = 0;
  Step(100);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"stray", {}}}));
  EXPECT_EQ(R().camera_step(), 0);
  // Selector 2's handle word is the step word itself: no object.
  env().Store<u32>(kCameraSequenceTable, 0xB1FF3);
  R().variant() = 2;
  Step(100);
  EXPECT_EQ(CallsOf("HandlePauseAnimation"),
            (std::vector<SceneCall>{{"HandlePauseAnimation", {table, 0}}}));
}

TEST_F(LevelCameraSequenceTest, PointsWithinToleranceIsStrictOnEachAxis) {
  Env g = env();
  const u32 a = Allocate(12);
  const u32 b = Allocate(12);
  struct Case {
    std::array<f32, 3> b;
    u32 result;
  };
  // Against (1, -2, 3), differences of 0.25 in either direction pass, while one of exactly 0.5 on
  // any axis fails. All values are exact in binary, so rounding cannot blur the limit.
  const Case cases[] = {{{1.25f, -2.25f, 3.0f}, 1},
                        {{1.5f, 0.0f, 0.0f}, 0},
                        {{1.0f, -2.5f, 3.0f}, 0},
                        {{1.0f, -2.0f, 2.5f}, 0},
                        {{0.75f, -1.75f, 3.25f}, 1}};
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(a + 4 * i, std::array<f32, 3>{1.0f, -2.0f, 3.0f}[i]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b[0] * 100 + c.b[1] * 10 + c.b[2]);
    for (u32 i = 0; i < 3; ++i) g.Store<f32>(b + 4 * i, c.b[i]);
    EXPECT_EQ(CallStdcall<u32>(sym::game::PointsWithinTolerance.address, a, b), c.result);
  }
}

}  // namespace
}  // namespace qv::game::level_camera_sequence_test
