/*
 * Runs the achievement note and list against a three-entry descriptor and a store folder of its
 * own, drawing ImGui frames with chosen time steps. The note tests earn an entry, advance the
 * frames and read the window's size, position and vertex colours. A note's age counts from the
 * first frame that draws it, so each test's frame times add up from there. The list tests compare
 * the rows with the file and the descriptor.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/testing/log_capture.h"
#include "boot/testing/temp_folder.h"
#include "extras/achievements.h"
#include "extras/testing/note_frames.h"
#include "extras/testing/store_folder.h"

namespace qv::achievements::achievement_note_test {
namespace {

using testing::NoteFrames;

// Used under two names, AchievementNote and AchievementList, so that both groups of tests share
// one setup.
class NoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfoForStartUp().achievements = {
        {"first", "First steps", "Walk a little."},
        {"second", "A much longer title than the first one has", "Walk a lot."},
        {"third", "Percent", "%d%%x"}};
    Load();
  }

  // The store as at start, with nothing earned yet.
  void Fresh() {
    // Memory is cleared first, then the file, and only then is the store read again. With the old
    // file left in place, Load would bring back the earned entry and the next Earn would return
    // early without queuing a note.
    ResetForTest();
    std::filesystem::remove(folder_.File());
    Load();
  }

  testing::StoreFolder folder_;
  app::testing::LogCapture log_;
};

using AchievementNote = NoteTest;

TEST_F(AchievementNote, FadesInStaysFullyVisibleFadesOutAndGoesAfterSixSeconds) {
  NoteFrames frames;
  frames.Frame(1.0f / 60);
  EXPECT_EQ(frames.Note(), nullptr);  // nothing queued, nothing drawn

  Earn("first");
  frames.Frame(1.0f / 60);
  ASSERT_NE(frames.Note(), nullptr);
  EXPECT_EQ(frames.VisibleVertices(), 0);  // age 0: alpha 0
  frames.Frame(0.15f);
  // 0.15 / 0.3 gives alpha 0.5, or 127.5 of 255.
  EXPECT_NEAR(frames.HeadingAlpha(), 128, 1);  // half way in
  frames.Frame(0.15f);
  EXPECT_EQ(frames.HeadingAlpha(), 255);  // 0.3 s
  // The window colour without its alpha; the expected alpha is put in below, as 0.85 * 255 =
  // 216.75 rounds to 217.
  const ImU32 background = ImGui::GetColorU32(ImGuiCol_WindowBg, 0.0f) & ~IM_COL32_A_MASK;
  EXPECT_GT(frames.CountVertices(background | IM_COL32(0, 0, 0, 217)), 0);  // 0.85 of full
  frames.Frame(5.1f);
  EXPECT_EQ(frames.HeadingAlpha(), 255);  // 5.4 s
  frames.Frame(0.45f);
  // (6 - 5.85) / 0.6 = 0.25, and 0.25 * 255 = 63.75.
  EXPECT_NEAR(frames.HeadingAlpha(), 64, 1);  // 5.85 s: a quarter of the way left
  frames.Frame(0.2f);
  EXPECT_EQ(frames.Note(), nullptr);  // 6.05 s
  EXPECT_TRUE(QueuedNotesForTest().empty());
}

TEST_F(AchievementNote, TwoNotesShowOneAfterTheOther) {
  NoteFrames frames;
  frames.Frame(1.0f / 60);
  Earn("first");
  Earn("second");
  frames.Frame(1.0f / 60);
  ASSERT_NE(frames.Note(), nullptr);
  frames.Frame(1.0f / 60);
  const float first_width = frames.Note()->Size.x;
  // Six steps of 0.95 s bring the first note to about 5.72 s, still under its six seconds; the 0.5
  // s step after the loop takes it to about 6.22 s and drops it.
  for (int i = 0; i < 6; ++i) {
    frames.Frame(0.95f);
    // The second waits its turn: its six seconds have not begun.
    ASSERT_EQ(QueuedNotesForTest().size(), 2u);
    EXPECT_EQ(QueuedNotesForTest()[1].start, -1.0);
    EXPECT_EQ(frames.Note()->Size.x, first_width);
  }
  frames.Frame(0.5f);
  EXPECT_EQ(frames.Note(), nullptr);  // the frame that drops the first draws nothing
  frames.Frame(1.0f / 60);
  ASSERT_NE(frames.Note(), nullptr);
  // The second note starts at age 0 in this frame, so its window exists but is fully transparent.
  EXPECT_EQ(frames.VisibleVertices(), 0);
  frames.Frame(1.0f / 60);
  frames.Frame(1.0f / 60);  // a window that reappears takes its new size a frame later
  EXPECT_GT(frames.Note()->Size.x, first_width + 100);
  EXPECT_EQ(QueuedNotesForTest().size(), 1u);
}

TEST_F(AchievementNote, APercentSignInTheDescriptionShowsAsItIs) {
  NoteFrames frames;
  frames.Frame(1.0f / 60);
  Earn("third");
  frames.Frame(1.0f / 60);
  // At 0.5 s the fade-in is over and alpha is 1, so the text's vertices carry the plain disabled
  // colour that is counted below.
  frames.Frame(0.5f);
  // Four vertices a glyph in the disabled colour: "%", "d", "%", "%", "x".
  EXPECT_EQ(frames.CountVertices(ImGui::GetColorU32(ImGuiCol_TextDisabled)), 5 * 4);
}

TEST_F(AchievementNote, SitsInTheBottomRightCornerAtAMarginOfAFiftiethOfTheHeight) {
  struct Case {
    ImVec2 display;
    float margin;
  };
  // A fiftieth of 600 is exactly the 12-pixel minimum, and a fiftieth of 1080 is 21.6.
  for (const Case& c : {Case{{800, 600}, 12.0f}, Case{{1920, 1080}, 21.6f}}) {
    Fresh();
    NoteFrames frames(c.display);
    frames.Frame(1.0f / 60);
    Earn("first");
    for (int i = 0; i < 3; ++i) frames.Frame(1.0f / 60);
    const ImGuiWindow* note = frames.Note();
    ASSERT_NE(note, nullptr);
    // The window's corner lies on whole pixels.
    for (const float corner :
         {note->Pos.x + note->Size.x - c.display.x, note->Pos.y + note->Size.y - c.display.y}) {
      // The corner may lie up to one pixel further in than the margin but not further out: for
      // 21.6, an offset of -22 passes and -21 does not.
      EXPECT_LE(corner, -c.margin + 1e-3f) << c.display.y;
      EXPECT_GT(corner, -c.margin - 1.0f) << c.display.y;
    }
  }
}

TEST_F(AchievementNote, IsDrawnAtTheGivenScale) {
  // A new window takes a few frames to fit its text.
  const auto content_width = [this](float scale) {
    // Starts over for each scale, since an entry already earned queues no second note.
    Fresh();
    NoteFrames frames;
    frames.Frame(1.0f / 60, scale);
    Earn("first");
    for (int i = 0; i < 5; ++i) frames.Frame(1.0f / 60, scale);
    // The padding does not grow with the scale, so it is taken off both sides to leave the text's
    // width alone.
    return frames.Note()->Size.x - 2 * ImGui::GetStyle().WindowPadding.x;
  };
  const float half = content_width(0.5f);
  EXPECT_NEAR(content_width(1.0f), 2 * half, 2.0f);
}

using AchievementList = NoteTest;

TEST_F(AchievementList, IsEmptyForThisGame) {
  GameInfoForStartUp().achievements.clear();
  ResetForTest();
  EXPECT_TRUE(DrawList().empty());
}

TEST_F(AchievementList, FollowsTheListOrderWithTheEarnedTimes) {
  // SetUp has already loaded the store; without this reset DrawList would not read the file
  // written next.
  ResetForTest();
  boot::fixtures::WriteTextFile(folder_ / "achievements.txt",
                                "[unlocked]\nthird = 2024-05-02 09:15\nfirst = 2024-05-01 18:30\n");
  // The file names "third" before "first", but the rows come in the descriptor's order, with the
  // unearned "second" between them.
  const std::vector<ListRow> rows = DrawList();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "First steps");
  EXPECT_EQ(rows[0].description, "Walk a little.");
  EXPECT_TRUE(rows[0].earned);
  EXPECT_EQ(rows[0].earned_text, "2024-05-01 18:30");
  EXPECT_EQ(rows[1].title, "A much longer title than the first one has");
  EXPECT_FALSE(rows[1].earned);
  EXPECT_EQ(rows[1].earned_text, "");
  EXPECT_TRUE(rows[2].earned);
  EXPECT_EQ(rows[2].earned_text, "2024-05-02 09:15");
}

}  // namespace
}  // namespace qv::achievements::achievement_note_test
