// The options menu: its enter with the stored choice (one outside 0..2 taken as 1), the
// input step on the hook frame the runtime's hooks read, the game's own four-row menu with
// empty slots, the timed slides, the page opened for a row, the leaving request and count,
// and the draw with its inserted row.

#include "game/options/options_menu.h"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/patch_hooks.h"
#include "game/frontend/front_end_controller.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/testing/page_fakes.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::options_menu_test {
namespace {

using testing::Fake;
using Lines = std::vector<std::string>;

// What a test hook saw: the pressed word at [ebp - 12] and the screen at [ebp - 4], with
// esp and ebp at its call.
struct Seen {
  u32 pressed, screen;
};
// Kept at namespace scope because the hook is a plain function and cannot capture the fixture;
// SetUp empties the list and sets the answer back to false before each test.
std::vector<Seen> seen;
bool answer = false;
// Adds one entry per hook call, in call order, so a test can check both the frame's words and how
// often the game asked. What it returns is what the test put in `answer`.
bool SeeFrame(Env&, HookFrame frame) {
  seen.push_back({frame.Local<u32>(12), frame.Local<u32>(4)});
  return answer;
}

// The hook slots the tests below fill. SetUp and TearDown both empty exactly these, so a test that
// fills another slot must add it here or its hook stays in place for the tests that follow.
constexpr PatchSite kMenuSites[] = {PatchSite::kForceTrue, PatchSite::kOptionsMenuMoveRow,
                                    PatchSite::kOptionsMenuConfirm, PatchSite::kCallGuestMember};

// Plants a menu record with its tables and puts logging fakes in place of the game functions the
// menu calls. Nearly every check then compares `calls`, where a widget or panel appears as its
// byte offset in the record: "+1704" is row 1, since the rows start at 1624 and are 80 bytes
// apart.
class OptionsMenu : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    for (const PatchSite site : kMenuSites) SetPatchHook(site, nullptr);
    seen.clear();
    answer = false;
    menu = PlantRecord<OptionsMenuScreen>();
    // Every row gets its own numbers, so a placement line shows which table entry it came from:
    // row 3 has height 0.75 and rectangle 30 31 32 33. All five targets are the point (3, 0).
    for (u32 i = 0; i < 5; ++i) {
      PlantF32At(kOptionsRowPositions + 8 * i, 2.0f);
      PlantF32At(kOptionsRowPositions + 8 * i + 4, 0.25f * static_cast<f32>(i));
      PlantF32At(kOptionsRowTargets + 8 * i, 3.0f);
      PlantF32At(kOptionsRowTargets + 8 * i + 4, 0.0f);
      for (u32 c = 0; c < 4; ++c) {
        PlantF32At(kOptionsRowRects + 16 * i + 4 * c, static_cast<f32>(10 * i + c));
      }
    }
    // The first byte of each rectangle is the choice's index, which tells the three choices apart
    // in the log. These rectangles are bytes, while the rows' are floats.
    for (u32 i = 0; i < 3; ++i) {
      PlantF32At(kOptionsValuePositions + 8 * i, 1.5f + static_cast<f32>(i));
      PlantF32At(kOptionsValuePositions + 8 * i + 4, 0.5f);
      PlantByteTableAt(kOptionsValueRects + 4 * i, {static_cast<u8>(i), 1, 2, 3});
    }
    env()[kFloatZero] = 0.0f;
    env()[kFloatOne] = 1.0f;
    // Where a row rests once the slide in is over; the step test expects x 0.5 from it.
    env()[kOptionsRowX] = 0.5f;
    // One slide step short of 0, so a single long enough frame finishes the slide in. The other
    // two movements start at 0 and run their whole length.
    env()[kOptionsSlideIn] = -0.05f;
    env()[kOptionsSelectMove] = 0.0f;
    env()[kOptionsSlideOut] = 0.0f;
    env()[kSecretCode] = 0;
    // These fakes need the menu's address to turn widgets into offsets, so they come after the
    // record is planted. They write to the same list as the fakes below, which keeps the order
    // between the two groups visible.
    page_fakes_ = std::make_unique<testing::PageFakes>(menu.address, calls);
    flagged_ = std::make_unique<Fake<void()>>(sym::game::PlaySoundCueFlagged,
                                              [this] { Log("cue flagged"); });
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [this](u32 w, s32 slot) {
          return Log("slot +" + std::to_string(w - menu.address) + " " + std::to_string(slot));
        });
    items_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems, [this](u32 panel, u32 a, u32 b) {
          Log("items +" + std::to_string(panel - menu.address) + " " + std::to_string(a) + " " +
              std::to_string(b));
        });
    for (const auto& [entry, name] :
         {std::pair{sym::game::ConstructOptionsPage5.address, "controller page"},
          std::pair{sym::game::ConstructOptionsPage6.address, "sound page"},
          std::pair{sym::game::ConstructOptionsPage7.address, "position page"}}) {
      // The lambda outlives this pass of the loop, so it keeps its own copy of the name.
      const std::string n = name;
      pages_.push_back(std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
          entry, [this, n](u32 block, u32 argument) {
            Log(n + " " + std::to_string(argument));
            // Handing the block back, as a constructor does, gives the menu a nonzero page address
            // to store as its successor.
            return block;
          }));
    }
    transition_ = std::make_unique<Fake<s32(s32, s32)>>(
        sym::game::SetTransitionState.address, [this](s32 time, s32 mode) {
          Log("transition " + std::to_string(time) + " " + std::to_string(mode));
          return 0;
        });
    request_ = std::make_unique<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>>(
        sym::game::PostFrontEndRequest.address, [this](u32 to, u32 a, u32 b, u32 c, u32 d) {
          // A request sent to anything but the front end controller is logged with "? " and so
          // fails the comparison of lines.
          return Log(std::string(to == kFrontEndController.address ? "request " : "? ") +
                     std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                     std::to_string(d));
        });
  }
  void TearDown() override {
    // The slots are emptied and the fakes dropped before the base fixture goes down, because they
    // act on the environment it owns.
    for (const PatchSite site : kMenuSites) SetPatchHook(site, nullptr);
    page_fakes_.reset();
    pages_.clear();
    flagged_.reset();
    value_.reset();
    items_.reset();
    transition_.reset();
    request_.reset();
    GameFixture::TearDown();
  }
  // Returns 0 so that a fake with a u32 result can log and answer in one statement.
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 0;
  }
  // M and S are two views of the same record: M reaches the rows and values, S the step, ready,
  // selection and successor words.
  OptionsMenuScreen M() { return env()[menu]; }
  FrontEndScreen S() { return env()[Guest<FrontEndScreen>{menu.address}]; }
  Shell Sh() { return env()[CurrentShell(env())]; }
  // Byte 0 of these settings is the stored choice that enter reads and the input step writes back.
  auto Settings() { return Sh().state().settings(); }
  // Clears the log first, so `calls` holds only what this one entry did.
  void Call(u32 entry) {
    calls.clear();
    CallThiscall<void>(entry, menu.address);
  }
  // Puts the menu in its idle step with input on, the state in which buttons are handled, and with
  // the given row and choice selected.
  void Ready(s32 row, s32 value = 0) {
    S().step() = 0;
    S().ready() = 1;
    S().first() = row;
    S().second() = value;
  }
  // Both button words are overwritten each time, so nothing stays pressed or held from an earlier
  // call.
  void Input(u32 pressed, u32 held = 0) {
    Sh().buttons() = pressed;
    Sh().held_buttons() = held;
    Call(sym::game::OptionsMenuInput.address);
  }
  // The old frame time must be saved before the new one is set: their difference is then exactly
  // `dt`. In the other order it would be 0 and no timed step would move.
  void Step(u32 dt) {
    Sh().previous_frame_time() = u32{Sh().frame_time()};
    Sh().frame_time() += dt;
    Call(sym::game::OptionsMenuStep.address);
  }

  Guest<OptionsMenuScreen> menu;
  Lines calls;

 private:
  // Held by pointer because a fake takes effect when it is built, which has to wait until SetUp
  // has planted the menu.
  std::unique_ptr<testing::PageFakes> page_fakes_;
  std::vector<std::unique_ptr<Fake<u32(u32, u32), Convention::kThiscall>>> pages_;
  std::unique_ptr<Fake<void()>> flagged_;
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> items_;
  std::unique_ptr<Fake<s32(s32, s32)>> transition_;
  std::unique_ptr<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>> request_;
};

// Enter is expected to put everything 1 to the left of its table position, ready to slide: rows at
// 2.0 start at 1, and the choices at 1.5, 2.5 and 3.5 start at 0.5, 1.5 and 2.5.
TEST_F(OptionsMenu, EnterPlacesFourRowsWithoutTheHookAndFiveWithIt) {
  Settings()[0] = 2;
  S().ready() = 1;
  Call(sym::game::OptionsMenuEnter.address);
  EXPECT_EQ(s32{S().second()}, 2);
  EXPECT_EQ(u32{S().step()}, 1u);
  EXPECT_EQ(u32{S().ready()}, 0u);
  // Row 3 is placed twice when the hook is empty. The second placement keeps its height of 0.75
  // but takes row 4's rectangle, 40 to 43, so the last of the four visible rows shows the fifth
  // row's picture.
  EXPECT_EQ(calls, (Lines{"default frame +1464",
                          "items +656 0 0",
                          "items +656 1 1",
                          "slot +1624 20",
                          "slot +1704 20",
                          "slot +1784 20",
                          "slot +1864 20",
                          "slot +1944 20",
                          "slot +2184 20",
                          "slot +2264 20",
                          "slot +2344 20",
                          "place +1624 1 0 0 1 2 3",
                          "place +1704 1 0.25 10 11 12 13",
                          "place +1784 1 0.5 20 21 22 23",
                          "place +1864 1 0.75 30 31 32 33",
                          "place +1944 1 1 40 41 42 43",
                          "place +1864 1 0.75 40 41 42 43",
                          "place +2184 0.5 0.5 0 1 2 3",
                          "place +2264 1.5 0.5 1 1 2 3",
                          "place +2344 2.5 0.5 2 1 2 3"}));
  // The fourth colour byte marks the choice: 255 for the chosen one, here 2, and 100 for the
  // others.
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(u32{M().values()[i].colour()[3]}, i == 2 ? 255u : 100u);

  SetPatchHook(PatchSite::kForceTrue, &SeeFrame);
  answer = true;
  Call(sym::game::OptionsMenuEnter.address);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].screen, menu.address);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "place +1864 1 0.75 40 41 42 43"), 0)
      << "row 3 keeps its own picture";
}

TEST_F(OptionsMenu, EnterTakesAStoredChoiceOutsideItsRangeAsOne) {
  for (const auto& [stored, taken] : {std::pair{0, 0}, {2, 2}, {7, 1}, {-1, 1}, {200, 1}}) {
    // The setting is one byte, so -1 is stored as 255 and, like 7 and 200, lies outside 0..2.
    Settings()[0] = static_cast<u8>(stored);
    Call(sym::game::OptionsMenuEnter.address);
    EXPECT_EQ(s32{S().second()}, taken) << stored;
    S().ready() = 0;
    // No button and input off: the call still copies the menu's choice to the setting, so a stored
    // 7 becomes 1.
    Input(0);
    EXPECT_EQ(u32{Settings()[0]}, static_cast<u32>(taken)) << "mirrored back, in range";
  }
}

TEST_F(OptionsMenu, InputHooksSeeThePressedWordAndTheScreenOnTheFrame) {
  SetPatchHook(PatchSite::kOptionsMenuMoveRow, &SeeFrame);
  SetPatchHook(PatchSite::kOptionsMenuConfirm, &SeeFrame);
  Ready(1);
  // The call at the entry checks that esp and ebp come back as they were.
  Input(0x1010);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.pressed, 0x1010u);
    EXPECT_EQ(s.screen, menu.address);
  }
  EXPECT_EQ(u32{S().step()}, 6u) << "declined: the game's own confirm";

  // With the hooks answering true, the added up bit 0x1 must not move the row, and the confirm
  // bits must neither sound a cue nor change the step.
  seen.clear();
  answer = true;
  Ready(1);
  Input(0x1011);
  EXPECT_EQ(S().first(), 1) << "true skips the game's own move";
  EXPECT_EQ(u32{S().step()}, 0u) << "and its own confirm";
  EXPECT_TRUE(calls.empty());

  seen.clear();
  Ready(0);
  // 0x40 pressed while 0x0C00 is held on row 0 sets secret code 1. The code is handled before the
  // hooks, which are still called but find no pressed button.
  Input(0x40, 0x0C00);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].pressed, 0u) << "a secret code clears the word the hooks read";
  EXPECT_EQ(u32{env()[kSecretCode]}, 1u);
}

TEST_F(OptionsMenu, InputWithEmptySlotsRunsTheGamesOwnFourRows) {
  // The fields up to `held` are the input and the rest the expected result. `secret` comes last
  // with a default, so only the case that sets a code has to name it.
  struct Case {
    const char* what;
    s32 row, value;
    u32 pressed, held;
    s32 row_after, value_after;
    u32 step;
    Lines calls;
    u32 secret = 0;
  };
  // In the case with several buttons, back sounds and starts the slide out, then down moves to row
  // 1, and right changes nothing because the choice only moves while row 0 is selected.
  const Case cases[] = {
      {"up from row 0 wraps to 3", 0, 0, 0x1, 0, 3, 0, 0, {"cue 0"}},
      {"down from row 3 wraps to 0", 3, 0, 0x2, 0, 0, 0, 0, {"cue 0"}},
      {"left wraps the choice", 0, 0, 0x4, 0, 0, 2, 0, {"cue 0"}},
      {"right wraps the choice", 0, 2, 0x8, 0, 0, 0, 0, {"cue 0"}},
      {"left off row 0", 1, 1, 0x4, 0, 1, 1, 0, {}},
      {"confirm on row 0 only sounds", 0, 0, 0x10, 0, 0, 0, 0, {"cue 1"}},
      {"confirm on row 2 leaves", 2, 0, 0x1000, 0, 2, 0, 6, {"cue 1"}},
      {"confirm on row 3 leaves for the page", 3, 0, 0x10, 0, 3, 0, 6, {"cue 1"}},
      {"back slides out", 1, 0, 0x80, 0, 1, 0, 11, {"cue 2"}},
      {"the back button only sounds", 1, 0, 0x2000, 0, 1, 0, 0, {"cue 1"}},
      {"several buttons in a frame", 0, 0, 0x80 | 0x2 | 0x8, 0, 1, 0, 11, {"cue 2", "cue 0"}},
      {"secret code 2 eats the frame", 0, 0, 0x100 | 0x80, 0x0C00, 0, 0, 0, {"cue flagged"}, 2},
      {"a code needs the whole hold", 0, 0, 0x100, 0x0400, 0, 0, 0, {}},
      {"a code needs row 0", 1, 0, 0x40, 0x0C00, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code stays set between calls, so it is cleared for each case.
    env()[kSecretCode] = 0;
    Ready(c.row, c.value);
    Input(c.pressed, c.held);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(S().first(), c.row_after);
    EXPECT_EQ(S().second(), c.value_after);
    EXPECT_EQ(u32{S().step()}, c.step);
    EXPECT_EQ(u32{env()[kSecretCode]}, c.secret);
    EXPECT_EQ(u32{Settings()[0]}, static_cast<u32>(c.value_after));
    // The highlight follows the row selected after the move, and exactly one of the five rows has
    // it.
    for (u32 i = 0; i < 5; ++i) {
      EXPECT_EQ(u32{M().rows()[i].mode()}, static_cast<s32>(i) == c.row_after ? 16u : 0u);
    }
  }
  Ready(0, 1);
  S().ready() = 0;
  Input(0x1 | 0x10 | 0x80);
  EXPECT_TRUE(calls.empty()) << "input off";
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{M().values()[1].colour()[3]}, 255u) << "the display is updated anyway";
  EXPECT_EQ(u32{M().values()[0].colour()[3]}, 100u);
}

TEST_F(OptionsMenu, StepSlidesInThenOpensTheChosenRowsPage) {
  S().step() = 1;
  // A value no table holds, so the later 0.5 can only have been written by the slide.
  M().rows()[2].x() = 9.0f;
  Step(20);
  EXPECT_EQ(f32{env()[kOptionsSlideIn]}, -0.05f) << "20 ms is not above the step";
  EXPECT_EQ(u32{S().step()}, 1u);
  // Step moves the previous time along as well, so this frame counts as 21 ms, not as 41 ms added
  // up over two calls.
  Step(21);
  EXPECT_FLOAT_EQ(f32{M().rows()[2].x()}, 0.5f);
  EXPECT_FLOAT_EQ(f32{M().values()[1].x()}, 2.5f);
  EXPECT_EQ(f32{env()[kOptionsSlideIn]}, -1.1f) << "at 0: ready for the next visit";
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);

  for (const auto& [row, page] :
       {std::pair{1, "controller page 0"}, {2, "sound page 0"}, {3, "position page 0"}}) {
    SCOPED_TRACE(row);
    Ready(row);
    S().step() = 6;
    u32 steps = 0;
    // The limit of 40 ends the loop, and fails the count below, if the menu never leaves step 6.
    while (u32{S().step()} == 6 && steps < 40) {
      Step(25);
      ++steps;
    }
    // Twelve steps give 0.96 and the thirteenth 1.04, the first value above 1.
    EXPECT_EQ(steps, 13u) << "0.08 a step passes 1 on the 13th";
    EXPECT_EQ(f32{M().rows()[row].x()}, 3.0f) << "the row stands at its target";
    EXPECT_EQ(f32{M().rows()[row].y()}, 0.0f);
    // A row that was not chosen ends 1 to the left of its resting 0.5; the overshoot to 1.04 does
    // not show in its place.
    EXPECT_FLOAT_EQ(f32{M().rows()[4].x()}, -0.5f);
    EXPECT_EQ(f32{env()[kOptionsSelectMove]}, 0.0f);
    EXPECT_EQ(u32{S().step()}, 7u);
    // Step 7 opens the page at once, so a frame of 0 ms is enough.
    Step(0);
    EXPECT_EQ(calls, Lines{page});
    EXPECT_NE(u32{S().successor()}, 0u);
    // The fake constructor does not take the page over, so the test frees the block with the
    // game's own delete. The successor word still holds the old address afterwards.
    CallCdecl<void>(sym::game::CrtOperatorDelete.address, u32{S().successor()});
    EXPECT_EQ(u32{S().step()}, 0u);
  }

  // As the loop above left a nonzero successor behind, the 0 expected here must have been written
  // by this step.
  FailAllocation(1);
  Ready(1);
  S().step() = 7;
  Step(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(u32{S().successor()}, 0u) << "0 stored on a failed allocation";
}

// Choice 0 raises a lower count to 3 and choice 2 raises it to 7, while a count of 9 or one
// already at 5 stays as it is.
TEST_F(OptionsMenu, LeavingRaisesTheChoiceCountButNeverLowersIt) {
  for (const auto& [choice, before, after] :
       {std::tuple{2, 0u, 7u}, {0, 1u, 3u}, {2, 9u, 9u}, {1, 5u, 5u}}) {
    Ready(0, choice);
    Sh().state().restarts() = before;
    S().step() = 11;
    u32 steps = 0;
    while (u32{S().step()} == 11 && steps < 40) {
      Step(30);
      ++steps;
    }
    // Twenty times 0.05 is exactly 1 on paper, but the sum of rounded floats can fall on either
    // side of it, so both counts are accepted.
    EXPECT_GE(steps, 20u) << "0.05 a step passes 1 on about the 21st";
    EXPECT_LE(steps, 21u);
    EXPECT_EQ(u32{S().step()}, 12u);
    // Step 12 does not wait for time: it starts the transition, posts the request and returns to
    // step 0 in one call.
    Step(0);
    EXPECT_EQ(calls, (Lines{"transition 500 0", "request 4 2 1 4"}));
    EXPECT_EQ(u32{Sh().state().restarts()}, after) << choice << " " << before;
    EXPECT_EQ(u32{S().step()}, 0u);
  }
}

TEST_F(OptionsMenu, DrawInsertsTheFifthRowThroughItsHook) {
  S().state() = 0;
  Call(sym::game::OptionsMenuDraw.address);
  EXPECT_TRUE(calls.empty()) << "not active";

  S().state() = 1;
  Call(sym::game::OptionsMenuDraw.address);
  // Rows come first, then the three choices, then the panels. Row 4 at +1944 is missing, since the
  // game itself stops after four.
  const Lines four = {"screen +1464", "draw +1624", "draw +1704", "draw +1784", "draw +1864",
                      "draw +2184",   "draw +2264", "draw +2344", "panels +656"};
  EXPECT_EQ(calls, four) << "the game's own menu draws four rows";

  SetPatchHook(PatchSite::kCallGuestMember, &SeeFrame);
  answer = true;
  // The hook has to draw the extra row itself. SeeFrame draws nothing, so even the answer true
  // leaves the list of four unchanged.
  Call(sym::game::OptionsMenuDraw.address);
  EXPECT_EQ(seen.size(), 1u) << "once, whatever it gives";
  EXPECT_EQ(seen[0].screen, menu.address);
  EXPECT_EQ(calls, four);
}

}  // namespace
}  // namespace qv::game::options_menu_test
