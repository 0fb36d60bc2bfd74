// The four-item menu: its start with the highlight, the input's wraps, up and down in one
// frame, back and the quit prompt's items, the update's requests for items 0 to 3 and
// sub-state 1, the return from play (level number 0 too) and the drawing.

#include "game/frontend/four_item_menu.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::four_item_menu_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Calls the menu's routines by their symbol addresses on a record in guest memory, while fakes for
// the routines they call add short words to `log`. Comparing the joined log therefore checks the
// order of the calls as well as their arguments.
class FourItemMenuTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FakeBatch batch(*this);
    menu = Allocate(FourItemMenu::kSize);
    // The menu draws in state 1; the drawing test sets 0 and expects an empty log.
    M().base().state() = 1;
    // 0xFF is neither of the prompt's items 0 and 1, so the record starts without an answer.
    M().base().prompt_result() = 0xFF;
    Env g = env();
    const u32 world = Allocate(WorldRoot::kSize);
    // 0x4440 is 17472, the number expected after "Member1:" when item 2's request is posted.
    g[Guest<WorldRoot>{world}].world_holder() = Guest<WorldHolder>{0x4440};
    g[kWorldRootPointer] = Guest<WorldRoot>{world};
    for (u32 k = 0; k < 4; ++k) {
      // Every item gets its own x and its own four bytes, so a mixed-up index shows in the log.
      // For k = 1 the x is 0.25 and the word is 0x13121110, whose bytes from the lowest up are 16,
      // 17, 18, 19, as in "Frame r2".
      g.Store<f32>(kFourItemPositions + 8 * k, 0.25f * static_cast<f32>(k));
      g.Store<f32>(kFourItemPositions + 8 * k + 4, 0.5f);
      g.Store<u32>(kFourItemRects + 4 * k, 0x03020100u + 0x10101010u * k);
    }
    // Four floats a row: row i finds 4i to 4i + 3, so row 2 logs 8,9,10,11.
    for (u32 i = 0; i < 32; ++i) g.Store<f32>(kFourItemRows + 4 * i, static_cast<f32>(i));
    // In the return test this turns row 0's 0.21 into 0.1475 and row 4's 0.52 into 0.5825.
    g[kPanelRowDrawableY] = 0.0625f;

    FakeScreenSurroundings(menu);
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value " + Name(self) + " " + std::to_string(v));
      return self;
    });
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          std::string line = "Frame " + Name(self) + " ";
          for (const f32 f : {x, y, u, v, w, h}) line += testing::DrawnNumber(f) + ",";
          // The loop leaves a comma after every number, the last one too.
          line.pop_back();
          log.push_back(line);
        });
    Add<void(), kPlain>(sym::game::ResetAudio.address, [this](Env&) { log.push_back("Reset"); });
    Add<void(), kPlain>(sym::game::ResetAudioToFrontEnd.address,
                        [this](Env&) { log.push_back("Music"); });
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address,
                        [this](Env&) { log.push_back("Sync"); });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw " + Name(self));
      return 0u;
    });
  }
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    // The shared pointer to void keeps fakes of different signatures in one list, and still
    // destroys each as its real type.
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  // Turns a widget's address back into a short name. An address that is neither the banner nor a
  // row gives "?", so a call on a wrong widget fails the comparison.
  std::string Name(u32 at) {
    const FourItemMenu m = M();
    if (at == m.banner().Address()) return "banner";
    for (u32 i = 0; i < 8; ++i) {
      if (at == m.rows()[i].Address()) return "r" + std::to_string(i);
    }
    return "?";
  }
  FourItemMenu M() { return env()[Guest<FourItemMenu>{menu}]; }
  // Puts the menu where the start and its first update would leave it, with the cursor on `item`,
  // and empties the log so that a case sees its own calls alone.
  void Ready(s32 item) {
    M().base().second() = item;
    M().base().step() = 0;
    M().base().ready() = 1;
    TakeLog();
  }
  void Input(u32 edges) {
    SetEdges(edges);
    SetFrameTime(16);
    CallThiscall<void>(sym::game::HandleFourItemMenuInput.address, menu);
  }
  void Update() { CallThiscall<void>(sym::game::UpdateFourItemMenu.address, menu); }
  // The log without the prompt's step.
  std::string Own() {
    // The prompt's step is logged on the input calls whatever the keys, so it is dropped here and
    // the expected strings need not repeat it. Clearing the log keeps one case's calls out of the
    // next.
    std::string out;
    for (const std::string& line : log) {
      if (line != "Step") out += (out.empty() ? "" : " ") + line;
    }
    log.clear();
    return out;
  }
  // The modes of the four items in order: 16 is the highlighted one, 0 a plain one.
  std::vector<u8> Kinds() {
    std::vector<u8> kinds;
    for (u32 k = 0; k < 4; ++k) kinds.push_back(M().Item(k).mode());
    return kinds;
  }

  u32 menu = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(FourItemMenuTest, StartFourItemMenuPlacesTheItemsAndHighlightsTheStartingOne) {
  CallThiscall<void>(sym::game::StartFourItemMenu.address, menu, u8{1});
  EXPECT_EQ(M().base().second(), 1);
  EXPECT_EQ(M().base().step(), 1);
  EXPECT_EQ(M().base().ready(), 0u);
  EXPECT_EQ(Kinds(), (std::vector<u8>{0, 16, 0, 0}));
  EXPECT_EQ(TakeLog(),
            "Value r1 27 Value r2 27 Value r3 27 Value r4 27 Frame r1 0,0.5,0,1,2,3 Frame r2 "
            "0.25,0.5,16,17,18,19 Frame r3 0.5,0.5,32,33,34,35 Frame r4 0.75,0.5,48,49,50,51");
  // A start item outside the four highlights none and writes no other widget.
  M().rows()[0].mode() = 5;
  // The byte is taken as signed, so 0xFF gives cursor -1. Item(-1) would be row 0, which is why
  // that row is given mode 5 first and checked afterwards.
  CallThiscall<void>(sym::game::StartFourItemMenu.address, menu, u8{0xFF});
  EXPECT_EQ(M().base().second(), -1);
  EXPECT_EQ(Kinds(), (std::vector<u8>{0, 0, 0, 0}));
  EXPECT_EQ(M().rows()[0].mode(), 5);
  // Sub-state 1 turns input on and posts nothing.
  Update();
  EXPECT_EQ(M().base().ready(), 1u);
  EXPECT_EQ(M().base().step(), 0);
  EXPECT_TRUE(TakeRequest().empty());
}

TEST_F(FourItemMenuTest, HandleFourItemMenuInputWrapsConfirmsAndStepsBack) {
  struct Case {
    const char* name;
    s32 item;
    u32 edges;
    s32 item_after;
    u8 step;
    u32 ready;
    const char* calls;
    std::vector<u8> kinds;
  };
  // Edge 0x1 is up, 0x2 down, 0x10 and 0x1000 confirm, 0x80 back. With 0x3 on item 2 both moves
  // run, 2 to 1 and back to 2, each with its cue. Items 0 and 1 go to sub-state 10, which the
  // update turns into a request; item 3 leaves like back does, through -1 and 20, but with the
  // confirm cue. Item 2 opens the quit prompt and stays in sub-state 0.
  const Case cases[] = {
      {"up on item 0", 0, 0x1, 3, 0, 1, "Cue0:0", {0, 0, 0, 16}},
      {"down on item 3", 3, 0x2, 0, 0, 1, "Cue0:0", {16, 0, 0, 0}},
      {"up and down", 2, 0x3, 2, 0, 1, "Cue0:0 Cue0:0", {0, 0, 16, 0}},
      {"confirm item 0", 0, 0x10, 0, 10, 0, "Cue1:0", {16, 0, 0, 0}},
      {"confirm item 1", 1, 0x1000, 1, 10, 0, "Cue1:0", {0, 16, 0, 0}},
      {"confirm item 2", 2, 0x10, 2, 0, 0, "Prompt:2,quit Row Cue1:0", {0, 0, 16, 0}},
      {"confirm item 3", 3, 0x10, -1, 20, 0, "Cue1:0", {0, 0, 0, 0}},
      {"back", 1, 0x80, -1, 20, 0, "Cue2", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This word lies outside the menu's record, and the case for item 2 sets it to 1. Left there,
    // it would hold back the next case's keys.
    env()[kFourItemPromptOpen] = 0;
    Ready(c.item);
    Input(c.edges);
    EXPECT_EQ(M().base().second(), c.item_after);
    EXPECT_EQ(M().base().step(), c.step);
    EXPECT_EQ(M().base().ready(), c.ready);
    EXPECT_EQ(Own(), c.calls);
    EXPECT_EQ(Kinds(), c.kinds);
  }
  // With the prompt open the menu's own keys wait; its two items close it.
  for (const u8 item : {u8{0}, u8{1}}) {
    SCOPED_TRACE(item);
    Ready(2);
    Input(0x10);
    EXPECT_EQ(env()[kFourItemPromptOpen], 1u);
    TakeLog();
    Input(0x2);
    EXPECT_EQ(M().base().second(), 2);
    EXPECT_EQ(Own(), "");
    // The answer goes straight into the record and the next call has no edges, so the close comes
    // from the answer alone. Item 0 goes on to sub-state 10, while item 1 turns the menu's input
    // on again.
    M().base().prompt_result() = item;
    Input(0);
    EXPECT_EQ(Own(), "Prompt:-1 Hide Cue1:0");
    EXPECT_EQ(env()[kFourItemPromptOpen], 0u);
    EXPECT_EQ(M().base().step(), item == 0 ? 10 : 0);
    EXPECT_EQ(M().base().ready(), item == 0 ? 0u : 1u);
  }
}

TEST_F(FourItemMenuTest, UpdateFourItemMenuPostsTheChosenItemsRequest) {
  struct Case {
    s32 item;
    std::vector<s32> request;
    const char* calls;
  };
  // A request reads from, action, to, parameter. The controller's table serves 18,1,14 by opening
  // the device screen, 18,1,16 by opening the shop, and 100,1,1 by the return to the main menu,
  // here with parameter 2. Item 3 posts nothing from sub-state 10; its confirm uses 20.
  const Case cases[] = {
      {0, {18, 1, 14, 0}, ""},
      {1, {18, 1, 16, 0}, ""},
      {2, {100, 1, 1, 2}, "Member1:17472 Slots:1911 Fade:1,500 Sequence"},
      {3, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Ready(c.item);
    M().base().step() = 10;
    Update();
    EXPECT_EQ(M().base().step(), 0);
    EXPECT_EQ(TakeRequest(), c.request);
    EXPECT_EQ(Own(), c.calls);
  }
  M().base().step() = 20;
  Update();
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{18, 102, 0, 0}));
  EXPECT_EQ(M().base().step(), 0);
  // The first update put the sub-state back to 0, so the closing request goes out once.
  Update();
  EXPECT_TRUE(TakeRequest().empty());
}

TEST_F(FourItemMenuTest, ReturnToFourItemMenuEndsPlayAndClosesOnTheNextUpdate) {
  for (const u32 level : {12u, 0u}) {
    SCOPED_TRACE(level);
    SetLevel(level);
    // A filler unlike either level, so that storing level 0 can be told from storing nothing.
    env().Store<u32>(kContinueLevel.address, 0xAAAAAAAA);
    CallThiscall<void>(sym::game::ReturnToFourItemMenu.address, menu);
    EXPECT_EQ(env().Load<u32>(kContinueLevel.address), level);
    EXPECT_EQ(M().base().step(), 20);
    // The level is ended before the front end is rebuilt, and the front end's music comes last.
    // Level 0 gets the same calls as level 12, its group release included.
    const std::string l = std::to_string(level);
    // y = v - 0.0625 for rows 0 to 3 and v + 0.0625 for rows 4 to 7.
    EXPECT_EQ(TakeLog(),
              "GroupRelease:" + l + " EndLevel:" + std::to_string(kShellObject.address) +
                  " Camera:0 Reset Sync Prompt:-1 "
                  "Value r0 6 Frame r0 0.1475,2,0,1,2,3 Value r1 6 Frame r1 0.2175,2,4,5,6,7 "
                  "Value r2 6 Frame r2 0.2875,2,8,9,10,11 Value r3 6 Frame r3 0.3875,2,12,13,14,15 "
                  "Value r4 6 Frame r4 0.5825,2,16,17,18,19 Value r5 6 Frame r5 0.6525,2,20,21,22,"
                  "23 Value r6 6 Frame r6 0.7225,2,24,25,26,27 Value r7 6 Frame r7 "
                  "0.7925,2,28,29,30,31 Value banner 6 Frame banner 0.28,0.12,0,15,18,14 Music");
    // The return left sub-state 20, so this update posts the same closing request as stepping
    // back.
    Update();
    EXPECT_EQ(TakeRequest(), (std::vector<s32>{18, 102, 0, 0}));
  }
}

// Of the eight rows, 1 to 4 are drawn through the widget call; the prompt and the panels follow
// the items.
TEST_F(FourItemMenuTest, DrawFourItemMenuDrawsTheItemsOverTheBackdrop) {
  M().base().state() = 0;
  CallThiscall<void>(sym::game::DrawFourItemMenu.address, menu);
  EXPECT_EQ(TakeLog(), "");
  M().base().state() = 1;
  CallThiscall<void>(sym::game::DrawFourItemMenu.address, menu);
  EXPECT_EQ(TakeLog(), "Black 100 Draw r1 Draw r2 Draw r3 Draw r4 Prompt Panels");
}

}  // namespace
}  // namespace qv::game::four_item_menu_test
