// The pause screen: its entry, the START delay, back, the quit prompt's Yes and No, the
// edges the prompt takes, the moves and highlight, the opening and closing slides with the
// offsets' limit, the dim level past the closing slide's end and the slide-word rule, the
// close actions' requests, and the drawing.

#include "game/frontend/pause_screen.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game::pause_screen_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// The shared pair SetGlobalPair writes.
constexpr u32 kPromptPair = 0x339510;

// The pause screen's real methods run here while the functions they call are fakes that, but for
// the prompt's step, write an entry to `log` per call. Comparing the whole log catches a call that
// is missing, extra or out of order.
class PauseScreenTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantPauseSlideValues();
    screen = Allocate(PauseScreen::kSize);
    P().base().state() = 1;

    // The answer goes out both in the field and as the return value, so the screen may read
    // either. A count of 0xFF means closed, and then the edges stay for the screen itself.
    Add<u8(u32)>(sym::game::StepPrompt.address, [this](Env&, u32 self) {
      // An open prompt takes the edges, and answers on the frame it is given.
      if (P().base().prompt_count() != 0xFF) SetEdges(0);
      env()[Guest<FrontEndScreen>{self}].prompt_result() = answer;
      return answer;
    });
    // Storing the mode as the count links this fake to the one above: 2 makes the next step treat
    // the prompt as open, 0xFF as closed. The log prints it as a signed byte, so closing reads
    // "Prompt:-1".
    Add<void(u32, u32, u32, u32, u32)>(sym::game::BuildQuitMenuLabels.address,
                                       [this](Env&, u32, u32 mode, u32 title, u32, u32) {
                                         P().base().prompt_count() = static_cast<u8>(mode);
                                         log.push_back("Prompt:" + std::to_string(s32(s8(mode))) +
                                                       (title == kQuitPromptTitle ? ",quit" : ""));
                                       });
    // x and y come as raw words holding float bits, so F turns them back into floats.
    Add<u32(u32, u32, u32)>(sym::game::ForwardSetValues.address,
                            [this](Env&, u32 self, u32 x, u32 y) {
                              log.push_back("at " + Name(self) + " " + F(x) + "," + F(y));
                              return self;
                            });
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          log.push_back("Frame " + Name(self) + " " + D(x) + "," + D(y) + "," + D(u) + "," + D(v) +
                        "," + D(w) + "," + D(h));
        });
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value " + Name(self) + " " + std::to_string(v));
      return self;
    });
    Add<void(u32, u32, u32)>(sym::game::FrontEndPlaceItems.address,
                             [this](Env&, u32, u32 r, u32 c) {
                               log.push_back("Row:" + std::to_string(r) + "," + std::to_string(c));
                             });
    Add<void(u32, u32)>(sym::game::ClearFlagBit.address, [this](Env&, u32, u32 row) {
      log.push_back("Clear:" + std::to_string(row));
    });
    Add<void(), kPlain>(sym::game::StopAllRumble.address,
                        [this](Env&) { log.push_back("Rumble"); });
    Add<void(), kPlain>(sym::game::AudioStopAndPost.address,
                        [this](Env&) { log.push_back("Stop"); });
    Add<void(), kPlain>(sym::game::ResetAudio.address, [this](Env&) { log.push_back("Reset"); });
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address,
                        [this](Env&) { log.push_back("Sync"); });
    // `colours` points at four bytes in guest memory, the last of them the dim level: 37 logs as
    // "Black 0,0,0,37,".
    Add<void(u32, u32, f32), kPlain>(sym::game::DrawWidgetGraphics.address,
                                     [this](Env& g, u32, u32 colours, f32) {
                                       std::string c;
                                       for (u32 i = 0; i < 4; ++i) {
                                         c += std::to_string(g.Load<u8>(colours + i)) + ",";
                                       }
                                       log.push_back("Black " + c);
                                     });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw " + Name(self));
      return 0u;
    });
    Add<void(u32)>(sym::game::DrawPrompt.address, [this](Env&, u32) { log.push_back("Prompt"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address,
                   [this](Env&, u32) { log.push_back("Panels"); });
  }
  // The signature and convention must match those the screen's code calls the entry with.
  // shared_ptr<void> lets fakes of different types share one vector and still destroys each as its
  // own type.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  static std::string F(u32 bits) { return testing::DrawnNumber(std::bit_cast<f32>(bits)); }
  static std::string D(f32 value) { return testing::DrawnNumber(value); }
  // Widgets lie 80 bytes apart, so an address 160 bytes past the first gives w2.
  std::string Name(u32 at) { return "w" + std::to_string((at - P().widgets().Address()) / 80); }
  PauseScreen P() { return env()[Guest<PauseScreen>{screen}]; }
  PauseSlides Slides() { return env()[Guest<PauseSlides>{kPauseSlideWords}]; }
  void Input(u32 edges, u32 ms = 16) {
    SetEdges(edges);
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::PauseScreenInput.address, screen);
  }
  void Update(u32 ms) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::PauseScreenUpdate.address, screen);
  }
  // The screen entered, its opening slide over and its log cleared.
  void Opened(s32 cursor, u32 open_ms) {
    // Entry leaves the screen in step 20, so the state at rest is then set by hand: step 0 and a
    // closed prompt. Entry also resets the close action to 0, which keeps one table case from
    // leaking into the next.
    CallThiscall<void>(sym::game::PauseScreenEnter.address, screen, 0u);
    P().base().step() = 0;
    P().base().first() = cursor;
    P().base().prompt_count() = 0xFF;
    env()[kPauseOpenTime] = open_ms;
    TakeLog();
  }
  std::string Pair() {
    return F(env().Load<u32>(kPromptPair)) + "," + F(env().Load<u32>(kPromptPair + 4));
  }

  u32 screen = 0;
  // What the prompt's step reports: 0xFF nothing yet, 0 Yes, 1 No.
  u8 answer = 0xFF;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(PauseScreenTest, PauseScreenEnterSetsTheCursorStateAndFrames) {
  // Non-zero values go in first, so the zeros expected below prove that entry writes them.
  P().close_action() = 101;
  env()[kPauseDimLevel] = 40;
  CallThiscall<void>(sym::game::PauseScreenEnter.address, screen, 7u);
  EXPECT_EQ(P().base().first(), 2);
  EXPECT_EQ(P().base().step(), 20);
  EXPECT_EQ(env()[kPauseDimLevel], 0u);
  EXPECT_EQ(P().byte2104(), 14);
  EXPECT_EQ(P().word2108(), 140u);
  EXPECT_EQ(P().close_action(), 0);
  EXPECT_EQ(TakeLog(),
            "Rumble Value w0 6 Value w1 6 Value w2 6 Frame w0 0.1875,0.55,0,12,8,3 "
            "Frame w1 0.3125,0.4,8,12,11,3 Frame w2 0.4375,0.25,19,12,6,3");
}

// START at 499 ms is refused although the same call brings the timer to 515, so the limit looks at
// the time from before this frame's 16 ms. Confirm and back have no such wait. Back leaves the
// action at entry's 0, which goes on playing just as 100 does.
TEST_F(PauseScreenTest, PauseScreenInputTakesStartOnlyFrom500MsAndBackAtOnce) {
  struct Case {
    s32 cursor;
    u32 open_ms;
    u32 edges;
    u8 state;
    u8 action;
    s32 cursor_after;
  };
  const Case cases[] = {
      {2, 499, 0x1000, 0, 0, 2},     // START too early
      {3, 499, 0x1000, 0, 0, 3},     // nor does it open the prompt
      {2, 500, 0x1000, 40, 100, 2},  // START closes from 500 ms
      {2, 0, 0x10, 40, 100, 2},      // confirm on continue at once
      {2, 0, 0x80, 40, 0, 2},        // back at once, the action kept
      {3, 0, 0x80, 40, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + std::to_string(c.open_ms) + " " +
                 std::to_string(c.edges));
    Opened(c.cursor, c.open_ms);
    Input(c.edges, 16);
    EXPECT_EQ(P().base().step(), c.state);
    EXPECT_EQ(P().close_action(), c.action);
    EXPECT_EQ(P().base().first(), c.cursor_after);
    EXPECT_EQ(env()[kPauseOpenTime], c.open_ms + 16);
  }
}

// Cursor 2 is continue, shown by widget 1, and cursor 3 is quit, shown by widget 2. Mode 18 marks
// the chosen one and 0 the other, so a move must change both.
TEST_F(PauseScreenTest, PauseScreenInputMovesAndHighlights) {
  Opened(2, 0);
  Input(0x02);
  EXPECT_EQ(P().base().first(), 3);
  EXPECT_EQ(P().widgets()[1].mode(), 0);
  EXPECT_EQ(P().widgets()[2].mode(), 18);
  Input(0x01);
  EXPECT_EQ(P().base().first(), 2);
  EXPECT_EQ(P().widgets()[1].mode(), 18);
  EXPECT_EQ(P().widgets()[2].mode(), 0);
  // Up and down on one frame swap twice.
  Input(0x03);
  EXPECT_EQ(P().base().first(), 2);
  EXPECT_EQ(TakeLog(), "Cue0:0 Cue0:0 Cue0:0 Cue0:0");
}

// Cursor 4 stands for the open prompt, from which No returns to 3. The open time of 1000 ms is
// past the START limit, so that wait isn't what holds back the START sent below.
TEST_F(PauseScreenTest, PauseScreenInputOpensTheQuitPromptAndAnswersYesAndNo) {
  Opened(3, 1000);
  Input(0x10);
  EXPECT_EQ(P().base().first(), 4);
  EXPECT_EQ(TakeLog(), "Prompt:2,quit Row:0,0");
  EXPECT_EQ(Pair(), "0.65,0.13");
  // With the prompt open the screen sees no edges: no move, no cue, no close.
  Input(0x01 | 0x80 | 0x1000);
  EXPECT_EQ(P().base().first(), 4);
  EXPECT_EQ(P().base().step(), 0);
  EXPECT_EQ(TakeLog(), "");
  // No: the prompt closes and the cursor goes back to quit.
  answer = 1;
  Input(0);
  EXPECT_EQ(P().base().first(), 3);
  EXPECT_EQ(P().base().step(), 0);
  EXPECT_EQ(TakeLog(), "Prompt:-1 Clear:0");
  EXPECT_EQ(Pair(), "0.65,0.07");
  EXPECT_EQ(P().widgets()[2].mode(), 18);
  // Yes: the prompt closes and the screen slides out to quit.
  answer = 0xFF;
  // The cursor is back on quit, so confirm opens the prompt again; with `answer` at none it stays
  // open until the next frame.
  Input(0x10);
  answer = 0;
  Input(0);
  EXPECT_EQ(P().base().step(), 40);
  EXPECT_EQ(P().close_action(), 101);
  EXPECT_EQ(TakeLog(), "Prompt:2,quit Row:0,0 Prompt:-1 Clear:0");
}

// The values fit an offset of ms / 800 - 0.5: 200 ms gives -0.25, and 600 ms would give 0.25 but
// is held at 0. Widget 1 adds the offset, 0.3125 - 0.25 = 0.0625, and widget 2 subtracts it,
// 0.4375 + 0.25 = 0.6875, so they come in from opposite sides. The dim level is a quarter of the
// time and isn't held: 600 / 4 = 150.
TEST_F(PauseScreenTest, PauseScreenUpdateSlidesInWithTheOffsetsLimit) {
  CallThiscall<void>(sym::game::PauseScreenEnter.address, screen, 0u);
  TakeLog();
  Update(200);
  EXPECT_EQ(env()[kPauseSlideRunning], 1u);
  EXPECT_EQ(Slides().open_offsets()[0], -0.25f);
  EXPECT_EQ(Slides().open_offsets()[1], -0.25f);
  EXPECT_EQ(env()[kPauseDimLevel], 50u);
  EXPECT_EQ(P().widgets()[0].colour()[3], 100);
  EXPECT_EQ(TakeLog(), "at w1 0.0625,0.4 at w2 0.6875,0.25");
  // Past the end the offsets of 0.25 are limited to 0.
  Update(400);
  EXPECT_EQ(P().base().step(), 21);
  EXPECT_EQ(P().base().elapsed(), 0u);
  EXPECT_EQ(P().widgets()[0].colour()[3], 255);
  EXPECT_EQ(env()[kPauseDimLevel], 150u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Slides().open_offsets()[i], 0.0f);
  EXPECT_EQ(TakeLog(), "at w1 0.3125,0.4 at w2 0.4375,0.25");
  // A planted 9 shows that the update which ends the slide clears this word too.
  env()[kPauseSlideNeighbour] = 9;
  Update(16);
  EXPECT_EQ(P().base().step(), 0);
  EXPECT_EQ(env()[kPauseSlideRunning], 0u);
  EXPECT_EQ(env()[kPauseSlideNeighbour], 0u);
}

// A word of 2 holds the timer at 0, while 0 is turned into 1 and the same call already counts its
// 100 ms.
TEST_F(PauseScreenTest, PauseScreenUpdateRunsOnlyWhileTheSlideWordIsOne) {
  CallThiscall<void>(sym::game::PauseScreenEnter.address, screen, 0u);
  env()[kPauseSlideRunning] = 2;
  Update(100);
  EXPECT_EQ(P().base().elapsed(), 0u);
  env()[kPauseSlideRunning] = 0;
  Update(100);
  EXPECT_EQ(P().base().elapsed(), 100u);
  EXPECT_EQ(env()[kPauseSlideRunning], 1u);
  // State 0 leaves the word alone.
  P().base().step() = 0;
  env()[kPauseSlideRunning] = 0;
  Update(100);
  EXPECT_EQ(env()[kPauseSlideRunning], 0u);
}

// Step 40 runs the slide, 42 marks its end and one more update posts the request, so the check in
// between finds none. Actions 0 and 100 ask for the same thing; 101 stops the audio instead of
// playing the cue, and its request depends on the level.
TEST_F(PauseScreenTest, PauseScreenUpdateClosesWithDimTenPast404MsAndCarriesOutTheAction) {
  struct Case {
    u8 action;
    u32 level;
    const char* log;
    std::vector<s32> request;
  };
  const Case cases[] = {
      {100, 5, "Cue1:0 Paused:0", {13, 102, 13, 0}},
      {0, 5, "Cue1:0 Paused:0", {13, 102, 13, 0}},
      {101, 1, "Paused:0 Stop Reset Sync", {100, 1, 1, 2}},
      {101, 5, "Paused:0 Stop Reset Sync", {13, 1, 22, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " " + std::to_string(c.level));
    SetLevel(c.level);
    Opened(2, 1000);
    P().base().step() = 40;
    P().close_action() = c.action;
    Update(200);
    EXPECT_EQ(env()[kPauseDimLevel], 50u);
    EXPECT_EQ(Slides().close_offsets()[1], -0.25f);
    EXPECT_EQ(P().widgets()[0].colour()[3], 100);
    Update(205);
    // The level falls as 100 - ms / 4, so 200 ms gave 50; at 200 + 205 = 405 ms that sum would be
    // below 0, and the level is 10 instead.
    EXPECT_EQ(env()[kPauseDimLevel], 10u);
    EXPECT_EQ(P().base().step(), 42);
    EXPECT_EQ(P().widgets()[0].colour()[3], 0);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Slides().close_offsets()[i], -1.0f);
    EXPECT_EQ(TakeLog(), "at w1 0.0625,0.4 at w2 0.6875,0.25 at w1 -0.6875,0.4 at w2 1.4375,0.25");
    EXPECT_TRUE(TakeRequest().empty());
    Update(16);
    EXPECT_EQ(P().base().step(), 0);
    EXPECT_EQ(env()[kPauseSlideRunning], 0u);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(TakeRequest(), c.request);
  }
}

// State 0 draws nothing. Otherwise the black layer goes first, so that the widgets, prompt and
// panels come out on top of it.
TEST_F(PauseScreenTest, PauseScreenDrawDrawsTheDimmedBackdropWidgetsPromptAndPanels) {
  env()[kPauseDimLevel] = 37;
  P().base().state() = 0;
  CallThiscall<void>(sym::game::PauseScreenDraw.address, screen);
  EXPECT_EQ(TakeLog(), "");
  P().base().state() = 1;
  CallThiscall<void>(sym::game::PauseScreenDraw.address, screen);
  EXPECT_EQ(TakeLog(), "Black 0,0,0,37, Draw w0 Draw w1 Draw w2 Prompt Panels");
  EXPECT_EQ(CallThiscall<u32>(sym::game::PauseScreenGetState.address, screen), 1u);
}

}  // namespace
}  // namespace qv::game::pause_screen_test
