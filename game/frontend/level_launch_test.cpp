// The level launch screen: its start with the level already running, with none, with
// another, and for level 1 with the opening movie played or skipped by the patch slot; its
// frame during a fade, on the first frame without one (levels 2, 31 and 33, with and
// without a level record) and after, and the state code that syncs again.

#include "game/frontend/level_launch.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/common/patch_hooks.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::level_launch_test {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

u32 g_hook_calls = 0;
bool g_hook_answer = false;
bool CountingHook(Env&, HookFrame) {
  ++g_hook_calls;
  return g_hook_answer;
}

class LevelLaunchTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The launch screen's own methods over the fixture's fake of its start.
    InstallFakeOver(sym::game::StartLevelLaunch.address, Thiscall<StartLevelLaunch>);
    FakeBatch batch(*this);
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address, [this](Env&) { Log("Sync", {}); });
    Add<void(), kPlain>(sym::game::AudioStopAndPost.address,
                        [this](Env&) { Log("StopAndPost", {}); });
    Add<void(u32), kPlain>(sym::game::AudioLoadLevelSounds.address,
                           [this](Env&, u32 level) { Log("Sounds", {level}); });
    Add<void(), kPlain>(sym::game::StartLevelMusic.address, [this](Env&) { Log("Music", {}); });
    Add<void(), kPlain>(sym::game::DisableAudio.address, [this](Env&) { Log("NoAudio", {}); });
    Add<void(), kPlain>(sym::game::OptionsSelectByMode.address,
                        [this](Env&) { Log("Options", {}); });
    Add<u32(u32, u32, u32, u32, u32), kThis>(
        sym::game::PostFrontEndRequest.address,
        [this](Env&, u32 self, u32 from, u32 action, u32 to, u32 parameter) {
          EXPECT_EQ(self, kFrontEndController.address);
          Log("Post", {from, action, to, parameter});
          return 1u;
        });
    Add<u32(u32, u32), kThis>(sym::game::LoadLevel.address, [this](Env& g, u32 self, u32 level) {
      Log("LoadLevel", {level});
      g.Store<u32>(self + 24, level);
      g[kWorldRootPointer] = Guest<WorldRoot>{loaded_record};
      return 1u;
    });
    Env g = env();
    const u32 state = Allocate(GameStateRecord::kSize);
    g[kGameStateRecordPointer] = Guest<GameStateRecord>{state};
    game_state_record = state;
    g[kWorldRootPointer] = Guest<WorldRoot>{0};
    PlantTextAt(kMovieFolderPrefix, "d:\\movies\\");
    PlantTextAt(kMovieNameTable, "story");
    PlantTextAt(kMovieSuffix, ".xmv");
    screen = Allocate(FrontEndScreen::kSize);
  }
  void TearDown() override {
    SetPatchHook(PatchSite::kSkipIntroMovie, nullptr);
    mine_.clear();
    FrontEndFixture::TearDown();
  }

  template <class Sig, Convention C, class F>
  void Add(u32 entry, F body) {
    mine_.push_back(std::make_shared<testing::Fake<Sig, C>>(entry, std::move(body)));
  }
  void Start(s32 level) { CallThiscall<void>(sym::game::StartLevelLaunch.address, screen, level); }
  void Frame() { CallThiscall<void>(sym::game::UpdateLevelLaunch.address, screen); }
  void SetStateCode(u32 code) {
    env()[Guest<GameStateRecord>{game_state_record}].state_code() = code;
  }
  std::string Path() {
    return ReadGuestCString(mem, env()[CurrentShell(env())].path_buffer().Address(), 256);
  }

  u32 screen = 0;
  u32 game_state_record = 0;
  u32 loaded_record = 0;

 private:
  std::vector<std::shared_ptr<void>> mine_;
};

TEST_F(LevelLaunchTest, StartLevelLaunchWithTheLevelRunningReturnsAfterTheSequence) {
  SetLevel(5);
  Start(5);
  EXPECT_EQ(TakeLog(), "Sync Sequence");
  EXPECT_EQ(Screen(screen).second(), 5);
}

// No level: the front end's own group released and no level ended; another level: its
// group released and the level ended. Neither asks the hook.
TEST_F(LevelLaunchTest, StartLevelLaunchWithNoLevelAndWithAnother) {
  SetPatchHook(PatchSite::kSkipIntroMovie, &CountingHook);
  g_hook_calls = 0;
  SetLevel(0);
  Start(2);
  EXPECT_EQ(TakeLog(), "Sync Sequence GroupRelease:31 Camera:0");
  SetLevel(3);
  Start(2);
  EXPECT_EQ(TakeLog(), "Sync Sequence GroupRelease:3 EndLevel:" +
                           std::to_string(kShellObject.address) + " Camera:0");
  EXPECT_EQ(g_hook_calls, 0u);
}

// The hook declining (an empty slot, then a hook that gives false) lets the movie play in a
// player of its own; a hook that gives true skips it, with no player made.
TEST_F(LevelLaunchTest, StartLevelLaunchOfLevel1PlaysTheOpeningMovieUnlessTheHookSkipsIt) {
  const std::string end = " EndLevel:" + std::to_string(kShellObject.address);
  for (const int mode : {0, 1, 2}) {
    if (mode > 0) SetPatchHook(PatchSite::kSkipIntroMovie, &CountingHook);
    g_hook_calls = 0;
    g_hook_answer = mode == 2;
    SetLevel(4);
    const u32 live = LiveBlocks();
    const u32 made = Allocations();
    Start(1);
    std::string seen = TakeLog();
    if (mode < 2) {
      const size_t at = seen.find(" DeletePlayer:");
      ASSERT_NE(at, std::string::npos) << seen;
      const size_t stop = seen.find(',', at + 1);
      seen.erase(at + 14, stop - at - 14);
      EXPECT_EQ(seen, "Sync Sequence GroupRelease:4" + end +
                          " SetupPlayer:208 Movie:d:\\movies\\story.xmv,0 DeletePlayer:,1 Camera:0")
          << mode;
      EXPECT_EQ(Path(), "d:\\movies\\story.xmv");
      EXPECT_EQ(Allocations(), made + 1) << "one player";
    } else {
      EXPECT_EQ(seen, "Sync Sequence GroupRelease:4" + end + " Camera:0");
      EXPECT_EQ(Allocations(), made) << "no player";
    }
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(g_hook_calls, mode == 0 ? 0u : 1u);
  }
}

TEST_F(LevelLaunchTest, UpdateLevelLaunchWaitsForTheFadeThenStartsTheLevelOnce) {
  SetLevel(0);
  Start(2);
  TakeLog();
  fade_running = 1;
  Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(audio_frames, 1u);
  fade_running = 0;
  loaded_record = Allocate(WorldRoot::kSize);
  env()[Guest<WorldRoot>{loaded_record}].time() = 4321;
  Frame();
  EXPECT_EQ(TakeLog(),
            "Sequence StopAndPost Sounds:2 LoadLevel:2 Camera:0 GroupLoad:2,0 Post:22,103,1,0 "
            "Music Options");
  EXPECT_EQ(env()[kLevelStartClock], 4321u);
  Frame();
  EXPECT_EQ(TakeLog(), "Options");
  SetStateCode(505);
  Frame();
  EXPECT_EQ(TakeLog(), "Options Sync");
}

// 31 goes on to the main menu, 33 loads 31's sounds and ends without music; neither has a
// level record, so the clock word is 0.
TEST_F(LevelLaunchTest, UpdateLevelLaunchForTheNonLevelNumbers) {
  struct Case {
    s32 level;
    std::string log;
  };
  for (const Case& c : {Case{31,
                             "Sequence StopAndPost Sounds:31 LoadLevel:31 Camera:0 "
                             "GroupLoad:31,0 Post:22,103,1,0 Post:22,1,1,0 Music Sync"},
                        Case{33,
                             "Sequence Sounds:31 LoadLevel:33 Camera:0 GroupLoad:33,0 "
                             "Post:22,103,1,0 NoAudio Sync"}}) {
    SetLevel(0);
    Start(c.level);
    TakeLog();
    env()[kLevelStartClock] = 0xDEAD;
    Frame();
    EXPECT_EQ(TakeLog(), c.log) << c.level;
    EXPECT_EQ(env()[kLevelStartClock], 0u);
  }
}

}  // namespace
}  // namespace qv::game::level_launch_test
