// The level record's frame against the levels fixture: the camera checks that end it, the
// steps without members, the profile words on a scripted clock, and a whole level stream
// loaded, rendered and released.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/chunks.h"
#include "game/camera/testing/memory_streams.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/level_run_fixture.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace qv::game::level_run_frame_test {
namespace {

using namespace level_run_testing;

TEST_F(LevelRunFrameTest, SceneRenderEndsWithZeroAtTheFirstFailingCameraCheck) {
  const u32 record = NewRecord();
  // Fills the nine profile words with 0xDEAD, so any word the frame writes would show.
  PlantProfile();
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 0u);
  EXPECT_TRUE(log.empty()) << "no camera member";
  // A made-up address is enough, because the camera routines here are fakes that only log what
  // they are given.
  Record(record).camera_holder() = Guest<CameraController>{0x7000};
  const std::vector<std::string> checks = {"CameraClearMode1", "CameraClearMode2",
                                           "CameraControllerBeginUpdate"};
  for (size_t i = 0; i < checks.size(); ++i) {
    ClearLog();
    // Makes the named fake answer 0.
    failing = checks[i];
    EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 0u) << failing;
    // The log must stop at the failing check: one name for the first, two for the second, three
    // for the third.
    EXPECT_EQ(Names(), std::vector<std::string>(checks.begin(), checks.begin() + i + 1));
    // The early returns come before the first profile word is stored, so the planted values must
    // survive.
    EXPECT_EQ(Profile(), std::vector<u32>(9, 0xDEAD)) << failing;
  }
}

TEST_F(LevelRunFrameTest, SceneRenderWithoutMembersCallsOnlyTheUnguardedSteps) {
  const u32 record = NewRecord();
  Record(record).camera_holder() = Guest<CameraController>{0x7000};
  // Without this the fixture's actor would add a PlayerFrame call.
  env()[kActorPointer] = Guest<ActorRecord>{0};
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
  // GetMember48 comes from looking up the engine camera; its answer, 1, is what PresentCamera
  // receives.
  EXPECT_EQ(log, (Calls{{"CameraClearMode1", {0x7000}},
                        {"CameraClearMode2", {0x7000}},
                        {"CameraControllerBeginUpdate", {0x7000}},
                        {"DispatchLevelDraw", {record}},
                        {"CameraRestoreSnapshot", {0x7000}},
                        {"UpdateLevelPanels", {}},
                        {"LevelDrawNotifyNine", {}},
                        {"CameraControllerEndUpdate", {0x7000}},
                        {"GetMember48", {0x7000}},
                        {"PresentCamera", {1}}}));
}

// Each group times its own routines; the camera checks count in the first word, the
// player's frame, the notification and the camera's end in none.
TEST_F(LevelRunFrameTest, SceneRenderProfileWordsOnAScriptedClock) {
  const u32 record = NewRecord();
  const WorldRoot w = Record(record);
  // Fills the eleven member words, from +12 to +52, with distinct addresses 0x700C to 0x7034, so a
  // call given the wrong member would fail the comparison.
  for (u32 offset = 12; offset <= 52; offset += 4)
    env().Store<u32>(record + offset, 0x7000 + offset);
  PlantProfile();
  // A large start value shows that the words hold elapsed times and not clock readings.
  time_ms = 100000;
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
  EXPECT_EQ(Profile(), (std::vector<u32>{13, 20, 30, 40, 50, 60, 77, 85, 90}));
  // The path list and object table are set too, yet have no entry: their frame stubs are called
  // directly in C++ and never reach the log. The order also pins the shadow render before the
  // camera's end and the shadow update after the present.
  EXPECT_EQ(log, (Calls{{"CameraClearMode1", {w.camera_holder().Get().address}},
                        {"CameraClearMode2", {w.camera_holder().Get().address}},
                        {"CameraControllerBeginUpdate", {w.camera_holder().Get().address}},
                        {"ViewLinkFrame", {w.light_list().Get().address}},
                        {"WorldHolderRender", {w.world_holder().Get().address}},
                        {"ChildListRender", {w.child_list_owner().Get().address}},
                        {"DispatchLevelDraw", {record}},
                        {"LevelObjectsRender", {w.level_objects().Get().address}},
                        {"PlayerFrame", {actor}},
                        {"ShadowCasterRender", {w.shadow_caster().Get().address}},
                        {"CameraRestoreSnapshot", {w.camera_holder().Get().address}},
                        {"UpdateLevelPanels", {}},
                        {"LevelDrawNotifyNine", {}},
                        {"CameraControllerEndUpdate", {w.camera_holder().Get().address}},
                        {"GetMember48", {w.camera_holder().Get().address}},
                        {"PresentCamera", {1}},
                        {"ShadowCasterUpdate", {w.shadow_caster().Get().address}}}));
}

// A record loaded from an in-memory level stream (its level value read by the engine's
// own stream routine), run for two frames and torn down: every member 0 and the heap as
// it was.
class LevelRunStreamTest : public testing::WithMemoryStreams<LevelRunFrameTest> {
 protected:
  void SetUp() override {
    LevelRunFrameTest::SetUp();
    // Has to follow the base SetUp, since it puts the real read routine in the place of the
    // fixture's fake.
    InstallFakeOver(sym::game::StreamReadPlain.address, Cdecl<game::StreamReadPlain>);
    OpenStreamModule();
  }
  void TearDown() override {
    // Undone in reverse order: the stream module closes while the fixture it runs in still exists.
    CloseStreamModule();
    LevelRunFrameTest::TearDown();
  }
};

TEST_F(LevelRunStreamTest, SceneLoadSceneRenderAndLevelReleaseAllOverALevelStream) {
  PlantTextAt(kFolderText, "");
  // The first four bytes are the little-endian word 0x00001000, or 4096. The two bytes after it
  // are left over once the level value has been read.
  const u32 stream = OpenRead({0x00, 0x10, 0x00, 0x00, 0xAA, 0xBB});
  env().Store<u32>(kSharedOpenStream, stream);
  const u32 record = NewRecord();
  // A new record already holds 0x1000 here, the same value the stream supplies, so without this
  // line the check for 4096 would pass with no read at all.
  Record(record).level_version() = 0;
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, PlantText("a.lvl")), 1u);
  EXPECT_EQ(Record(record).level_version(), 4096u);
  EXPECT_EQ(CallsOf("ChildListRead"),
            (Calls{{"ChildListRead", {Record(record).child_list_owner().Get().address, stream}}}));
  for (int frame = 0; frame < 2; ++frame) {
    ClearLog();
    EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
    // The same 17 calls as in the full frame above. The second pass shows that a frame leaves the
    // record fit for another.
    EXPECT_EQ(log.size(), 17u);
  }
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
  EXPECT_EQ(Record(record).name(), 0u);
  // The count was taken after the stream and the record were made, so only what the load allocated
  // has to be gone.
  EXPECT_EQ(LiveBlocks(), live);
  // Neither the load nor the release closes the stream, so the test does it.
  Close(stream);
}

}  // namespace
}  // namespace qv::game::level_run_frame_test
