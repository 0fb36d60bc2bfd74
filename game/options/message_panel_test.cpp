// The message panel over faked neighbours: the wrap's pages, a message opened, typed,
// turned and closed by commands, commands dropped outside their state, the tutorial's
// counts, the button glyphs and the text cut at 799 characters.

#include "game/options/message_panel.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/string_library.h"
#include "game/common/image_data.h"
#include "game/common/shared_settings.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game::message_panel_test {
namespace {

using testing::AddLogged;
using testing::Fake;
using testing::GameFixture;

constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kThis = Convention::kThiscall;

// One entry of the log the faked neighbours write to. The name is the label given to AddLogged and
// the words are the call's arguments, so a colour call compares as {0, 0, 255, 255}.
struct Call {
  std::string name;
  std::vector<u32> words;
};

// Calls the panel through its symbol addresses, as the game would, with text measuring, sounds,
// random numbers and widget placing faked. A test usually sends a Command, advances time with
// Frame or RunUntil, then reads the panel's record and its globals.
class MessagePanelTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    self = Guest<MessagePanel>{Allocate(MessagePanel::kSize)};
    strings.InstallFakes();
    // With one unit for a character, a line holds ten: "aaaa bbbb" measures 9 and fits, while
    // adding " cccc" makes 14 and forces a break.
    g[kWrapWidth] = 10.0f;
    // A character is one unit wide.
    measure = std::make_unique<Fake<f32(u32, u32, f32)>>(
        sym::game::TextMeasureWidth.address,
        [](Env& e, u32, u32 text, f32) { return static_cast<f32>(GuestStrlenOf(e, text)); });
    AddLogged<kPlain, void>(fakes, log, sym::game::PlaySoundCue2.address, "close", [](Env&) {});
    AddLogged<kPlain, void>(fakes, log, sym::game::PlaySoundCueFlaggedB.address, "open",
                            [](Env&) {});
    AddLogged<kThis, void, u32, u32, u32>(fakes, log, sym::game::FrontEndPlaceItems.address,
                                          "place", [](Env&, u32, u32, u32) {});
    AddLogged<kPlain, void, u32>(fakes, log, sym::game::SeedRandom.address, "seed",
                                 [](Env&, u32) {});
    // The multiple of 0x200000 gives 7 once the panel divides by that number, so the blink test
    // can expect a wait of 1500 + 7 = 1507.
    AddLogged<kPlain, u32>(fakes, log, sym::game::Random.address, "random",
                           [](Env&) { return 0x200000u * 7; });
    AddLogged<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
        fakes, log, sym::game::WidgetPlaceSprite.address, "sprite",
        [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
    // Kind k has body k; the plain bodies are texts 0 to 3, the formats print their glyphs.
    PlantTextAt(kMsgSeparator, "\n");
    // The label and jump tables get equal numbers at equal places, so a kind finds its own entry.
    // The titles "T0", "T1" and so on show in a built text which kind was used.
    for (u32 k = 0; k < kMsgKinds; ++k) {
      g.Store<u32>(kMsgTitles + 4 * k, PlantText("T" + std::to_string(k)));
      g.Store<u32>(kMsgBodyLabels + 4 * k, 0x5000 + k);
      g.Store<u32>(kMsgBodyTable + 4 * k, 0x5000 + k);
    }
    // Four plain bodies, three formats with one glyph and two with a pair cover the nine kinds in
    // that order. Kind 0 therefore reads the first plain body and kind 8 the second pair format,
    // which the tests below overwrite.
    for (u32 k = 0; k < 4; ++k) g.Store<u32>(kMsgPlainBodies + 4 * k, PlantText("body"));
    for (u32 k = 0; k < 3; ++k) g.Store<u32>(kMsgGlyphFormats + 4 * k, PlantText("<%c>"));
    for (u32 k = 0; k < 2; ++k) g.Store<u32>(kMsgPairFormats + 4 * k, PlantText("<%c%c>"));
    for (u32 k = 0; k < 6; ++k) {
      g.Store<u32>(kMsgPageLabels + 4 * k, 0x6000 + k);
      g.Store<u32>(kMsgPageTable + 4 * k, 0x6000 + k);
    }
    // Runs once the fakes and tables are in place, so whatever the init calls or reads is already
    // there.
    CallThiscall<u32>(sym::game::MessagePanelInit.address, self.address);
    g.Store<u32>(kRequestRecord, self.address);
  }
  static u32 GuestStrlenOf(Env& e, u32 text) {
    u32 n = 0;
    while (e.Load<u8>(text + n) != 0) ++n;
    return n;
  }
  MessagePanel P() { return env()[self]; }
  Shell TheShell() { return env()[CurrentShell(env())]; }
  std::string Text() { return ReadGuestCString(env().mem, P().text().Address(), 800); }
  // Reads the page table up to its -1 end mark. A full table has no mark left within its entries,
  // so the count bounds the loop as well.
  std::vector<s32> Pages() {
    std::vector<s32> pages;
    for (u32 k = 0; k < kPageStartCount; ++k) {
      const s32 at = env().Load<s32>(kPageStarts + 4 * k);
      if (at == -1) break;
      pages.push_back(at);
    }
    return pages;
  }
  std::vector<s32> Wrap(const std::string& text) {
    // Ends the text at its own length first, since one test wraps several texts in the same buffer
    // and a shorter one must not run on into the tail of a longer one.
    env().Store<u8>(P().text().Address() + static_cast<u32>(text.size()), 0);
    PlantTextAt(P().text().Address(), text);
    CallThiscall<void>(sym::game::MessagePanelWrap.address, self.address);
    return Pages();
  }
  // Leaves a command with the panel without running it; the next Frame is what acts on it.
  void Command(s32 command) {
    CallThiscall<u32>(sym::game::SetPendingRequest.address, self.address,
                      static_cast<u32>(command));
  }
  // Moves the clock so that exactly dt milliseconds lie between the last two frame times. Setting
  // a button each frame lets a test see the panel swallow it: the word reads 0 after a busy frame
  // instead of 0x10.
  void Frame(u32 dt) {
    TheShell().previous_frame_time() = TheShell().frame_time();
    TheShell().frame_time() = TheShell().frame_time() + dt;
    TheShell().buttons() = 0x10;
    CallThiscall<void>(sym::game::MessagePanelUpdate.address, self.address);
  }
  // Frames of 16 ms until the state is reached; false after ten seconds.
  bool RunUntil(u8 state) {
    // 625 frames of 16 ms make 10,000 ms. The state is tested before each frame, so no time passes
    // if it already holds, and once more after the loop for the last frame.
    for (int i = 0; i < 625; ++i) {
      if (P().state() == state) return true;
      Frame(16);
    }
    return P().state() == state;
  }
  u32 Count(const std::string& name) {
    u32 n = 0;
    for (const Call& c : log) n += c.name == name ? 1 : 0;
    return n;
  }

  qv::testing::StringLibrary strings;
  // Keeps the logged fakes alive for the length of a test. Their signatures differ, so they are
  // held as pointers to void.
  std::vector<std::shared_ptr<void>> fakes;
  std::vector<Call> log;
  std::unique_ptr<Fake<f32(u32, u32, f32)>> measure;
  Guest<MessagePanel> self;
};

TEST_F(MessagePanelTest, WrapRecordsEveryPageEndAndTheTextEnd) {
  struct Case {
    std::string text;
    std::string wrapped;
    std::vector<s32> pages;
  };
  // The first entry is 0, then comes the start of each later page, then the text's length. In
  // "a\nb\nc\nd" three lines fill six characters, so page two starts at 6 and the text ends at 7.
  // An empty text has its start and end in the single 0.
  for (const Case& c : {
           Case{"aaaa bbbb cccc", "aaaa bbbb\ncccc", {0, 14}},
           // A word wider than the line stays whole on its line.
           Case{"abcdefghijklmno xy", "abcdefghijklmno\nxy", {0, 18}},
           Case{"a\nb\nc\nd", "a\nb\nc\nd", {0, 6, 7}},
           // A line feed after line 3 is a page end and the last entry.
           Case{"a\nb\nc\n", "a\nb\nc\n", {0, 6}},
           // Also after line 1 the text's end is recorded.
           Case{"a\n", "a\n", {0, 2}},
           Case{"ab ", "ab ", {0, 3}},
           Case{"", "", {0}},
       }) {
    // The wrap rewrites the buffer in place, turning the space at a break into a line feed, so the
    // text is compared after the call and keeps its length.
    EXPECT_EQ(Wrap(c.text), c.pages) << c.text;
    EXPECT_EQ(Text(), c.wrapped) << c.text;
  }
}

TEST_F(MessagePanelTest, PagesPastTheTableAreNotRecorded) {
  env()[kMsgKind] = 5;  // the word after the table
  std::string text;
  // 399 lines of two characters make 798, at six characters a page. That is 133 pages and would
  // need 134 entries, six more than the table holds; the last one kept is number 127, at 762.
  for (int i = 0; i < 399; ++i) text += "a\n";
  const std::vector<s32> pages = Wrap(text);
  ASSERT_EQ(pages.size(), kPageStartCount);
  EXPECT_EQ(pages.back(), 127 * 6);
  // An entry written past the table would land on this word and replace the 5.
  EXPECT_EQ(u32{env()[kMsgKind]}, 5u);
}

TEST_F(MessagePanelTest, AOnePageMessageClosesOnNextAfterTypingWithOneCloseCue) {
  Command(0);
  Frame(16);
  EXPECT_EQ(u32{P().visible()}, 1u);
  EXPECT_EQ(Text(), "");  // the first character is hidden
  ASSERT_TRUE(RunUntil(MessagePanel::kTyping));
  EXPECT_EQ(Count("open"), 1u);
  // Frame set the button word to 0x10 before the update, so the 0 shows that the panel cleared it.
  EXPECT_EQ(u32{TheShell().buttons()}, 0u);
  // 40 frames of 21 ms give 840 ms, enough to type the seven characters of "T0\nbody".
  for (int i = 0; i < 40; ++i) Frame(21);
  EXPECT_EQ(Text(), "T0\nbody");
  EXPECT_EQ(env()[kMsgTypeDone], 1);
  Command(MessagePanel::kNextPage);
  ASSERT_TRUE(RunUntil(MessagePanel::kIdle));
  EXPECT_EQ(Count("close"), 1u);
  EXPECT_EQ(u32{P().visible()}, 0u);
}

TEST_F(MessagePanelTest, NextDuringTypingRevealsThePageAndASecondNextTurnsIt) {
  // Four lines: two pages.
  env().Store<u32>(kMsgPlainBodies, PlantText("b\nc\nd"));
  // The built text is "T0\nb\nc\nd": the title takes the first of the page's three lines, and "d"
  // starts page two at index 7.
  Command(0);
  ASSERT_TRUE(RunUntil(MessagePanel::kTyping));
  Frame(21);
  Command(MessagePanel::kNextPage);
  // One millisecond is too short to type the rest, so the full page seen below comes from the
  // command. The text ends before "d", which stays hidden until the page is turned.
  Frame(1);
  EXPECT_EQ(env()[kMsgPage], 1);
  EXPECT_EQ(Text(), "T0\nb\nc\n");
  EXPECT_EQ(env()[kMsgTypeDone], 1);
  Command(MessagePanel::kNextPage);
  Frame(1);
  EXPECT_EQ(env()[kMsgPage], 2);
  EXPECT_EQ(P().page(), P().text().Address() + 7);
  // The title line belongs to the first page, so turning the page switches it off.
  EXPECT_EQ(env()[kMsgTitleOn], 0);
  EXPECT_EQ(Count("close"), 0u);
}

TEST_F(MessagePanelTest, CommandsOutsideTheirStateAreDroppedWithTheFlagCleared) {
  // In the idle state there is nothing to close or turn, and 9 lies just past the last kind, 8.
  // Each is consumed without a change of state.
  for (const s32 command : {s32{MessagePanel::kClose}, s32{MessagePanel::kNextPage}, s32{9}}) {
    Command(command);
    Frame(16);
    EXPECT_EQ(s32{P().pending()}, 0) << command;
    EXPECT_EQ(u32{P().state()}, 0u) << command;
  }
  // A negative command is not consumed: the pending flag stays at 1, and the next command still
  // opens the panel.
  Command(-1);
  Frame(16);
  EXPECT_EQ(s32{P().pending()}, 1);
  Command(0);
  ASSERT_TRUE(RunUntil(MessagePanel::kTyping));
  Command(1);  // an open while not idle
  Frame(16);
  EXPECT_EQ(u32{P().state()}, MessagePanel::kTyping);
  EXPECT_EQ(u32{env()[kMsgKind]}, 0u);
  // Opening a message seeds the random numbers once, so a count of one shows that the second open
  // did not start.
  EXPECT_EQ(Count("seed"), 1u);
}

TEST_F(MessagePanelTest, TheTutorialSetsTheItemCountsToOneWhileOpenAndThreeAfter) {
  // Taken once and read again after the panel closes: it looks at the live counts, so the same
  // object gives a sum of 3 and later 9.
  const auto counts = TheShell().state().good_counts();
  // Four pages: the turns count 1, 2 and 3, the table's cases for 2 and 3 (items 0 and 1).
  env().Store<u32>(kMsgPairFormats + 4, PlantText("%c%c\nb\nc\nd\ne\nf\ng\nh\ni\nj"));
  Command(8);
  Frame(16);
  Frame(16);
  EXPECT_EQ(u32{counts[0]} + counts[1] + counts[2], 3u);
  // 255 stands for no selected item; the turns below then select items 0 and 1.
  EXPECT_EQ(u32{env()[kSelectedItem]}, 255u);
  ASSERT_TRUE(RunUntil(MessagePanel::kTyping));
  std::vector<std::pair<s32, u32>> turns;
  // Each turn needs two commands, because a next sent while a page is still typing just completes
  // that page.
  for (int i = 0; i < 3; ++i) {
    Command(MessagePanel::kNextPage);  // reveals the page
    Frame(1);
    Command(MessagePanel::kNextPage);  // turns it
    Frame(1);
    turns.push_back({env()[kItemHighlight], env()[kSelectedItem]});
  }
  EXPECT_EQ(u32{env()[kMsgPageCount]}, 3u);
  EXPECT_EQ(turns, (std::vector<std::pair<s32, u32>>{{0, 255}, {1, 0}, {1, 1}}));
  Command(MessagePanel::kClose);
  ASSERT_TRUE(RunUntil(MessagePanel::kIdle));
  EXPECT_EQ(u32{counts[0]} + counts[1] + counts[2], 9u);
}

TEST_F(MessagePanelTest, ButtonGlyphs) {
  // The expected glyphs show the four face button bits picking entries in order: 0x10 takes the
  // first byte and 0x80 the fourth. 0x3 has two bits set, so it gives a space, 32.
  PlantByteTableAt(kFaceButtonGlyphs, {0xC9, 0xC8, 0xCB, 0xCA});
  struct Case {
    u32 button, glyph;
  };
  for (const Case c :
       {Case{0x100, 0xCC}, Case{0x800, 0xCE}, Case{0x10, 0xC9}, Case{0x80, 0xCA}, Case{0x3, 32}}) {
    EXPECT_EQ(CallCdecl<u32>(sym::game::ButtonGlyph.address, c.button), c.glyph) << c.button;
  }
  // The formats show the layout's buttons.
  env().Store<u32>(kAction2Mask + 124, 0x100);
  env().Store<u32>(kAction2Mask + 108, 0x10);
  // Kind 8 prints a pair of glyphs: 0x100 at +124 comes first as 0xCC, and 0x10 at +108 second as
  // 0xC9.
  CallThiscall<u32>(sym::game::MessagePanelBuildText.address, self.address, u8{8});
  EXPECT_EQ(Text(), "T8\n<\xCC\xC9>");
}

TEST_F(MessagePanelTest, ABuiltTextIsCutAt799Characters) {
  // The title, the separator and the body make 800 characters.
  env().Store<u32>(kMsgPlainBodies, PlantText(std::string(797, 'x')));
  // Two characters of title, one separator and 797 of body make 800, one more than the limit, so
  // the last x is dropped.
  const u32 text = CallThiscall<u32>(sym::game::MessagePanelBuildText.address, self.address, u8{0});
  EXPECT_EQ(text, P().text().Address());
  EXPECT_EQ(Text().size(), 799u);
}

TEST_F(MessagePanelTest, TheDrawPrintsThePageThenItsTitleLineInBlueCutAt31) {
  std::vector<std::string> printed;
  AddLogged<kPlain, void, u32, f32, f32, f32, f32, u8>(
      fakes, log, sym::game::TextPrintBox.address, "print",
      [&printed](Env& e, u32 text, f32, f32, f32, f32, u8) {
        // Copies the string during the call, since the log keeps just the address and the bytes
        // there may change before the checks.
        printed.push_back(ReadGuestCString(e.mem, text, 800));
      });
  AddLogged<kPlain, void, u32, u32, u32, u32>(fakes, log, sym::game::SetDrawColour.address,
                                              "colour", [](Env&, u32, u32, u32, u32) {});
  AddLogged<kThis, u32, u32>(fakes, log, sym::game::WidgetDraw.address, "draw",
                             [](Env&, u32) { return 1u; });
  AddLogged<kThis, void, u32>(fakes, log, sym::game::FrontEndDrawPanels.address, "panels",
                              [](Env&, u32) {});
  const std::string title(40, 'A');
  PlantTextAt(P().text().Address(), title + "\nrest");
  P().page() = P().text().Address();
  P().visible() = 1;
  env()[kMsgTitleOn] = 1;
  for (const u8 state : {MessagePanel::kSlidingIn, MessagePanel::kTyping}) {
    P().state() = state;
    // Both records are emptied for each state, so the checks after the loop see the kTyping pass
    // alone.
    log.clear();
    printed.clear();
    CallThiscall<void>(sym::game::MessagePanelDraw.address, self.address);
    EXPECT_EQ(Count("draw"), state == MessagePanel::kTyping ? 11u : 8u);
  }
  EXPECT_EQ(printed, (std::vector<std::string>{title + "\nrest", title.substr(0, 31)}));
  std::vector<std::vector<u32>> colours;
  for (const Call& c : log) {
    if (c.name == "colour") colours.push_back(c.words);
  }
  // The title line is printed over the page in blue, then the colour is set back to white so later
  // drawing is not tinted.
  EXPECT_EQ(colours, (std::vector<std::vector<u32>>{{0, 0, 255, 255}, {255, 255, 255, 255}}));
  P().visible() = 0;
  log.clear();
  CallThiscall<void>(sym::game::MessagePanelDraw.address, self.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(MessagePanelTest, TheTilesSlideInAndOutInFiveStepsOf50Ms) {
  env()[kTileY1] = 1.0f;
  env()[kTileY2] = 1.0f;
  // Differs from the other two heights, so a tile that took the wrong one would miss the expected
  // values.
  env()[kTileY3] = 5.0f;
  std::vector<f32> ys;
  Command(0);
  for (int i = 0; i < 5; ++i) {
    Frame(50);
    ys.push_back(P().tiles()[7].y());
  }
  EXPECT_EQ(u32{P().state()}, MessagePanel::kTyping);
  Command(MessagePanel::kClose);
  for (int i = 0; i < 5; ++i) {
    Frame(50);
    ys.push_back(P().tiles()[0].y());
  }
  EXPECT_EQ(u32{P().state()}, MessagePanel::kIdle);
  EXPECT_EQ(u32{P().visible()}, 0u);
  // Five steps of 50 ms each move a fifth of the way, up to 1 and back down. EXPECT_FLOAT_EQ
  // allows almost nothing around 0, so the last step has to land on it rather than near it.
  const std::vector<f32> expected{0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
  ASSERT_EQ(ys.size(), expected.size());
  for (u32 i = 0; i < ys.size(); ++i) EXPECT_FLOAT_EQ(ys[i], expected[i]) << i;
}

TEST_F(MessagePanelTest, TheArrowBlinkAndTalkPicturesStepThroughTheirStrips) {
  Env g = env();
  g[kArrowStrip] = 0.2f;
  g[kBlinkStrip] = 0.25f;
  g[kBlinkInset] = 0.01f;
  g[kTalkStrip] = 0.125f;
  g[kTalkInset] = 0.005f;
  g[kMsgArrowDir] = 1;
  g[kMsgBlinkFrame] = 3;
  g[kMsgBlinkDir] = 255;
  g[kMsgBlinkInterval] = 100;
  g[kMsgTalkDir] = 1;
  g[kMsgTalkOn] = 1;
  // With an empty text there is nothing left to type, and setting the state by hand skips the
  // slide, so the frames below go to the pictures alone.
  Wrap("");
  P().state() = MessagePanel::kTyping;
  std::vector<u32> arrow, blink, talk;
  for (int i = 0; i < 14; ++i) {
    Frame(70);
    arrow.push_back(g[kMsgArrowFrame]);
    blink.push_back(g[kMsgBlinkFrame]);
    talk.push_back(g[kMsgTalkFrame]);
  }
  // The arrow moves one frame every 70 ms and bounces between 0 and 4, the five frames of a strip
  // cut in steps of 0.2.
  EXPECT_EQ(arrow, (std::vector<u32>{1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2}));
  // Six steps after the wait, then a new wait of 1500 + Random() / 0x200000.
  EXPECT_EQ(blink, (std::vector<u32>{3, 2, 1, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
  // The 14 frames last 980 ms, less than the new wait, so the blink rests at frame 3 to the end.
  EXPECT_EQ(g[kMsgBlinkInterval], 1507);
  // The page is typed: the talk stops when it comes back to frame 0.
  EXPECT_EQ(talk, (std::vector<u32>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 4, 4, 3}));
  EXPECT_EQ(g[kMsgTalkOn], 1);
  // Reads the eight words as four u, v pairs: bottom left, bottom right, top right, top left.
  // Arrow frame 2 covers u from 0.4 to 0.6; blink frame 3 covers v from 0.75 to 1, drawn in by
  // 0.01 at both ends.
  const auto corners = [&](const Drawable& w) {
    std::vector<f32> c;
    for (u32 i = 0; i < 8; ++i) c.push_back(std::bit_cast<f32>(u32{w.tex_coords().words()[i]}));
    return c;
  };
  const std::vector<std::vector<f32>> expected{
      {0.4f, 1, 0.6f, 1, 0.6f, 0, 0.4f, 0},
      {0, 0.99f, 1, 0.99f, 1, 0.76f, 0, 0.76f},
      {0, 0.495f, 0.998f, 0.495f, 0.998f, 0.38f, 0, 0.38f}};
  const std::vector<std::vector<f32>> seen{corners(P().arrow()), corners(P().blink()),
                                           corners(P().talk())};
  for (u32 w = 0; w < 3; ++w) {
    for (u32 i = 0; i < 8; ++i) EXPECT_NEAR(seen[w][i], expected[w][i], 1e-6) << w << " " << i;
  }
}

}  // namespace
}  // namespace qv::game::message_panel_test
