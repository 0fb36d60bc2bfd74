/*
 * Runs the transfer's partner check on a fake clock, with window callbacks that write to stderr.
 * Calls expected to return run in the test itself; those expected to quit run as death tests,
 * which match the exit code and the mixed order of log lines and window texts.
 */
#include "netplay/partner_check.h"

#include <atomic>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/session_harness.h"

namespace qv::netplay::partner_check_test {
namespace {

constexpr const char* kDoing = "receiving player 1's settings and saves";

// The co-op window of the test: it prints what it shows, and reports a cancel once it
// showed a text (or at once, when asked).
std::atomic<bool> g_shown{false};
std::atomic<bool> g_cancel_at_once{false};
void Show(const std::string& text) {
  std::fprintf(stderr, "window: [%s]\n", text.c_str());
  if (!text.empty()) g_shown = true;
}
// The check's first poll comes before any text and reads false; the poll after the shown text
// reads true, so the wait loop ends on its first pass.
bool Cancelled() {
  return g_cancel_at_once.load() || g_shown.load();
}

class PartnerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Silence is counted from here, so each Advance is the whole silence the check sees.
    s_.last_receive_ns = clock_.Now();
  }
  testing::FakeClock clock_;
  Session& s_ = EnsureSession();
};

TEST_F(PartnerCheck, ReturnsWhileThePartnerSpeaks) {
  SetCoopWindowCallbacks({&Show, &Cancelled, nullptr});
  clock_.Advance(14'000'000'000);
  CheckPartnerDuringTransfer(kDoing);
  clock_.Advance(1'000'000'000);
  CheckPartnerDuringTransfer(kDoing);  // 15 s exactly is not yet too long
}

TEST_F(PartnerCheck, ASilentPartnerIsShownThenTheProcessEndsOnClose) {
  SetCoopWindowCallbacks({&Show, &Cancelled, nullptr});
  clock_.Advance(16'000'000'000);
  // The reason is expected twice: the check logs it before showing the window, and QuitSession
  // logs it again. The empty text at the end is the window being closed.
  EXPECT_EXIT(CheckPartnerDuringTransfer(kDoing), ::testing::ExitedWithCode(0),
              "netplay: the partner stopped answering while receiving player 1's settings and "
              "saves\n.*window: \\[Online co-op can't start.\n\nThe other player stopped "
              "answering \\(their game closed, or the connection was lost\\).\n\nClose this "
              "window to quit.\\]\n.*netplay: the partner stopped answering while.*window: \\[\\]");
}

TEST_F(PartnerCheck, APartnerThatLeftGetsTheLeftText) {
  SetCoopWindowCallbacks({&Show, &Cancelled, nullptr});
  // The clock stands still, so the flag alone must end the process, however recent the last
  // datagram.
  s_.partner_gone = true;
  EXPECT_EXIT(CheckPartnerDuringTransfer(kDoing), ::testing::ExitedWithCode(0),
              "netplay: the partner left while receiving.*The other player left \\(they "
              "cancelled, or their game couldn't start: their window says why\\)\\.");
}

TEST_F(PartnerCheck, ACancelEndsWithItsReason) {
  // The partner is neither gone nor silent here: the first poll alone quits, before any
  // explanation is shown.
  g_cancel_at_once = true;
  SetCoopWindowCallbacks({&Show, &Cancelled, nullptr});
  EXPECT_EXIT(CheckPartnerDuringTransfer(kDoing), ::testing::ExitedWithCode(0),
              "netplay: cancelled\n.*window: \\[\\]");
}

TEST_F(PartnerCheck, WithoutAWindowAGonePartnerEndsTheProcessAtOnce) {
  SetCoopWindowCallbacks({});
  clock_.Advance(16'000'000'000);
  EXPECT_EXIT(CheckPartnerDuringTransfer(kDoing), ::testing::ExitedWithCode(0),
              "netplay: the partner stopped answering while receiving");
}

}  // namespace
}  // namespace qv::netplay::partner_check_test
