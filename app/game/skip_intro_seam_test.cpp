// The opening story movie through the level launch screen and the real hook, as the game
// reaches them: level 1 with game.skip_intro on (no player, one log line, the level started
// on the first frame without a fade) and off (the movie played and deleted), and level 2,
// which never asks the hook.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game/quillby.h"
#include "base/game/quillby_values.h"
#include "base/testing/log_capture.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::skip_intro_seam_test {
namespace {

using game::testing::Fake;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr char kSkipped[] = "quillby: intro movie skipped";

class SkipIntroMovieSeam : public game::testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    quillby::InstallGameHooks();
    FakeBatch batch(*this);
    for (const u32 entry :
         {sym::game::FrontEndSyncMode.address, sym::game::PlaySoundCueFlaggedB.address,
          sym::game::AudioStopAndPost.address, sym::game::StartLevelMusic.address,
          sym::game::OptionsSelectByMode.address}) {
      Add<void(), kPlain>(entry, [](Env&) {});
    }
    Add<u32(u8), kPlain>(sym::game::TexGroupRelease.address, [](Env&, u8) { return 1u; });
    Add<u32(u8, u32), kPlain>(sym::game::TexGroupLoad.address, [](Env&, u8, u32) { return 1u; });
    Add<void(u32), kPlain>(sym::game::AudioLoadLevelSounds.address, [](Env&, u32) {});
    Add<u32(u32), kThis>(sym::game::UnloadLevel.address, [](Env&, u32) { return 1u; });
    Add<void(u32), kThis>(sym::game::SelectViewCamera.address, [](Env&, u32) {});
    Add<u32(), kPlain>(sym::game::AudioFrameAndClock.address, [](Env&) { return 0u; });
    Add<u32(), kPlain>(sym::game::DeviceGet.address, [](Env&) { return 0xD0u; });
    Add<u32(u32, u32, u32, u32, u32), kThis>(sym::game::PostFrontEndRequest.address,
                                             [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    Add<u32(u32, u32), kThis>(sym::game::LoadLevel.address, [this](Env& g, u32 self, u32 level) {
      calls.push_back("load " + std::to_string(level));
      g.Store<u32>(self + 24, level);
      return 1u;
    });
    Add<u32(u32, u32), kThis>(sym::game::MoviePlayerInit.address, [this](Env&, u32 self, u32) {
      calls.push_back("player " + std::to_string(BlockSize(self)));
      return self;
    });
    Add<u32(u32, u32), kThis>(sym::game::PlayMovie.address, [this](Env& g, u32, u32 path) {
      calls.push_back("play " + ReadGuestCString(g.mem, path, 256));
      return 0u;
    });
    Add<u32(u32, u32), kThis>(sym::game::DeleteMoviePlayer.address,
                              [this](Env& g, u32 self, u32 flags) {
                                calls.push_back("delete " + std::to_string(flags));
                                g.Call(sym::game::CrtOperatorDelete, self);
                                return self;
                              });
    PlantTextAt(game::kMovieFolderPrefix, "d:\\media\\");
    PlantTextAt(game::kMovieNameTable, "intro");
    PlantTextAt(game::kMovieSuffix, ".xmv");
    env()[game::kGameStateRecordPointer] =
        Guest<game::GameStateRecord>{Allocate(game::GameStateRecord::kSize)};
    env()[game::kWorldRootPointer] = Guest<game::WorldRoot>{0};
    env()[game::CurrentShell(env())].level_index() = 0;
    screen_ = Allocate(game::FrontEndScreen::kSize);
    skip_was_ = quillby::skip_intro;
  }
  void TearDown() override {
    quillby::skip_intro = skip_was_;
    fakes_.clear();
    GameFixture::TearDown();
  }
  template <class Sig, Convention C, class F>
  void Add(u32 entry, F body) {
    fakes_.push_back(std::make_shared<Fake<Sig, C>>(entry, std::move(body)));
  }
  void Launch(s32 level) {
    CallThiscall<void>(sym::game::StartLevelLaunch.address, screen_, level);
    CallThiscall<void>(sym::game::UpdateLevelLaunch.address, screen_);
  }
  std::string Path() {
    return ReadGuestCString(mem, env()[game::CurrentShell(env())].path_buffer().Address(), 256);
  }

  std::vector<std::string> calls;

 private:
  u32 screen_ = 0;
  bool skip_was_ = false;
  std::vector<std::shared_ptr<void>> fakes_;
};

TEST_F(SkipIntroMovieSeam, Level1WithSkipIntroOnMakesNoPlayerAndLogsOnce) {
  app::testing::LogCapture log(1);
  quillby::skip_intro = true;
  const u32 made = Allocations();
  Launch(1);
  EXPECT_EQ(Allocations(), made) << "no movie player";
  EXPECT_EQ(calls, (std::vector<std::string>{"load 1"})) << "started on the first frame";
  EXPECT_EQ(log.Count(kSkipped), 1u);
}

TEST_F(SkipIntroMovieSeam, Level1WithSkipIntroOffPlaysAndDeletesTheMovie) {
  app::testing::LogCapture log(1);
  quillby::skip_intro = false;
  const u32 live = LiveBlocks();
  Launch(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"player 1160", "play d:\\media\\intro.xmv", "delete 1",
                                             "load 1"}));
  EXPECT_EQ(Path(), "d:\\media\\intro.xmv");
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(log.Count(kSkipped), 0u);
}

TEST_F(SkipIntroMovieSeam, Level2NeverLogs) {
  app::testing::LogCapture log(1);
  for (const bool skip : {false, true}) {
    quillby::skip_intro = skip;
    calls.clear();
    env()[game::CurrentShell(env())].level_index() = 0;
    Launch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"load 2"}));
  }
  EXPECT_EQ(log.Count(kSkipped), 0u);
}

}  // namespace
}  // namespace qv::skip_intro_seam_test
