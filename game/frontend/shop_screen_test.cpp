// The shop screen: its set-up, the moves at the grid's edges, the confirm by price and count
// (a count of 99 refused, the exact price bought), a refusal followed by an affordable
// confirm, the purchase, the notices of 1001 ms, leaving, the greying and highlight, the
// button sequence completed, broken and timed out, and the drawing.

#include "game/frontend/shop_screen.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::shop_screen_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Runs the real screen routines on a record in guest memory while the routines they call are
// replaced by fakes that append a short line to the log. A test therefore reads as a set-up, one
// or more calls, and a comparison of TakeLog() with the lines in call order, so the order of calls
// is checked as well as their arguments.
class ShopScreenTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    screen = Allocate(ShopScreen::kSize);
    S().base().state() = 1;
    // As a signed byte 0xFF is -1, the value the log shows as Prompt:-1 when a prompt is closed,
    // so the screen starts with no prompt open and no answer given.
    S().base().prompt_count() = 0xFF;
    S().base().prompt_result() = 0xFF;
    // Clearing the whole layout first makes the words left unset below read as 0. That is why the
    // drawing test can expect a stamp line such as 1,0,20,0,0,0.
    for (u32 i = 0; i < ShopLayout::kSize; ++i) {
      env().Store<u8>(kShopLayoutWords + i, 0);
    }
    const ShopLayout l = env()[Guest<ShopLayout>{kShopLayoutWords}];
    l.title_position()[0] = 0.5f;
    l.title_position()[1] = 0.75f;
    for (u32 i = 0; i < 4; ++i) l.title_rect()[i] = static_cast<u8>(i + 1);
    // The values differ by good and by array, so a logged number tells which word was read: good 2
    // has x 0.25 and rectangle start 12, while its stamp draws show x 1, 2 and 3 with rectangle
    // starts 22, 32 and 40.
    for (u32 g = 0; g < 4; ++g) {
      l.good_positions()[2 * g] = 0.125f * static_cast<f32>(g);
      l.good_positions()[2 * g + 1] = 0.25f;
      l.good_rects()[4 * g] = static_cast<u8>(10 + g);
      l.good_rects()[4 * g + 1] = 1;
      l.good_rects()[4 * g + 2] = 2;
      l.good_rects()[4 * g + 3] = 3;
      l.stamp_positions_a()[2 * g] = 1.0f;
      l.stamp_positions_b()[2 * g] = 2.0f;
      l.stamp_positions_c()[2 * g] = 3.0f;
      l.stamp_rects_a()[4 * g] = static_cast<u8>(20 + g);
      l.stamp_rects_b()[4 * g] = static_cast<u8>(30 + g);
    }
    l.stamp_rect_c()[0] = 40;

    // A test answers a prompt by writing prompt_result itself: 0 is Yes, 1 is No, and 0xFF keeps
    // the prompt waiting.
    Add<u8(u32)>(sym::game::StepPrompt.address, [this](Env&, u32) {
      const u8 result = S().base().prompt_result();
      return result;
    });
    // Opening and closing both come through here. The fake has to keep the two prompt fields up to
    // date, because StepPrompt above hands back prompt_result; setting it to 0xFF stops the answer
    // to an earlier prompt from deciding the next one. The mode is logged as a signed byte, so the
    // purchase prompt gives Prompt:2,buy and a close gives Prompt:-1.
    Add<void(u32, u32, u32, u32, u32)>(
        sym::game::BuildQuitMenuLabels.address, [this](Env&, u32, u32 mode, u32 text, u32, u32) {
          S().base().prompt_count() = static_cast<u8>(mode);
          S().base().prompt_result() = 0xFF;
          std::string name = text == kShopBuyQuestion     ? ",buy"
                             : text == kShopMaximumNotice ? ",maximum"
                             : text == kShopPointsNotice  ? ",points"
                                                          : "";
          log.push_back("Prompt:" + std::to_string(s32(s8(mode))) + name);
        });
    Add<void(u32, u32, u32)>(sym::game::FrontEndPlaceItems.address,
                             [this](Env&, u32, u32 r, u32 c) {
                               log.push_back("Row:" + std::to_string(r) + "," + std::to_string(c));
                             });
    Add<void(), kPlain>(sym::game::PlaySoundCue2.address, [this](Env&) { log.push_back("Cue2"); });
    Add<void(), kPlain>(sym::game::PlaySoundCue4.address, [this](Env&) { log.push_back("Cue4"); });
    Add<void(), kPlain>(sym::game::PlaySoundCueFlagged.address,
                        [this](Env&) { log.push_back("CueFlagged"); });
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address,
                        [this](Env&) { log.push_back("Sync"); });
    Add<void(), kPlain>(sym::game::OptionsSelectByMode.address,
                        [this](Env&) { log.push_back("Select"); });
    Add<void(f32, f32), kPlain>(sym::game::DrawFrameScaled.address, [this](Env&, f32 x, f32 y) {
      log.push_back("Scaled " + D(x) + "," + D(y));
    });
    Add<void(f32, f32), kPlain>(sym::game::DrawFrameDefault.address, [this](Env&, f32 x, f32 y) {
      log.push_back("Default " + D(x) + "," + D(y));
    });
    Add<void(u32, u8, f32, f32, u8, u8, u8, u8, u8, u8, u32, u8, u8, u8, u8)>(
        sym::game::PanelBoxSetup.address,
        [this](Env&, u32 self, u8 a, f32 x, f32 y, u8 b, u8 c, u8 d, u8 e, u8 f, u8 h, u32 i, u8 j,
               u8 k, u8 m, u8 n) {
          std::string line =
              "Box " + Name(self) + " " + std::to_string(a) + "," + D(x) + "," + D(y);
          // The braces need one element type, so the byte arguments are widened to u32. This also
          // makes them print as numbers, and eleven of them follow a, x and y in the line.
          for (const u32 v : {u32{b}, u32{c}, u32{d}, u32{e}, u32{f}, u32{h}, i, u32{j}, u32{k},
                              u32{m}, u32{n}}) {
            line += "," + std::to_string(v);
          }
          log.push_back(line);
        });
    Add<void(u32)>(sym::game::PanelBoxDraw.address,
                   [this](Env&, u32 self) { log.push_back("DrawBox " + Name(self)); });
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value " + Name(self) + " " + std::to_string(v));
      return self;
    });
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          log.push_back("Frame " + Name(self) + " " + D(x) + "," + D(y) + "," + D(u) + "," + D(v) +
                        "," + D(w) + "," + D(h));
        });
    // Just the first colour byte is logged, enough to tell that a good was greyed with 130.
    Add<u32(u32, u8, u8, u8, u8)>(sym::game::WidgetSetColourA.address,
                                  [this](Env&, u32 self, u8 r, u8, u8, u8) {
                                    log.push_back("Grey " + Name(self) + " " + std::to_string(r));
                                    return self;
                                  });
    // Logs the fourth byte of the colours passed in, which is where the drawing test finds its
    // 100.
    Add<void(u32, u32, f32), kPlain>(
        sym::game::DrawWidgetGraphics.address, [this](Env& g, u32, u32 colours, f32) {
          log.push_back("Black " + std::to_string(g.Load<u8>(colours + 3)));
        });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw " + Name(self));
      return 0u;
    });
    Add<void(u32)>(sym::game::DrawPrompt.address, [this](Env&, u32) { log.push_back("Prompt"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address,
                   [this](Env&, u32) { log.push_back("Panels"); });
  }
  // Each instance of Fake is its own type; holding them as shared_ptr<void> lets one vector own
  // them all and still destroy each correctly. They stay in place as long as the fixture does.
  // Conv must match how the replaced routine is called, so plain functions pass kPlain.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  static std::string D(f32 value) { return testing::DrawnNumber(value); }
  // Turns a guest address into a short name by comparing it with the widgets' places in the
  // current screen, so that expected logs don't depend on where the record was allocated. An
  // unknown address gives a question mark.
  std::string Name(u32 at) {
    const ShopScreen s = S();
    if (at == s.title().Address()) return "title";
    if (at == s.stamp().Address()) return "stamp";
    if (at == s.box_a().Address()) return "a";
    if (at == s.box_b().Address()) return "b";
    for (u32 i = 0; i < 4; ++i) {
      if (at == s.goods()[i].Address()) return "g" + std::to_string(i);
    }
    return "?";
  }
  ShopScreen S() { return env()[Guest<ShopScreen>{screen}]; }
  ShellState Progress() { return env()[CurrentShell(env())].state(); }
  // Runs one frame of input with these button bits newly pressed. The frame time matters to the
  // button sequence, whose timer runs on it.
  void Input(u32 edges, u32 ms = 16) {
    SetEdges(edges);
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::ShopScreenInput.address, screen);
  }
  void Update(u32 ms = 16) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::ShopScreenUpdate.address, screen);
  }
  // Input on at rest, with the counts and points given.
  void Ready(s32 cursor, u32 points, std::vector<u32> counts = {0, 0, 0, 0}) {
    S().base().first() = cursor;
    S().base().step() = 0;
    S().base().ready() = 1;
    Progress().points() = points;
    // Goods 0 to 2 are counted twice, in the screen's own bytes and in the shell's progress
    // record, and both are set so that they agree. The fourth count goes to the restarts word,
    // where good 3 is kept.
    for (u32 i = 0; i < 3; ++i) {
      S().counts()[i] = static_cast<u8>(counts[i]);
      Progress().good_counts()[i] = static_cast<u8>(counts[i]);
    }
    Progress().restarts() = counts[3];
    // Drops whatever was logged so far, so the next TakeLog() holds the lines of the call under
    // test alone.
    TakeLog();
  }

  u32 screen = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

// The cursor starts at 3 to show that the build puts it back to 0, and the three counts start in
// the progress record alone to show that they are copied to the screen. The long log fixes the
// order: boxes, widget values, picture placing, rows, then the two texts.
TEST_F(ShopScreenTest, ShopScreenBuildSetsUpTheBoxesCountsAndWidgets) {
  Progress().good_counts()[0] = 4;
  Progress().good_counts()[1] = 5;
  Progress().good_counts()[2] = 6;
  S().base().first() = 3;
  CallThiscall<void>(sym::game::ShopScreenBuild.address, screen);
  EXPECT_EQ(S().base().first(), 0);
  EXPECT_EQ(S().base().step(), 1);
  EXPECT_EQ(S().counts()[2], 6);
  // Both flags start at 1; a refusal and the confirm after it depend on them.
  EXPECT_EQ(env()[kShopNotAtMaximum], 1u);
  EXPECT_EQ(env()[kShopAffordable], 1u);
  EXPECT_EQ(S().goods()[3].colour()[3], 255);
  EXPECT_EQ(TakeLog(),
            "Box a 7,0.05,0.3,9,4,0,0,8,4,1,2,5,8,4 Box b 7,0.05,0.14,36,5,0,5,2,1,1,2,5,8,4 "
            "Value title 27 Value g0 27 Value g1 27 Value g2 27 Value g3 27 Value stamp 27 "
            "Frame title 0.5,0.75,1,2,3,4 Frame g0 0,0.25,10,1,2,3 Frame g1 0.125,0.25,11,1,2,3 "
            "Frame g2 0.25,0.25,12,1,2,3 Frame g3 0.375,0.25,13,1,2,3 Row:0,0 Row:1,1 Select "
            "Scaled 0.07,0.16 Default 0.35,0.16");
  // Loads the raw word at this guest address and reads its bits as a float.
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(0x339510)), 0.63f);
  // The build leaves the screen in step 1 with input still to come. One update moves it to step 0,
  // at rest, and turns input on.
  Update();
  EXPECT_EQ(S().base().step(), 0);
  EXPECT_EQ(S().base().ready(), 1u);
}

TEST_F(ShopScreenTest, ShopScreenInputMovesOnTheGridAndPlaysTheCueAtItsEdges) {
  struct Case {
    s32 from;
    u32 edges;
    s32 to;
  };
  // Goods 0 and 1 form the top row, 2 and 3 the bottom. Bit 0x04 goes left, 0x08 right, 0x01 up
  // and 0x02 down. A move off the grid leaves the cursor alone, with no wrapping: from 1, right
  // stays at 1, and from 3, down stays at 3.
  const Case cases[] = {
      {1, 0x04, 0}, {3, 0x04, 2}, {0, 0x04, 0}, {2, 0x04, 2}, {0, 0x08, 1},
      {2, 0x08, 3}, {1, 0x08, 1}, {2, 0x01, 0}, {3, 0x01, 1}, {0, 0x01, 0},
      {0, 0x02, 2}, {1, 0x02, 3}, {3, 0x02, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.edges));
    // With 1000 points and zero counts no good is greyed, so the log holds nothing but the cue.
    Ready(c.from, 1000);
    Input(c.edges);
    EXPECT_EQ(S().base().first(), c.to);
    // The same cue plays whether the cursor moved or was stopped by an edge.
    EXPECT_EQ(TakeLog(), "Cue0:0");
  }
  // No moves while input is off.
  Ready(0, 1000);
  S().base().ready() = 0;
  Input(0x08);
  EXPECT_EQ(S().base().first(), 0);
}

TEST_F(ShopScreenTest, ShopScreenInputChoosesByCountAndPrice) {
  struct Case {
    s32 good;
    u32 points;
    std::vector<u32> counts;
    u8 state;
    const char* cue;
  };
  // Step 10 is an accepted choice, 20 a refusal for the count and 24 a refusal for the points. The
  // rows sit on the limits: good 0 costs 25, so 25 points pass and 24 fail; a count of 98 passes
  // and 99 fails, however many points there are.
  const Case cases[] = {
      {0, 25, {0, 0, 0, 0}, 10, "Cue1:0"},     // the exact price buys
      {0, 24, {0, 0, 0, 0}, 24, "Cue2"},       // a point short
      {0, 1000, {99, 0, 0, 0}, 20, "Cue2"},    // the maximum refused
      {0, 1000, {98, 0, 0, 0}, 10, "Cue1:0"},  // one below it bought
      {3, 100, {0, 0, 0, 99}, 20, "Cue2"},     // good 3's word count
      {3, 100, {0, 0, 0, 98}, 10, "Cue1:0"},  {2, 79, {0, 0, 0, 0}, 24, "Cue2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.good) + " " + std::to_string(c.points));
    // A refusal carries over into the next confirm, so both flags go back to 1 before each case.
    // Otherwise a case that follows a refused one would play the other cue.
    env()[kShopNotAtMaximum] = 1;
    env()[kShopAffordable] = 1;
    Ready(c.good, c.points, c.counts);
    Input(0x10);
    EXPECT_EQ(S().base().step(), c.state);
    EXPECT_EQ(S().base().ready(), 0u);
    // Searches instead of comparing the whole log, because the same frame also logs a Grey line
    // for every good that can't be bought.
    EXPECT_NE(TakeLog().find(c.cue), std::string::npos);
  }
}

// One run through the state machine with 30 points: good 1 is refused, the next confirm on good 0
// merely clears that refusal, and the one after it leads to the purchase.
TEST_F(ShopScreenTest, ShopScreenUpdateBuysAfterYesAndRestoresAFlagAfterARefusal) {
  env()[kShopNotAtMaximum] = 1;
  env()[kShopAffordable] = 1;
  // A refusal: too few points for good 1.
  Ready(1, 30);
  Input(0x10);
  EXPECT_EQ(S().base().step(), 24);
  EXPECT_NE(TakeLog().find("Cue2"), std::string::npos);
  // 62 frames of 16 ms make 992 ms and the notice is still up; the 9 ms that follow bring it to
  // 1001 and it closes.
  for (u32 i = 0; i < 62; ++i) Update(16);
  EXPECT_EQ(S().base().step(), 24);
  Update(9);
  EXPECT_EQ(S().base().step(), 0);
  EXPECT_EQ(S().base().ready(), 1u);
  const std::string notice = TakeLog();
  EXPECT_EQ(notice.find("Prompt:0,points"), 0u);
  // The close comes straight after the opening line, so the notice was opened once and not again
  // on each of the frames between.
  EXPECT_NE(notice.find("Prompt:0,points Prompt:-1"), std::string::npos);
  // An affordable confirm plays the second cue and only restores the flag.
  S().base().first() = 0;
  Input(0x10);
  EXPECT_EQ(S().base().step(), 10);
  EXPECT_NE(TakeLog().find("Cue2"), std::string::npos);
  Update();
  EXPECT_EQ(env()[kShopAffordable], 1u);
  EXPECT_EQ(S().base().step(), 0);
  // A single close and nothing else in the log: no purchase prompt was opened and no points were
  // spent.
  EXPECT_EQ(TakeLog(), "Prompt:-1");
  // The next confirm opens the purchase prompt; Yes buys good 0.
  Input(0x10);
  EXPECT_NE(TakeLog().find("Cue1:0"), std::string::npos);
  Update();
  EXPECT_EQ(S().base().step(), 11);
  EXPECT_EQ(TakeLog(), "Prompt:2,buy");
  // With the result still 0xFF the screen waits in step 11.
  Update();
  EXPECT_EQ(S().base().step(), 11);
  // Yes moves to step 12, and the purchase itself happens one update later, together with the
  // close and cue 4.
  S().base().prompt_result() = 0;
  Update();
  EXPECT_EQ(S().base().step(), 12);
  Update();
  EXPECT_EQ(TakeLog(), "Prompt:-1 Cue4");
  EXPECT_EQ(S().base().step(), 0);
  EXPECT_EQ(S().base().ready(), 1u);
  EXPECT_EQ(S().counts()[0], 1);
  EXPECT_EQ(Progress().good_counts()[0], 1);
  // 30 points less the price of 25 leave 5, and both copies of the count went from 0 to 1.
  EXPECT_EQ(Progress().points(), 5u);
  // No closes the prompt without buying.
  S().base().step() = 11;
  S().base().prompt_result() = 1;
  Update();
  EXPECT_EQ(S().base().step(), 0);
  EXPECT_EQ(Progress().points(), 5u);
  // Good 3 counts in its word.
  Ready(3, 100, {0, 0, 0, 7});
  // Setting step 12 directly runs the purchase without its prompt. Good 3 costs 100, so the points
  // end at 0 and the restarts word goes from 7 to 8.
  S().base().step() = 12;
  Update();
  EXPECT_EQ(Progress().restarts(), 8u);
  EXPECT_EQ(Progress().points(), 0u);
}

// Leaving takes two updates, from step 6 to 7 and from 7 to 0, and the request is posted by the
// second. Hub mode 1 asks for screen 18 with parameter 1; mode 2 asks for screen 15 with the
// selected world, here 3.
TEST_F(ShopScreenTest, ShopScreenUpdateLeavesToTheMenuOrTheWorldSelect) {
  env()[kSelectedWorld] = 3;
  for (const u8 hub : {u8{1}, u8{2}}) {
    env()[kHubEntryMode] = hub;
    Ready(0, 0);
    Input(0x80);
    EXPECT_EQ(S().base().step(), 6);
    EXPECT_EQ(S().base().ready(), 0u);
    Update();
    EXPECT_EQ(S().base().step(), 7);
    EXPECT_TRUE(TakeRequest().empty());
    Update();
    EXPECT_EQ(S().base().step(), 0);
    EXPECT_EQ(TakeRequest(),
              hub == 1 ? (std::vector<s32>{16, 2, 18, 1}) : (std::vector<s32>{16, 2, 15, 3}));
  }
}

TEST_F(ShopScreenTest, ShopScreenInputGreysAndHighlightsEveryFrame) {
  // Good 0 is greyed for its count of 99 although 60 points would pay for it, goods 2 and 3 for
  // their price. Good 1 is affordable and stays as it is.
  Ready(2, 60, {99, 0, 0, 0});
  // Good 1 carries the highlight mode 28 beforehand, to show that the frame takes it away there
  // and gives it to good 2 under the cursor, even with no button pressed.
  S().goods()[1].mode() = 28;
  Input(0);
  EXPECT_EQ(TakeLog(), "Grey g0 130 Grey g2 130 Grey g3 130");
  EXPECT_EQ(S().goods()[1].mode(), 0);
  EXPECT_EQ(S().goods()[2].mode(), 28);
  EXPECT_EQ(S().goods()[2].rate(), 1.2f);
}

TEST_F(ShopScreenTest, ShopScreenInputFollowsTheButtonSequence) {
  const auto enter = [&](u32 presses, u32 ms) {
    for (u32 i = 0; i < presses; ++i) Input(kShopSequence[i], ms);
  };
  // Completed: goods 0 to 2 at 99, good 3 left alone.
  Ready(0, 0, {1, 2, 3, 4});
  // Starts with 0 points, so the counts of 99 don't come from purchases. The restarts word keeps
  // its 4.
  enter(8, 100);
  EXPECT_EQ(S().counts()[0], 99);
  EXPECT_EQ(S().counts()[2], 99);
  EXPECT_EQ(Progress().good_counts()[1], 99);
  EXPECT_EQ(Progress().restarts(), 4u);
  EXPECT_NE(TakeLog().find("CueFlagged"), std::string::npos);
  EXPECT_EQ(env()[kShopSequenceStep], 0);
  // Broken at step 5: the wrong bit starts it again.
  Ready(0, 0, {1, 2, 3, 4});
  enter(5, 100);
  EXPECT_EQ(env()[kShopSequenceStep], 5);
  // The exclusive or with 0x300 swaps the two sequence bits: step 5 wants 0x200, so this presses
  // 0x100.
  Input(kShopSequence[5] ^ 0x300);
  EXPECT_EQ(env()[kShopSequenceStep], 0);
  // Had the step been kept, these last three presses would have finished the sequence. Counted
  // from 0 they fall short of eight, and good 0 keeps its count of 1.
  for (u32 i = 5; i < 8; ++i) Input(kShopSequence[i]);
  EXPECT_EQ(S().counts()[0], 1);
  // Timed out: 3001 ms after the first press the step is 0 again.
  Ready(0, 0, {1, 2, 3, 4});
  enter(1, 16);
  // The frame of the first press doesn't count towards the limit: 3000 ms after it the step still
  // stands at 1, and one more millisecond clears both the step and its time.
  Input(0, 3000);
  EXPECT_EQ(env()[kShopSequenceStep], 1);
  Input(0, 1);
  EXPECT_EQ(env()[kShopSequenceStep], 0);
  EXPECT_EQ(env()[kShopSequenceTime], 0u);
  // Eight presses within 3000 ms complete it.
  enter(8, 375);
  // Eight frames of 375 ms are 3000 ms in all, 2625 of them after the first press, so the limit
  // isn't passed.
  EXPECT_EQ(S().counts()[1], 99);
}

TEST_F(ShopScreenTest, ShopScreenDrawDrawsTheStampThreeTimesForEveryGood) {
  S().base().state() = 0;
  CallThiscall<void>(sym::game::ShopScreenDraw.address, screen);
  EXPECT_EQ(TakeLog(), "");
  S().base().state() = 1;
  CallThiscall<void>(sym::game::ShopScreenDraw.address, screen);
  std::string stamps;
  // Builds the expected stamp lines good by good. The first two draws take a rectangle of the
  // good's own, 20 + g and 30 + g, while the third uses the one at 40 for every good.
  for (u32 g = 0; g < 4; ++g) {
    stamps += " Frame stamp 1,0," + std::to_string(20 + g) + ",0,0,0 Draw stamp";
    stamps += " Frame stamp 2,0," + std::to_string(30 + g) + ",0,0,0 Draw stamp";
    stamps += " Frame stamp 3,0,40,0,0,0 Draw stamp";
  }
  // Order decides what covers what: the fill comes first, the stamps go over the goods and panels,
  // and the prompt is drawn last.
  EXPECT_EQ(TakeLog(),
            "Black 100 Draw title DrawBox a DrawBox b Draw g0 Draw g1 Draw g2 Draw g3 "
            "Panels" +
                stamps + " Prompt");
  EXPECT_EQ(CallThiscall<u32>(sym::game::ShopScreenGetState.address, screen), 1u);
}

}  // namespace
}  // namespace qv::game::shop_screen_test
