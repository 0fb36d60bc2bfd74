// The front end's movies: the player's set-up, the path, the pad lock of movie 9, the
// level movie by the image's case bytes, and the clock pair after the end of the story.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/frontend.h"

namespace qv::game::front_end_movies_test {
namespace {

using testing::Fake;

class MoviesTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantTextAt(kMovieFolderPrefix, "D:\\m\\");
    PlantTextAt(kMovieSuffix, ".xmv");
    for (u32 n = 1; n <= 9; ++n) {
      PlantTextAt(kMovieNameTable + 40 * n, "movie" + std::to_string(n));
    }
    env()[kHubEntryMode] = 1;
  }
  std::string LevelMovie(u32 level) {
    env()[CurrentShell(env())].state().last_stage_code() = static_cast<u8>(level);
    log.clear();
    Env g = env();
    EXPECT_TRUE(PlayLevelMovie(g));
    return TakeLog();
  }
};

TEST_F(MoviesTest, MoviePlayerConstructClearsItsWordsAndSetSkippableLocksOnlyForZero) {
  const u32 block = Allocate(MoviePlayer::kSize);
  for (u32 i = 0; i < MoviePlayer::kSize; i += 4) env().Store<u32>(block + i, 0xABABABAB);
  EXPECT_EQ(CallThiscall(sym::game::MoviePlayerConstruct.address, block), block);
  const MoviePlayer p = env()[Guest<MoviePlayer>{block}];
  EXPECT_EQ(p.decoder() + p.sound() + p.stream() + p.packet_buffer() + p.skip_lock(), 0u);
  EXPECT_EQ(p.device(), 0xABABABABu);
  for (const auto& [flag, lock] : {std::pair{0u, 1u}, {1u, 0u}, {0x100u, 0u}}) {
    CallThiscall<void>(sym::game::MoviePlayerSetSkippable.address, block, flag);
    EXPECT_EQ(p.skip_lock(), lock);
  }
}

// The movie's path and pad lock as the player saw them, the player deleted with flag 1.
std::string Played(const std::string& text) {
  const size_t del = text.find(" DeletePlayer:");
  if (del == std::string::npos || text.substr(text.size() - 2) != ",1") return "bad: " + text;
  return text.substr(0, del);
}

TEST_F(MoviesTest, PlayLevelMovieChoosesByTheCaseByteOfTheLevel) {
  // Levels 1 to 3: movie 1, movie 9 and no movie.
  PlantByteTableAt(kLevelMovieCases, {0, 8, 9, 10});
  EXPECT_EQ(Played(LevelMovie(1)), "SetupPlayer:208 Movie:D:\\m\\movie1.xmv,0");
  EXPECT_EQ(Played(LevelMovie(2)), "SetupPlayer:208 Movie:D:\\m\\movie9.xmv,0");
  EXPECT_EQ(LevelMovie(3), "");
  EXPECT_EQ(LevelMovie(0), "");
  EXPECT_EQ(LevelMovie(31), "");
  env()[kHubEntryMode] = 2;
  EXPECT_EQ(LevelMovie(1), "");
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(MoviesTest, PlayLevelMovieJumpsToTheWordACaseBytePastTheCasesReads) {
  // The ten targets end where the case bytes begin: byte 11 reads levels 5 to 8's bytes.
  PlantByteTableAt(kLevelMovieCases, {11});
  Fake<void()> jumped([this] { Log("Jumped", {}); });
  env().Store<u32>(kLevelMovieTargets + 4 * 11, jumped.address());
  env()[CurrentShell(env())].state().last_stage_code() = 1;
  Env g = env();
  EXPECT_FALSE(PlayLevelMovie(g));
  EXPECT_EQ(TakeLog(), "Jumped");
}

TEST_F(MoviesTest, PlayFrontEndMovieLocksThePadForMovie9AndPlayEndOfStoryNeedsStoryMode) {
  Env g = env();
  PlayFrontEndMovie(g, 9, true);
  EXPECT_EQ(Played(TakeLog()), "SetupPlayer:208 Movie:D:\\m\\movie9.xmv,1");
  // Outside Story Mode the end of the story does nothing at all.
  env()[kHubEntryMode] = 2;
  PlayEndOfStory(g, kFrontEndController);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(Controller().request_pending(), 0u);
}

// A refused player block plays nothing rather than setting up a player at 0.
TEST_F(MoviesTest, PlayFrontEndMovieWithARefusedPlayerBlockPlaysNothing) {
  FailAllocation(1);
  Env g = env();
  PlayFrontEndMovie(g, 3, false);
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
}  // namespace qv::game::front_end_movies_test
