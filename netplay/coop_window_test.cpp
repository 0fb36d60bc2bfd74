/*
 * Checks the co-op window against a fake window system: the tests show texts, post mouse and key
 * messages, and compare the shared state, the fake's record of calls and the painted pixels.
 * Messages pass through the fake's queue to the window's own thread, so a test has to settle
 * before it looks at their effect. The window's state and the fake each have their own mutex,
 * taken for every look at the window pointer, the texts or the fake's record. A cancel or a
 * refused window makes later shows do nothing, so a test that causes one can't share its process
 * with the others.
 */
#include "netplay/coop_window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "netplay/coop_window_fonts.h"
#include "netplay/coop_window_text.h"
#include "platform/testing/eventually.h"
#include "platform/testing/fake_window_system.h"

// Outside qv::netplay: the suites are named after the functions they check.
namespace qv::coop_window_test {
namespace {

using namespace qv::netplay;
using platform::Rect;

const char kGettingReady[] =
    "Online co-op: getting ready (asking your router to open the game's port)...";
// Player 1's waiting text with an internet address and a home-network one further down.
const char kWaiting[] =
    "Online co-op: waiting for player 2 to join.\n\nYour friend types 203.0.113.7:3074 on their "
    "Network tab.\n\nA friend on the same home network types 192.168.1.20:3074 instead.";
// Has a port but no dotted address in front of it, so there is nothing to copy.
const char kWaitingNoAddress[] =
    "Online co-op: waiting for player 2 to join.\n\nYour friend types your internet address and "
    "port 3074 on their Network tab.";

// The casts to 16 bits keep negative coordinates intact in their halves: Point(-20, -3) gives
// 0xFFFDFFEC. Without them the sign bits of x would overwrite y.
int64_t Point(int32_t x, int32_t y) {
  return (static_cast<int64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

int64_t CentreOf(const Rect& r) {
  return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

platform::Window* CurrentWindow() {
  CoopWindow& state = CoopWindowState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.window;
}

// The fake window system with a screen, its message loop waiting like the host's.
class CoopWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.AddMonitor(1, {0, 0, 1920, 1080}, true);
    fake_.wait_for_messages = true;
  }

  static void Show(const std::string& text) { netplay::CoopWindowShow(text); }

  // The empty show has to come before fake_ is destroyed, as the window's thread still uses it
  // until then. After a cancel there is nothing left to close and the wait ends at once.
  void TearDown() override {
    netplay::CoopWindowShow("");
    // The window thread leaves the fake alone once it has let the window go.
    EXPECT_TRUE(qv::testing::Eventually([] { return CurrentWindow() == nullptr; }));
  }

  // Waits until the window thread has handled everything posted so far.
  void Settle() {
    // Queue and counters are read under one lock, so they belong to the same moment. If the wait
    // runs out, the assertion leaves only this helper and the test continues.
    ASSERT_TRUE(qv::testing::Eventually([&] {
      std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
      return fake_.queue.empty() && fake_.posted == fake_.taken;
    }));
  }

  // Goes to the window of the moment, so there has to be one. After a message that closes it, the
  // tests still wait for the pointer to become null.
  void Post(uint32_t message, uint64_t wparam, int64_t lparam) {
    fake_.PostMessage(CurrentWindow(), message, wparam, lparam);
    Settle();
  }

  void Click(int64_t down, int64_t up) {
    // The window is looked up once, so press and release reach the same one; only the pair
    // together is settled.
    platform::Window* window = CurrentWindow();
    fake_.PostMessage(window, platform::kWmLButtonDown, 1, down);
    fake_.PostMessage(window, platform::kWmLButtonUp, 0, up);
    Settle();
  }

  // The picture the window shows now.
  CoopPicture Shown() {
    // Gives a copy made under the lock, so a picture kept from before a click can be compared with
    // a later one.
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    const auto& window = fake_.Of(CurrentWindow());
    return CoopPicture{window.picture_width, window.picture_height, window.picture};
  }

  int Creates() {
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    int n = 0;
    // Counts the recorded calls that begin with "create "; rfind from position 0 matches at the
    // start only. Refused attempts count too.
    for (const std::string& call : fake_.calls) n += call.rfind("create ", 0) == 0;
    return n;
  }

  std::u16string Message() {
    CoopWindow& state = CoopWindowState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.message;
  }

  std::u16string Address() {
    CoopWindow& state = CoopWindowState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.address;
  }

  app::testing::FakeWindowSystem fake_;
};

// Named like the function it checks, which hides that function inside the tests; this is why Show
// calls it with its namespace.
class CoopWindowShow : public CoopWindowFixture {};

TEST_F(CoopWindowShow, GettingReadyOpensACentredWindowWithoutItsPrefixOrCopyAddress) {
  Show(kGettingReady);
  // No wait is needed: the window exists by the time Show returns. Only its painting and placing
  // have to be settled.
  platform::Window* window = CurrentWindow();
  ASSERT_NE(window, nullptr);
  // The prefix "Online co-op: " is cut off and the letter after it becomes a capital.
  EXPECT_EQ(Message(), u"Getting ready (asking your router to open the game's port)...");
  EXPECT_EQ(Address(), u"");
  Settle();
  {
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    const auto& fake = fake_.Of(window);
    EXPECT_EQ(fake.title, GetGameInfo().window_title);
    EXPECT_FALSE(fake.main_window);
    EXPECT_TRUE(fake.visible);
    // The client size. With the frame it is 600 + 8 + 8 = 616 by 178 + 31 + 8 = 217, so the place
    // is (1920 - 616) / 2 = 652 and (1080 - 217) / 2 = 431, rounded down.
    EXPECT_EQ(fake.width, 600);
    EXPECT_EQ(fake.height, 178);
    EXPECT_EQ(fake_.foreground, window);
    // 600 x 178 and the fake's frame (8, 31, 8, 8), centred on 1920 x 1080.
    EXPECT_EQ(fake_.calls.back(), "place fixed visible 652,431 616x217");
  }
  const CoopPicture shown = Shown();
  ASSERT_EQ(shown.width, 600);
  ASSERT_EQ(shown.height, 178);
  // Column 456, row 138: the left edge of Cancel. Column 274 on the same row would be the left
  // edge of Copy address.
  EXPECT_EQ(shown.PixelAt(600 - 144, 178 - 40), kCoopGold);        // Cancel's frame
  EXPECT_EQ(shown.PixelAt(600 - 326, 178 - 40), kCoopBackground);  // no Copy address
}

TEST_F(CoopWindowShow, WaitingTextCopiesTheInternetAddressWithItsPort) {
  Show(kWaiting);
  ASSERT_EQ(Address(), u"203.0.113.7:3074");
  Settle();
  EXPECT_EQ(Shown().PixelAt(600 - 326, Shown().height - 40), kCoopGold);
  Click(CentreOf(CoopCopyRect(600, Shown().height)), CentreOf(CoopCopyRect(600, Shown().height)));
  std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
  EXPECT_EQ(fake_.clipboard, "203.0.113.7:3074");
  EXPECT_TRUE(CoopWindowState().copied);
}

// Calls the search directly, without opening a window. The text is the message after its prefix is
// cut, so it has to hold "Waiting for player 2" with the capital: "Joined" and the small "waiting"
// give nothing even with a good address behind them.
TEST_F(CoopWindowShow, TheAddressIsTheFirstOneBeforeTheHomeNetworkLine) {
  const struct {
    std::u16string message;
    std::u16string address;
  } cases[] = {
      {u"Waiting for player 2 to join.\n\nYour friend types this:\n\n    198.51.100.4:3074",
       u"198.51.100.4:3074"},
      {u"Waiting for player 2 to join. Your friend types 203.0.113.7:3074. And 1.2.3.4:5",
       u"203.0.113.7:3074"},
      // Only the home network's address: nothing to copy.
      {u"Waiting for player 2 to join. Types your internet address and port 3074.\n\nA friend "
       u"on the same home network types 192.168.1.20:3074 instead.",
       u""},
      {u"Joined 203.0.113.7:3074", u""},
      {u"waiting for player 2 203.0.113.7:3074", u""},
      // A start after a dot or a digit is no start; four dots are no address.
      {u"Waiting for player 2 .1.2.3.4:5 or 10.0.0.1:99", u"10.0.0.1:99"},
      {u"Waiting for player 2 1.2.3.4.5:6 or 7.8.9.10:11", u"7.8.9.10:11"},
      {u"Waiting for player 2 1.2.3:4 1.2.3.4: 5 1.2.3.4:x", u""},
      {u"Waiting for player 2 1.2.3.4:3074", u"1.2.3.4:3074"},
  };
  for (const auto& c : cases) EXPECT_EQ(CoopWindowAddress(c.message), c.address);
}

TEST_F(CoopWindowShow, CopiedHoldsUntilTheAddressChanges) {
  Show(kWaiting);
  Settle();
  const platform::Rect copy = CoopCopyRect(600, Shown().height);
  const CoopPicture before = Shown();
  Click(CentreOf(copy), CentreOf(copy));
  ASSERT_TRUE(CoopWindowState().copied);
  const CoopPicture copied = Shown();
  // Compares the button's rectangle alone, so a change elsewhere in the window can't pass for a
  // changed label.
  auto label_differs = [&](const CoopPicture& a, const CoopPicture& b) {
    for (int32_t y = copy.top; y < copy.bottom; ++y)
      for (int32_t x = copy.left; x < copy.right; ++x)
        if (a.PixelAt(x, y) != b.PixelAt(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(label_differs(before, copied));

  // A longer text with the same address keeps the flag; the next one brings another address and
  // clears it. Show updates this state before it returns, so only the pixels need settling.
  Show(std::string(kWaiting) + "\n\nSomeone tried to join.");
  EXPECT_TRUE(CoopWindowState().copied);
  Show("Online co-op: waiting for player 2 to join. Types 198.51.100.4:3074 now.");
  EXPECT_FALSE(CoopWindowState().copied);
  Show(kWaitingNoAddress);
  EXPECT_EQ(Address(), u"");
  Settle();
  EXPECT_EQ(Shown().PixelAt(600 - 326, Shown().height - 40), kCoopBackground);
}

TEST_F(CoopWindowShow, AnEmptyShowClosesWithoutCancellingAndALaterShowOpensAgain) {
  Show(kGettingReady);
  platform::Window* first = CurrentWindow();
  ASSERT_NE(first, nullptr);
  // An empty text is the program's own way to close, and unlike the close box it must not count as
  // a cancel.
  Show("");
  // Closed on return: the window's loop has ended, so a loop started next gets no quit of its.
  ASSERT_EQ(CurrentWindow(), nullptr);
  EXPECT_FALSE(CoopWindowCancelled());
  {
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    EXPECT_TRUE(fake_.Of(first).destroyed);
  }
  // Nothing to close now.
  Show("");
  Show(kWaiting);
  ASSERT_NE(CurrentWindow(), nullptr);
  // The second show has to make a new window, not bring back the first; the two creates show the
  // same from the fake's side.
  EXPECT_NE(CurrentWindow(), first);
  EXPECT_EQ(Creates(), 2);
}

// A failure lasts: even when windows are allowed again, the next show does not try. The one create
// counted is the refused attempt, so a second try would make it two.
TEST_F(CoopWindowShow, ARefusedWindowFailsAndLaterShowsAreIgnored) {
  fake_.refuse_windows = true;
  Show(kGettingReady);
  EXPECT_TRUE(CoopWindowFailed());
  EXPECT_EQ(CurrentWindow(), nullptr);
  fake_.refuse_windows = false;
  Show(kWaiting);
  EXPECT_EQ(CurrentWindow(), nullptr);
  EXPECT_EQ(Creates(), 1);
  EXPECT_FALSE(CoopWindowCancelled());
}

TEST_F(CoopWindowShow, ShowsAfterACancelAreIgnored) {
  Show(kGettingReady);
  Post(platform::kWmClose, 0, 0);
  ASSERT_TRUE(qv::testing::Eventually([] { return CurrentWindow() == nullptr; }));
  EXPECT_TRUE(CoopWindowCancelled());
  Show(kWaiting);
  EXPECT_EQ(CurrentWindow(), nullptr);
  EXPECT_EQ(Creates(), 1);
  // The late text is not even stored: the message is still the one from before the cancel.
  EXPECT_EQ(Message(), u"Getting ready (asking your router to open the game's port)...");
}

class CoopWindowInput : public CoopWindowFixture {};

// None of the six pairs may act: a release off the pressed button drops the press, and a press on
// the background makes no click of a later release on a button. Each pair also starts from what
// the one before left behind, so a press that stuck would show up in the next.
TEST_F(CoopWindowInput, ButtonsActOnlyWhenReleasedOverThePressedOne) {
  Show(kWaiting);
  Settle();
  const int32_t h = Shown().height;
  const int64_t cancel = CentreOf(CoopCancelRect(600, h));
  const int64_t copy = CentreOf(CoopCopyRect(600, h));
  const int64_t outside = Point(-20, -3);  // captured: a release outside the window
  const int64_t background = Point(300, 20);
  const struct {
    int64_t down, up;
  } nothing[] = {{cancel, outside}, {cancel, copy},       {copy, outside},
                 {copy, cancel},    {background, cancel}, {background, copy}};
  for (const auto& c : nothing) {
    Click(c.down, c.up);
    EXPECT_FALSE(CoopWindowCancelled());
    EXPECT_FALSE(CoopWindowState().copied);
    ASSERT_NE(CurrentWindow(), nullptr);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    EXPECT_EQ(fake_.clipboard, "");
  }
  Click(copy, copy);
  EXPECT_TRUE(CoopWindowState().copied);
  EXPECT_FALSE(CoopWindowCancelled());
  // Cancel comes last, because it ends the window that the other clicks need.
  Click(cancel, cancel);
  EXPECT_TRUE(CoopWindowCancelled());
  EXPECT_TRUE(qv::testing::Eventually([] { return CurrentWindow() == nullptr; }));
}

TEST_F(CoopWindowInput, HoverAndPressColourTheButtonUntilThePointerLeaves) {
  Show(kWaiting);
  Settle();
  const int32_t h = Shown().height;
  const platform::Rect cancel = CoopCancelRect(600, h);
  // Three pixels in from the corner is clear of the frame and of the label in the middle; the
  // frame is read on the rectangle's first column.
  auto fill = [&] { return Shown().PixelAt(cancel.left + 3, cancel.top + 3); };
  auto frame = [&] { return Shown().PixelAt(cancel.left, cancel.top + 3); };
  EXPECT_EQ(fill(), kCoopButtonFill);
  Post(platform::kWmMouseMove, 0, CentreOf(cancel));
  EXPECT_EQ(fill(), kCoopHoveredFill);
  EXPECT_EQ(frame(), kCoopHoveredGold);
  {
    // The window has to ask for the leave message when the pointer enters. Without that request
    // the button would keep its hover colours after the pointer has gone.
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    EXPECT_EQ(fake_.Of(CurrentWindow()).mouse_leave_requests, 1);
  }
  // Pressed wins over hovered for the fill, though the pointer is still on the button.
  Post(platform::kWmLButtonDown, 1, CentreOf(cancel));
  EXPECT_EQ(fill(), kCoopBronze);
  Post(platform::kWmMouseLeave, 0, 0);
  EXPECT_EQ(fill(), kCoopButtonFill);
  EXPECT_EQ(frame(), kCoopGold);
  // The press went with the pointer.
  Post(platform::kWmLButtonUp, 0, CentreOf(cancel));
  EXPECT_FALSE(CoopWindowCancelled());
}

TEST_F(CoopWindowInput, CtrlCCopiesTheAddressWhenThereIsOne) {
  // The key message tells only of C; whether Ctrl is held is set apart from it, in the fake's key
  // table. So each half of the shortcut can be tried without the other.
  auto control = [&](bool down) {
    std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
    fake_.keys_down[platform::kVkControl] = down;
  };
  // Three tries: Ctrl+C without an address, C alone with one, then both. Only the last may copy,
  // so the flag has to be false up to there.
  Show(kWaitingNoAddress);
  control(true);
  Post(platform::kWmKeyDown, platform::kVkC, 0);
  EXPECT_FALSE(CoopWindowState().copied);
  Show(kWaiting);
  control(false);
  Post(platform::kWmKeyDown, platform::kVkC, 0);
  EXPECT_FALSE(CoopWindowState().copied);
  control(true);
  Post(platform::kWmKeyDown, platform::kVkC, 0);
  EXPECT_TRUE(CoopWindowState().copied);
  std::lock_guard<std::recursive_mutex> lock(fake_.mutex);
  EXPECT_EQ(fake_.clipboard, "203.0.113.7:3074");
}

// Each way out in a process of its own: cancelled is never cleared.
struct WayOut {
  const char* name;
  uint32_t message;
  uint64_t wparam;
};

class CoopWindowCancels : public CoopWindowFixture, public ::testing::WithParamInterface<WayOut> {};

TEST_P(CoopWindowCancels, TheWindowGoesAndCancelledIsSet) {
  Show(kWaiting);
  Settle();
  // A release alone does nothing, and Cancel's place depends on the height, so the click is built
  // here once the window is up.
  if (GetParam().message == platform::kWmLButtonUp) {
    const int64_t cancel = CentreOf(CoopCancelRect(600, Shown().height));
    Click(cancel, cancel);
  } else {
    Post(GetParam().message, GetParam().wparam, 0);
  }
  // The flag is set while the message is handled, so it can be read at once; the window goes a
  // little later and is waited for.
  EXPECT_TRUE(CoopWindowCancelled());
  EXPECT_TRUE(qv::testing::Eventually([] { return CurrentWindow() == nullptr; }));
}

// The last argument makes readable names, such as
// CoopWindowInput/CoopWindowCancels.TheWindowGoesAndCancelledIsSet/Escape. They have to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(CoopWindowInput, CoopWindowCancels,
                         ::testing::Values(WayOut{"CloseBox", platform::kWmClose, 0},
                                           WayOut{"Escape", platform::kWmKeyDown,
                                                  platform::kVkEscape},
                                           WayOut{"Cancel", platform::kWmLButtonUp, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qv::coop_window_test
