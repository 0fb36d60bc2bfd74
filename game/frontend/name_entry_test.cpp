// The name entry screen: its set-up, the key cursor's moves and clamps, typing (insert,
// overwrite of a full name, the tenth character's jump to OK and prompt), erasing, the
// caret, the confirmation prompt and its answers, and leaving with the back buttons.

#include "game/frontend/name_entry.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game::name_entry_test {
namespace {

using testing::Fake;
using C = FrontEndController;

// A fake has to be declared with the convention its caller uses: thiscall passes the first
// argument in a register, cdecl passes them on the stack.
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// 42 characters, one for each key from 0 to 41, so key 1 types B and key 25 types Z.
constexpr char kKeyText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-!?&'";

// Surrounds the screen with planted texts and fake routines. The fakes append to one shared log,
// so a single comparison checks which calls were made, their arguments and their order.
class NameEntryTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantTextAt(kEmptyPathText, "");
    PlantTextAt(kNameEntryKeys, kKeyText);
    // Seven characters long, to agree with the seven default key indices and the default caret of
    // 7.
    PlantTextAt(kDefaultEntryName, "QUILLBY");
    PlantTextAt(kNameConfirmSuffix, " OK?");
    PlantTextAt(kAllStagesName, "OPENALL");
    screen = Allocate(NameEntryScreen::kSize);
    // The screen finds its string routines through a table in guest memory, so this fake has no
    // fixed entry; its address is written into the copy slot just below.
    Add<u32(u32, u32), kPlain>(0, [this](Env& g, u32 to, u32 from) {
      log.push_back("strcpy");
      return GuestStrcpy(g, to, from);
    });
    env().Store<u32>(kStringFunctions + 0x08, last_fake);
    // The length routine goes into its own slot and is left out of the log, since the screen calls
    // it often and the entries would bury the rest.
    Add<u32(u32), kPlain>(0, [](Env& g, u32 text) { return GuestStrlen(g, text); });
    env().Store<u32>(kStringFunctions + 0x2C, last_fake);
    // Logs the step but leaves prompt_result alone, so each test sets the prompt's answer by hand.
    Add<u8(u32)>(sym::game::StepPrompt.address, [this](Env&, u32) {
      log.push_back("Step");
      return u8{0xFF};
    });
    Add<void(u32, u32, u32, u32, u32)>(
        sym::game::BuildQuitMenuLabels.address,
        [this](Env& g, u32, u32 mode, u32 title, u32 second, u32 flag) {
          // Read as a signed byte, the closing mode 0xFF shows as -1, while opening shows as 2.
          std::string line = "Prompt:" + std::to_string(s32(s8(mode)));
          // The title is read during the call because it lies in a buffer local to the screen's
          // typing code. Closing passes 0, and then no title is logged.
          if (title != 0) line += "," + ReadGuestCString(g.mem, title, 64);
          line += "," + std::to_string(second) + "," + std::to_string(flag);
          log.push_back(line);
        });
    Add<s32(s32, s32), kPlain>(
        sym::game::SetTransitionState.address, [this](Env&, s32 duration, s32 level) {
          log.push_back("Transition:" + std::to_string(duration) + "," + std::to_string(level));
          return level;
        });
    Add<u32(u32, u32, u32, u32), kPlain>(
        sym::game::PostAudioCommand.address, [this](Env&, u32 command, u32 cue, u32 a, u32 b) {
          log.push_back("Audio:" + std::to_string(command) + "," + std::to_string(cue) + "," +
                        std::to_string(a) + "," + std::to_string(b));
          return 0u;
        });
    for (const auto& [entry, name] : {std::pair{sym::game::PlaySoundCue2.address, "Cue2"},
                                      {sym::game::PlaySoundCue6.address, "Cue6"},
                                      {sym::game::PlaySoundCueFlagged.address, "Flagged"}}) {
      Add<void(), kPlain>(entry, [this, n = std::string(name)](Env&) { log.push_back(n); });
    }
  }
  // With entry 0 the fake picks its own address; otherwise it takes over the given one. Either way
  // last_fake holds the address afterwards, ready to be stored in a table.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    std::shared_ptr<Fake<Signature, Conv>> fake =
        entry == 0 ? std::make_shared<Fake<Signature, Conv>>(body)
                   : std::make_shared<Fake<Signature, Conv>>(entry, body);
    last_fake = fake->address();
    // Keeps the fake alive after this function returns. A shared_ptr<void> can hold fakes of
    // different signatures and still destroys each one as its real type.
    fakes.push_back(fake);
  }
  // A view of the record in guest memory, not a copy: writes through it change what the screen
  // reads, even when the view itself is const.
  NameEntryScreen N() { return env()[Guest<NameEntryScreen>{screen}]; }
  // A screen in its start state with the name, the caret and the cursor.
  void Ready(const std::string& name, s32 caret, s32 cursor) {
    const NameEntryScreen n = N();
    // Neither 0 nor 1, so the update sees no answer to the prompt.
    n.base().prompt_result() = 0xFF;
    n.input_off() = 0;
    WriteGuestCString(env(), n.keys().Address(), kKeyText);
    // Fills the 11 bytes, so a short name is followed by zeros and a name of ten characters still
    // gets its terminator.
    for (u32 i = 0; i < 11; ++i) n.name()[i] = i < name.size() ? name[i] : 0;
    // Ten different values, so a shift of the indices shows up wherever it happens. They are not
    // the keys of the name's characters.
    for (u32 i = 0; i < 10; ++i) n.key_indices()[i] = static_cast<u8>(i + 1);
    n.caret() = static_cast<s8>(caret);
    // Stored without a range check, which lets the cursor cases start outside the keyboard.
    n.base().second() = cursor;
  }
  void Update(u32 edges) {
    SetEdges(edges);
    // Goes through the guest address, so the registration of the function is tested along with its
    // behaviour.
    CallThiscall<void>(sym::game::NameEntryUpdate.address, screen);
  }
  std::string Name() { return ReadGuestCString(env().mem, N().name().Address(), 11); }
  s32 Cursor() { return N().base().second(); }
  // Lists the ten places whatever the name's length, so indices left behind past its end can be
  // checked too.
  std::string Indices() {
    std::string text;
    for (u32 i = 0; i < 10; ++i) text += (i ? "," : "") + std::to_string(N().key_indices()[i]);
    return text;
  }

  u32 screen = 0;
  u32 last_fake = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(NameEntryTest, NameEntrySetUpResetsTheNameAndLaysTheWidgetsOut) {
  std::vector<std::string> calls;
  Add<void(u32, u8, f32, f32, u8, u8, u8, u8, u8, u8, u32, u8, u8, u8, u8)>(
      sym::game::PanelBoxSetup.address, [&](Env&, u32 self, u8 a, f32 x, f32 y, u8 b, u8 c, u8 d,
                                            u8 e, u8 f, u8 h, u32 i, u8 j, u8 k, u8 l, u8 m) {
        std::string line = "box +" + std::to_string(self - screen);
        // The integer arguments are logged in call order, with the two floats moved to the end of
        // the line.
        for (const u32 v : {u32{a}, u32{b}, u32{c}, u32{d}, u32{e}, u32{f}, u32{h}, i, u32{j},
                            u32{k}, u32{l}, u32{m}}) {
          line += " " + std::to_string(v);
        }
        calls.push_back(line + " " + testing::DrawnNumber(x) + "," + testing::DrawnNumber(y));
      });
  // Records the call without touching the widget, so the rate planted below is still there when
  // the set-up doubles it.
  Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [&](Env&, u32 self, s32 v) {
    calls.push_back("value +" + std::to_string(self - screen) + " " + std::to_string(v));
    return self;
  });
  Add<void(u32, f32, f32, f32, f32, f32, f32)>(
      sym::game::WidgetPlaceSprite.address,
      [&](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
        std::string line = "frame +" + std::to_string(self - screen);
        for (const f32 f : {x, y, u, v, w, h}) line += " " + testing::DrawnNumber(f);
        calls.push_back(line);
      });
  Add<void(u32, u32, u32)>(sym::game::FrontEndPlaceItems.address,
                           [&](Env&, u32 self, u32 r, u32 c) {
                             calls.push_back("row +" + std::to_string(self - screen) + " " +
                                             std::to_string(r) + "," + std::to_string(c));
                           });
  // Planted before the set-up runs; the 1.5 expected further down is twice this value.
  N().widgets()[5].rate() = 0.75f;
  CallThiscall<void>(sym::game::NameEntrySetUp.address, screen);
  // Widget k lies at 1464 + 80k, so +1544 is widget 1, +1624 widget 2, +1864 the key cursor and
  // +2024 widget 7. The list also fixes the order of the calls.
  const std::vector<std::string> expected = {"box +2264 7 9 2 0 0 8 4 1 2 5 8 4 0.05,0.57",
                                             "box +2500 7 35 12 0 5 2 1 1 2 5 8 4 0.065,0.16",
                                             "value +1624 23",
                                             "value +1704 23",
                                             "value +1784 23",
                                             "value +1864 23",
                                             "frame +1864 0 0 12 12 3 3",
                                             "value +1944 6",
                                             "value +2024 6",
                                             "frame +1624 -1 -1 15.03 12 3 3",
                                             "frame +1944 0.24 0.32 4 8 9 3",
                                             "frame +2024 0.55 0.32 13 8 9 3",
                                             "value +1544 23",
                                             "frame +1544 0.2125 0.83 0 23 23 3.3",
                                             "row +656 3,3",
                                             "row +656 0,0",
                                             "row +656 1,1",
                                             "row +656 4,4"};
  EXPECT_EQ(calls, expected);
  const NameEntryScreen n = N();
  EXPECT_EQ(Name(), "QUILLBY");
  // The seven default keys followed by the three cleared places.
  EXPECT_EQ(Indices(), "16,20,8,11,11,1,24,0,0,0");
  EXPECT_EQ(ReadGuestCString(env().mem, n.keys().Address(), 46), kKeyText);
  EXPECT_EQ(s32{n.caret()}, 7);
  EXPECT_EQ(Cursor(), 0);
  EXPECT_EQ(u32{n.word2740()}, 1u);
  EXPECT_EQ(f32{n.widgets()[5].rate()}, 1.5f);
  EXPECT_EQ(u32{n.widgets()[5].mode()}, 9u);
  // The four colour bytes are compared together, so swapped channels would fail.
  EXPECT_EQ((std::vector<u8>{n.widgets()[5].colour()[0], n.widgets()[5].colour()[1],
                             n.widgets()[5].colour()[2], n.widgets()[5].colour()[3]}),
            (std::vector<u8>{255, 255, 0, 255}));
  EXPECT_EQ(u32{n.widgets()[2].mode()}, 5u);
  EXPECT_EQ(u32{n.widgets()[2].colour()[2]}, 0u);
}

TEST_F(NameEntryTest, NameEntryUpdateMovesTheKeyCursorWithinTheKeyboard) {
  struct Case {
    s32 from;
    u32 bit;
    s32 to;
  };
  // The bits are 0x04 left, 0x08 right, 0x01 up and 0x02 down. The cases cover plain steps, wraps
  // such as 22 to 32 and 40 to 7, and the clamps: 44 and -3 start outside the keyboard and end at
  // 43 and 0.
  for (const Case& c : {Case{22, 0x04, 32},
                        {32, 0x08, 22},
                        {3, 0x01, 36},
                        {40, 0x02, 7},
                        {0, 0x04, 10},
                        {5, 0x04, 4},
                        {43, 0x08, 33},
                        {44, 0x08, 43},
                        {-3, 0x04, 0},
                        {33, 0x02, 0},
                        {11, 0x01, 0},
                        {43, 0x01, 32},
                        {12, 0x02, 23}}) {
    SCOPED_TRACE(c.from);
    Ready("AB", 2, c.from);
    // Cleared first so that the 1 checked below must come from this move.
    N().widgets()[5].restart() = 0;
    Update(c.bit);
    EXPECT_EQ(Cursor(), c.to);
    // One move gives one cue, number 5, even when the cursor wraps or is clamped.
    EXPECT_EQ(TakeLog(), "Step Audio:10,5,0,0");
    EXPECT_EQ(s32{N().widgets()[5].restart()}, 1);
  }
  // Two bits in one update move twice, left before right before up before down.
  Ready("AB", 2, 12);
  Update(0x04 | 0x02);
  // 12 goes left to 11, then down a row to 22.
  EXPECT_EQ(Cursor(), 22);
  EXPECT_EQ(TakeLog(), "Step Audio:10,5,0,0 Audio:10,5,0,0");
}

TEST_F(NameEntryTest, NameEntryUpdateTypesAtTheCaret) {
  Ready("ACD", 1, 1);  // key 1 types B
  // 0x10 is the A button, which acts on the key under the cursor.
  Update(0x10);
  EXPECT_EQ(Name(), "ABCD");
  // The new index 1 goes in at place 1 and the old 2 and 3 move up one. The old 4 at place 3 is
  // overwritten, and 5 to 10 lie beyond the shift.
  EXPECT_EQ(Indices(), "1,1,2,3,5,6,7,8,9,10");
  EXPECT_EQ(s32{N().caret()}, 2);
  EXPECT_EQ(TakeLog(), "Step Cue6");

  // A full name is overwritten at the caret; the cursor stays.
  Ready("ABCDEFGHIJ", 9, 25);
  Update(0x10);
  EXPECT_EQ(Name(), "ABCDEFGHIZ");
  EXPECT_EQ(s32{N().caret()}, 9);
  EXPECT_EQ(Cursor(), 25);
  // Overwriting plays no typing cue, so the step is the sole entry.
  EXPECT_EQ(TakeLog(), "Step");

  // The tenth character jumps to OK, and the same update opens the prompt.
  Ready("ABCDEFGHI", 9, 25);
  Update(0x10);
  EXPECT_EQ(Name(), "ABCDEFGHIZ");
  EXPECT_EQ(s32{N().caret()}, 9);
  // Key 25 was under the cursor when the button went down; the jump to OK happened while that
  // press was being handled.
  EXPECT_EQ(Cursor(), 43);
  // The typing cue comes before the prompt. The name is copied into the prompt's buffer once, and
  // the suffix is appended without another logged copy.
  EXPECT_EQ(TakeLog(), "Step Cue6 strcpy Prompt:2,ABCDEFGHIZ OK?,0,0 Cue1:0");
}

TEST_F(NameEntryTest, NameEntryUpdateErasesBeforeTheCaret) {
  // 0x40 is the X button; 0x10 is A, which erases here because the cursor is on key 42. Both must
  // give the same result.
  for (const u32 bits : {0x40u, 0x10u}) {
    SCOPED_TRACE(bits);
    Ready("ABCD", 2, 42);
    Update(bits);
    EXPECT_EQ(Name(), "ACD");
    // The old 3 and 4 move down one place over the erased 2. Place 3 keeps its 4, since clearing
    // the text's last character does not clear its index.
    EXPECT_EQ(Indices(), "1,3,4,4,5,6,7,8,9,10");
    EXPECT_EQ(s32{N().caret()}, 1);
    // Cue 7 marks an erase, where a cursor move has cue 5.
    EXPECT_EQ(TakeLog(), "Step Audio:10,7,0,0");
    // At caret 0, or with no name, nothing goes.
    Ready("ABCD", 0, 42);
    Update(bits);
    EXPECT_EQ(Name(), "ABCD");
    // A caret above 0 with an empty name tests the length condition by itself; the case before it
    // tests the caret condition.
    Ready("", 3, 42);
    Update(bits);
    // The log holds both updates, and neither played an erase cue.
    EXPECT_EQ(TakeLog(), "Step Step");
  }
}

TEST_F(NameEntryTest, NameEntryUpdateConfirmsTheNameThroughThePrompt) {
  // OK with no name does nothing.
  Ready("", 0, 43);
  // 0x10 on key 43 asks for the confirmation, which an empty name must not get.
  Update(0x10);
  EXPECT_EQ(TakeLog(), "Step");
  // The name that opens every stage adds the flagged cue.
  Ready("OPENALL", 7, 43);
  Update(0x10);
  // The flagged cue comes last, on top of the usual prompt and its cue.
  EXPECT_EQ(TakeLog(), "Step strcpy Prompt:2,OPENALL OK?,0,0 Cue1:0 Flagged");
  // The first item stores the name and leaves for the main menu with parameter 2.
  N().base().prompt_result() = 0;
  // No button is pressed, so what follows comes from the prompt's answer alone.
  Update(0);
  // The prompt closes first, then the transition starts and the name is copied into the shell's
  // state.
  EXPECT_EQ(TakeLog(), "Step Prompt:-1,0,0 Transition:500,0 strcpy");
  EXPECT_EQ(ReadGuestCString(env().mem, env()[CurrentShell(env())].state().text().Address(), 11),
            "OPENALL");
  EXPECT_EQ(u32{Controller().request_pending()}, 1u);
  // The request goes from screen 3 to screen 1 with action 1 and parameter 2. The back buttons
  // post action 2 instead.
  EXPECT_EQ((std::vector<s32>{s8(Controller().request_from()), s8(Controller().request_action()),
                              s8(Controller().request_to()), s8(Controller().request_parameter())}),
            (std::vector<s32>{3, 1, 1, 2}));
  // The second only closes it.
  Controller().request_pending() = 0;
  N().base().prompt_result() = 1;
  Update(0);
  EXPECT_EQ(TakeLog(), "Step Prompt:-1,0,0");
  // The flag was cleared before the second answer, so a request posted by it would show here.
  EXPECT_EQ(u32{Controller().request_pending()}, 0u);
}

TEST_F(NameEntryTest, NameEntryUpdateLeavesOnEachBackButtonAndMovesTheCaret) {
  Ready("ABC", 1, 0);
  // Both back bits at once. The screen handles each in turn, so the transition and the cue appear
  // twice.
  Update(0x80 | 0x2000);
  EXPECT_EQ(TakeLog(), "Step Transition:500,0 Cue2 Transition:500,0 Cue2");
  EXPECT_EQ(s32{s8(Controller().request_action())}, 2);
  // With the input off only the prompt runs.
  Ready("ABC", 1, 0);
  N().input_off() = 1;
  // A back button, A and Start together: with input off none of them leaves a trace in the log.
  Update(0x80 | 0x10 | 0x1000);
  EXPECT_EQ(TakeLog(), "Step");
  struct Case {
    s32 caret;
    u32 bits;
    s32 after;
  };
  // 0x100 moves the caret left and 0x200 right. At 0 it cannot go further left, and with three
  // characters it cannot pass 3, the place just after the last one.
  for (const Case& c : {Case{0, 0x100, 0}, {2, 0x100, 1}, {3, 0x200, 3}, {1, 0x200, 2}}) {
    Ready("ABC", c.caret, 0);
    Update(c.bits);
    EXPECT_EQ(s32{N().caret()}, c.after) << c.caret;
  }
  Ready("ABCDEFGHIJ", 9, 0);
  Update(0x200 | 0x1000);
  // The name's length of ten would allow 10, but the caret is held at the last place, 9.
  EXPECT_EQ(s32{N().caret()}, 9);
  EXPECT_EQ(Cursor(), 43);
  TakeLog();
}

// Adds planted layout numbers and fakes for the drawing routines, so that a frame becomes a list
// of lines to compare.
class DrawNameEntryTest : public NameEntryTest {
 protected:
  void SetUp() override {
    NameEntryTest::SetUp();
    // These values are exact in binary, so rounding in the expected numbers can come from the
    // screen's own constants alone. The first column lands at (1 - 2 x 0.075) / 2 = 0.425.
    PlantF32At(kGlyphCellSize.address, 0.125f);
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kFinaleTargetLowering.address, 2.0f);
    PlantF32At(kGridPitchMargin.address, 2.0f);
    PlantF32At(kNameFirstX.address, 0.25f);
    PlantF32At(kNameStepX.address, 0.0625f);
    PlantF32At(kDebugMenuDragScale.address, 0.5f);
    PlantF32At(kKeyCursorOffsetY.address, 0.25f);
    // Reads the state from the record itself, so a test turns the screen on or off by setting
    // base().state().
    Add<u32(u32)>(sym::game::ScreenGetState.address,
                  [](Env& g, u32 self) { return g.Load<u32>(self + 652); });
    Add<void(u32, u32, f32), kPlain>(sym::game::DrawWidgetGraphics.address,
                                     [this](Env& g, u32 rect, u32 colours, f32) {
                                       // Logs the four floats of the rectangle, then the first and
                                       // fourth colour bytes of the third corner, at 4 bytes a
                                       // corner. The shade therefore ends in 0.80.
                                       log.push_back("fill " + Floats(g, rect, 4) + " " +
                                                     std::to_string(g.Load<u8>(colours + 8)) + "." +
                                                     std::to_string(g.Load<u8>(colours + 11)));
                                     });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("draw " + Name(self));
      return 0u;
    });
    Add<void(u32)>(sym::game::PanelBoxDraw.address, [this](Env&, u32 self) {
      log.push_back("box +" + std::to_string(self - screen));
    });
    // The coordinates arrive as raw bits in integer arguments, and F turns them back into floats
    // for the log.
    Add<u32(u32, u32, u32)>(sym::game::ForwardSetValues.address,
                            [this](Env&, u32 self, u32 x, u32 y) {
                              log.push_back("at " + Name(self) + " " + F(x) + "," + F(y));
                              return self;
                            });
    Add<u32(u32, u32, u32, u32, u32)>(
        sym::game::ForwardSetQuad.address, [this](Env&, u32 self, u32 x, u32 y, u32 w, u32 h) {
          log.push_back("quad " + Name(self) + " " + F(x) + "," + F(y) + "," + F(w) + "," + F(h));
          return self;
        });
    Add<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32)>(
        sym::game::WidgetSetParams.address,
        [this](Env&, u32 self, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 h, u32 i) {
          // The argument is the widget's texture coordinates, 16 bytes into it, so 16 is taken off
          // before the widget is named.
          log.push_back("cell " + Name(self - 16) + " " + F(a) + "," + F(b) + " " + F(c) + "," +
                        F(d) + " " + F(e) + "," + F(f) + " " + F(h) + "," + F(i));
          return self;
        });
    Add<void(u32)>(sym::game::DrawPrompt.address, [this](Env&, u32) { log.push_back("prompt"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address, [this](Env&, u32 self) {
      log.push_back("panels +" + std::to_string(self - screen));
    });
  }
  static std::string F(u32 bits) { return testing::DrawnNumber(std::bit_cast<f32>(bits)); }
  static std::string Floats(Env& g, u32 at, u32 n) {
    std::string text;
    for (u32 i = 0; i < n; ++i) {
      text += (i ? "," : "") + testing::DrawnNumber(g.Load<f32>(at + 4 * i));
    }
    return text;
  }
  // Turns a widget's address into its number, at 80 bytes a widget. It hides the base fixture's
  // Name() within this class.
  std::string Name(u32 at) { return "w" + std::to_string((at - N().widgets().Address()) / 80); }
  std::vector<std::string> Draw() {
    log.clear();
    CallThiscall<void>(sym::game::DrawNameEntry.address, screen);
    // Hands the lines over and leaves the log empty, so a second Draw starts afresh.
    return std::exchange(log, {});
  }
  // Reads back the four shared floats that the drawing sets on its way out, whether or not it drew
  // the screen.
  std::vector<f32> SharedQuad() {
    std::vector<f32> v;
    for (u32 i = 0; i < 4; ++i) v.push_back(env().Load<f32>(0x33938C + 4 * i));
    return v;
  }
};

TEST_F(DrawNameEntryTest, DrawNameEntryDrawsTheKeyboardTheCursorAndTheName) {
  Ready("AB", 2, 43);
  // Indices that do not belong to A and B, so the cells expected below show that the glyphs follow
  // the indices and not the text.
  N().key_indices()[0] = 43;
  N().key_indices()[1] = 0;
  N().base().state() = 1;
  const std::vector<std::string> seen = Draw();
  // Seven lines before the keys, three for each of the 44 keys, two for the marker, three for each
  // of the two characters, then the prompt and the panels: 149 in all.
  ASSERT_EQ(seen.size(), 7u + 3 * 44 + 2 + 3 * 2 + 2);
  // x0 = (1 - 0.075 x 2) / 2.
  const std::vector<std::string> head = {"fill 0,0,1,1 136.255",
                                         "draw w1",
                                         "box +2264",
                                         "fill 0.08,0.62,0.84,0.1875 0.80",
                                         "box +2500",
                                         "at w5 1.675,0.42",
                                         "draw w5"};
  // The cursor on key 43 is at x 0.5 + 0.425 + 10 x 0.075 = 1.675 and y 0.25 + 0.44 - 3 x 0.09 =
  // 0.42.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 7), head);
  EXPECT_EQ(seen[7], "cell w4 0,0.125 0.125,0.125 0.125,0 0,0");
  EXPECT_EQ(seen[8], "quad w4 0.425,0.44,0.075,0.1");
  EXPECT_EQ(seen[9], "draw w4");
  // Key 43: keyboard row 3, column 10; atlas row 4, column 3.
  EXPECT_EQ(seen[7 + 3 * 43], "cell w4 0.375,0.625 0.5,0.625 0.5,0.5 0.375,0.5");
  // x is 0.425 + 10 x 0.075 = 1.175 and y is 0.44 - 3 x 0.09 = 0.17.
  EXPECT_EQ(seen[8 + 3 * 43], "quad w4 1.175,0.17,0.075,0.1");
  // The marker stands at the caret, 0.25 + 2 x 0.0625 = 0.375, one step past the second character
  // at 0.3125.
  const std::vector<std::string> tail = {"at w2 0.375,0.65",
                                         "draw w2",
                                         "cell w3 0.375,0.625 0.5,0.625 0.5,0.5 0.375,0.5",
                                         "quad w3 0.25,0.65,0.075,0.1",
                                         "draw w3",
                                         "cell w3 0,0.125 0.125,0.125 0.125,0 0,0",
                                         "quad w3 0.3125,0.65,0.075,0.1",
                                         "draw w3",
                                         "prompt",
                                         "panels +656"};
  EXPECT_EQ(std::vector<std::string>(seen.end() - 10, seen.end()), tail);
  EXPECT_EQ(u32{N().widgets()[4].colour()[0]}, 91u);
  EXPECT_EQ(u32{N().widgets()[3].colour()[1]}, 186u);
  EXPECT_EQ(SharedQuad(), (std::vector<f32>{0.1f, 0.1f, 0.5f, 0.1f}));
}

TEST_F(DrawNameEntryTest, DrawNameEntryWithNoNameDrawsTheMarkerAndInactiveOnlyPlacesText) {
  Ready("", 0, 0);
  N().base().state() = 1;
  std::vector<std::string> seen = Draw();
  // With no characters the marker at the first place is followed directly by the prompt and the
  // panels.
  EXPECT_EQ(std::vector<std::string>(seen.end() - 4, seen.end()),
            (std::vector<std::string>{"at w2 0.25,0.65", "draw w2", "prompt", "panels +656"}));
  N().base().state() = 0;
  // Overwrites what the first draw left, so the values checked at the end must have been set by
  // the inactive draw.
  for (u32 i = 0; i < 4; ++i) env().Store<f32>(0x33938C + 4 * i, 9.0f);
  // State 0 skips the whole frame: no box, widget, prompt or panel is drawn.
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(SharedQuad(), (std::vector<f32>{0.1f, 0.1f, 0.5f, 0.1f}));
}

}  // namespace
}  // namespace qv::game::name_entry_test
