/*
 * Checks the waiting text and the delay formula against tables, the ping exchange against a
 * partner thread on loopback, and the setup as a whole. Where the setup ends the process, the test
 * runs it in a child as a death test and matches the child's stderr, to which the window callbacks
 * print their texts and passes. A fake clock makes the measured times exact and the long waits
 * short. The callbacks are plain functions, so they share their state with the tests through
 * globals.
 */
#include "netplay/session_setup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "netplay/datagram.h"
#include "netplay/netplay.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"

namespace qv::netplay::session_setup_test {
namespace {

using testing::FakeClock;

// The expected texts are spelled out again because the originals are private to session_setup.cpp;
// a change of wording has to be made in both places.
constexpr const char* kFirewall =
    "\n\nIf Windows asks whether to let the game use the network, allow it.";
constexpr const char* kHead = "Online co-op: waiting for player 2 to join.\n\n";

// Stores the port high byte first in memory, whatever the host's byte order, as
// Session::bound_port expects it. This is the reverse of what BoundPort does.
uint16_t Wire(uint16_t port) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
  uint16_t stored;
  std::memcpy(&stored, bytes, sizeof stored);
  return stored;
}

TEST(WaitingText, EachAddressGivesItsTextAndTheFirewallNoteComesLast) {
  // The router address comes with its port, while stun and lan are bare addresses that WaitingText
  // completes with the bound port.
  struct Case {
    std::string router, stun, lan;
    bool double_nat, refused;
    std::string expected;
  };
  const std::string advice =
      "\n\nYour router didn't open the port by itself: forward UDP port 47100 to this PC in "
      "the router's settings first.";
  const std::string double_nat =
      "\n\nYour router opened the port, but another router or your internet provider sits in "
      "front of it, so player 2 may not get through. If they can't, let player 2 host instead, "
      "or use streaming (see the README).";
  const std::string other =
      "\n\nSomeone with a different version of Veskara tried to join: both players need the "
      "same update, on the same kind of PC (a Windows on ARM laptop and a regular PC can't "
      "play together).";
  const std::string router =
      "Your friend types this on their Network tab:\n\n    203.0.113.7:47100";
  const std::vector<Case> cases = {
      {"203.0.113.7:47100", "", "", false, false, router},
      {"203.0.113.7:47100", "", "192.168.1.5", false, false,
       router + "\n\nA friend on the same home network types 192.168.1.5:47100 instead."},
      {"", "198.51.100.2", "", false, false,
       "Your friend types 198.51.100.2:47100 on their Network tab." + advice},
      {"", "", "", false, false,
       "Your friend types your internet address and port 47100 on their Network tab." + advice},
      {"203.0.113.7:47100", "", "", true, false, router + double_nat},
      {"", "", "", true, false,
       "Your friend types your internet address and port 47100 on their Network tab." + double_nat},
      {"203.0.113.7:47100", "", "", false, true, router + other},
  };
  Session& s = EnsureSession();
  s.bound_port = Wire(47100);
  // Each case sets all five fields, so nothing from the case before leaks into the text. The two
  // double NAT cases also show that the port-forwarding advice is then left out, with or without a
  // router address.
  for (const Case& c : cases) {
    s.router_address = c.router;
    s.stun_address = c.stun;
    s.lan_address = c.lan;
    s.double_nat = c.double_nat;
    s.refused_other_version = c.refused;
    EXPECT_EQ(WaitingText(), kHead + c.expected + kFirewall);
  }
}

TEST(RoundTrip, TheUpperMedianPicksTheDelay) {
  struct Case {
    std::vector<int64_t> round_trips_us;
    uint32_t delay;
    int64_t median_us;
  };
  // The single values probe the rounding and the limits: 33334 us is 16667 one way, one frame, so
  // 1 + 2 = 3, while 33336 is 16668 one way, which rounds up to two frames and gives 4. The
  // four-value case is unsorted and even in number: sorted, index 2 holds 30000, where a lower
  // median would be 20000.
  const std::vector<Case> cases = {
      {{30'000}, 3, 30'000},
      {{100'000}, 5, 100'000},
      {{0}, 3, 0},
      {{600'000}, 15, 600'000},
      {{40'000, 10'000, 30'000, 20'000}, 3, 30'000},
      {{33'334}, 3, 33'334},  // exactly one frame each way
      {{33'336}, 4, 33'336},  // just over
  };
  for (const Case& c : cases) {
    // No case has a median of -1, so a function that left the value alone would fail.
    int64_t median = -1;
    EXPECT_EQ(InputDelayForRoundTrips(c.round_trips_us, &median), c.delay);
    EXPECT_EQ(median, c.median_us);
  }
}

// Player 1 with a joined partner that answers the first pings after the given times (in
// fake-clock milliseconds) and the rest not at all.
class RoundTripWithPartner : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peers_.Start()); }
  // Returns at once and lets the thread answer while MeasureRoundTrip runs. The delays are
  // captured by value because the argument is gone by the time the thread reads them.
  void Answer(std::vector<int64_t> delays_ms) {
    partner_ = std::thread([this, delays_ms] {
      for (int64_t delay : delays_ms) {
        const Datagram ping = testing::ReceiveKind(peers_.partner_socket, DatagramKind::kPing);
        // An empty datagram means that no ping came, so the thread ends and TearDown can join it.
        if (ping.empty()) return;
        // The clock moves between the ping and its pong, and the pong returns the ping's own
        // stamp, so the round trip comes out as exactly this delay, however long the sockets
        // really take.
        clock_.Advance(delay * 1'000'000);
        peers_.SendToHost(BuildPong(*ReadPingTime(ping)));
      }
    });
  }
  void TearDown() override {
    // The thread uses the fixture's clock and sockets, so it has to end before they are destroyed;
    // a std::thread destroyed while joinable would also terminate the process. The test without
    // answers never starts one.
    if (partner_.joinable()) partner_.join();
  }
  FakeClock clock_;
  testing::HostAndPartner peers_;
  std::thread partner_;
};

TEST_F(RoundTripWithPartner, FourPongsTakeTheUpperMedian) {
  const app::testing::LogCapture log;
  // Four of the eight pings are answered. Sorted, the times are 10, 20, 30 and 40 ms, and the
  // upper median of 30 ms is 15 ms one way: one frame, plus 2.
  Answer({40, 10, 30, 20});
  MeasureRoundTrip();
  EXPECT_EQ(EnsureSession().input_delay, 3u);
  EXPECT_NE(log.Text().find("netplay: round trip 30 ms, input delay 3 frames\n"), std::string::npos)
      << log.Text();
}

TEST_F(RoundTripWithPartner, AFixedDelayIsKeptAndStillLogged) {
  const app::testing::LogCapture log;
  Session& s = EnsureSession();
  s.delay_fixed = true;
  s.input_delay = 7;
  // A round trip of 100 ms would give a delay of 5, so the 7 below can only be the fixed value.
  Answer({100});
  MeasureRoundTrip();
  EXPECT_EQ(s.input_delay, 7u);
  EXPECT_NE(log.Text().find("netplay: round trip 100 ms, input delay 7 frames\n"),
            std::string::npos)
      << log.Text();
}

TEST_F(RoundTripWithPartner, NoPongLeavesTheDelayAndLogsNothing) {
  const app::testing::LogCapture log;
  MeasureRoundTrip();
  // 4 is the value Session starts with, so no measured delay has replaced it.
  EXPECT_EQ(EnsureSession().input_delay, 4u);
  EXPECT_EQ(log.Text().find("round trip"), std::string::npos);
}

// The co-op window of the setup tests: it prints what it shows; `cancelled` runs the
// test's script for each wait pass.
std::atomic<int> g_passes{0};
// Prints to stderr because that is the stream a death test matches. The brackets mark where a text
// begins and ends, which matters for texts of several lines.
void ShowText(const std::string& text) {
  std::fprintf(stderr, "window: [%s]\n", text.c_str());
}
std::atomic<bool> g_failure_shown{false};
void ShowAndNote(const std::string& text) {
  ShowText(text);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (text.rfind("Online co-op can't start.", 0) == 0) g_failure_shown = true;
}

class SessionSetup : public ::testing::Test {
 protected:
  // In this style the child starts the test binary anew and runs the test from its beginning. The
  // code ahead of EXPECT_EXIT therefore runs in both processes, and the child has its own sockets,
  // ports and globals, with the pass counters back at 0.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SessionSetup, WithoutCallbacksAFailedStartEndsAtOnce) {
  SetCoopWindowCallbacks({});
  // The start has to leave the session active with an error text; were it inactive,
  // RunSessionSetup would return and the death test would fail. With no callbacks,
  // ShowSetupFailure skips the window and its loop.
  testing::StartConfigured("join:nowhere");
  EXPECT_EXIT(RunSessionSetup(), ::testing::ExitedWithCode(0),
              "netplay: \"nowhere\" isn't an address and port.*\n.*netplay: the session "
              "couldn't start");
}

TEST_F(SessionSetup, NoSessionReturnsAtOnce) {
  unsetenv("XBE_NETPLAY");
  RunSessionSetup();
  EXPECT_FALSE(EnsureSession().active);
}

// Closed once the failure window has been shown (after three more polls).
std::atomic<int> g_polls_after_failure{0};
bool ClosedAfterFailure() {
  // Until the failure is on screen the window counts as open; otherwise the setup would quit as
  // cancelled and never show the refusal.
  if (!g_failure_shown) return false;
  const int polls = ++g_polls_after_failure;
  std::fprintf(stderr, "poll %d\n", polls);
  return polls >= 3;
}

TEST_F(SessionSetup, ARefusedBuildShowsTheRefusalUntilTheWindowCloses) {
  platform::Ipv4Address host;
  const platform::SocketHandle host_socket = testing::BoundSocket(host);
  SetCoopWindowCallbacks({&ShowAndNote, &ClosedAfterFailure, nullptr});
  ASSERT_TRUE(testing::StartConfigured("join:127.0.0.1:" + std::to_string(host.port)));
  // Plays the host: it waits for the join request and answers the sender with a refusal. It needs
  // its own thread because RunSessionSetup blocks the one that runs the test.
  std::thread refuse([&] {
    platform::Ipv4Address from;
    if (!testing::ReceiveKind(host_socket, DatagramKind::kJoinRequest, &from).empty()) {
      const Datagram refused = BuildVersionRefused();
      platform::SendTo(host_socket, refused.data(), refused.size(), from);
    }
  });
  refuse.detach();
  // The three polls have to follow the failure text directly, which shows that the program stays
  // until the window reports itself closed and quits right after that.
  EXPECT_EXIT(RunSessionSetup(), ::testing::ExitedWithCode(0),
              "netplay: waiting for player 1\n.*window: \\[Online co-op: joining player 1's "
              "game...\\]\n.*error: netplay: .*window: \\[Online co-op can't start.\n\n.*"
              "\n\nClose this window to quit.\\]\npoll 1\npoll 2\npoll 3\n.*netplay: the "
              "session couldn't start\n.*window: \\[\\]");
}

// Player 2 waiting on a host that never answers: each pass moves the fake clock 3 s and
// counts the join requests that arrived; the tenth pass cancels.
platform::SocketHandle g_silent_host = platform::kInvalidSocket;
// Points to the running test's clock, so that the plain callback function can move it.
FakeClock* g_clock = nullptr;
std::atomic<int> g_joins{0};
bool CountAndCancel() {
  // The time limit makes a missing request show up as a join count that lags behind the pass
  // count, not as a test that hangs.
  platform::SetReceiveTimeout(g_silent_host, 1000);
  std::vector<uint8_t> bytes(1500);
  platform::Ipv4Address from;
  // The request of this pass went out before its wait.
  if (platform::ReceiveFrom(g_silent_host, bytes.data(), bytes.size(), from) > 0 &&
      ReadKind(bytes) == static_cast<uint8_t>(DatagramKind::kJoinRequest)) {
    ++g_joins;
  }
  const int pass = ++g_passes;
  std::fprintf(stderr, "pass %d joins %d\n", pass, g_joins.load());
  // The clock moves after this pass's no-answer check, so pass n checks at (n - 1) * 3 s: pass 4
  // at 9 s is too early, and pass 5 at 12 s is past the limit.
  g_clock->Advance(3'000'000'000);
  return pass >= 10;
}

TEST_F(SessionSetup, Player2KnocksEveryPassAndShowsTheNoAnswerTextOnce) {
  FakeClock clock;
  g_clock = &clock;
  platform::Ipv4Address host;
  g_silent_host = testing::BoundSocket(host);
  SetCoopWindowCallbacks({&ShowText, &CountAndCancel, nullptr});
  ASSERT_TRUE(testing::StartConfigured("join:127.0.0.1:" + std::to_string(host.port)));
  // Passes 1 to 3 are at 0, 3 and 6 s, the fourth at 9 s; the fifth, past 10 s, shows it.
  EXPECT_EXIT(RunSessionSetup(), ::testing::ExitedWithCode(0),
              "window: \\[Online co-op: joining player 1's game...\\]\npass 1 joins 1\npass 2 "
              "joins 2\npass 3 joins 3\npass 4 joins 4\nwindow: \\[Online co-op: joining "
              "player 1's game... \\(no answer yet\\)\n\nCheck that player 1's game is waiting "
              "for you, that the address and port are the ones it shows, and that player 1 "
              "allowed the game through Windows Firewall \\(or forwarded the port on their "
              "router\\).\\]\npass 5 joins 5\npass 6 joins 6\npass 7 joins 7\npass 8 joins "
              "8\npass 9 joins 9\npass 10 joins 10\n.*netplay: cancelled while waiting\n"
              ".*window: \\[\\]");
}

// A router that maps every port and says on the test's output when a mapping is removed.
class PrintingRouter final : public UpnpCalls {
 public:
  bool Discover() override { return true; }
  int ChooseGateway(std::string& lan) override {
    lan = "127.0.0.1";
    return 1;
  }
  void FreeGateway() override {}
  int AddPortMapping(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&) override {
    return 0;
  }
  std::string ExternalAddress() override { return "127.0.0.9"; }
  int DeletePortMapping(const std::string& port, const std::string& protocol) override {
    // This line is the test's evidence that the mapping was given back when the program ended.
    std::fprintf(stderr, "router: delete %s %s\n", port.c_str(), protocol.c_str());
    return 0;
  }
  std::string ErrorText(int) override { return "error"; }
};

// Player 1 waiting: a joiner of another build is turned away on the second pass, the
// fourth pass cancels.
platform::SocketHandle g_joiner = platform::kInvalidSocket;
platform::Ipv4Address g_host;
bool RefuseOnceThenCancel() {
  const int pass = ++g_passes;
  std::fprintf(stderr, "pass %d\n", pass);
  if (pass == 2) {
    // Flipping the lowest bit gives an id that differs from the running build's, whatever that is.
    const Datagram join = BuildJoinRequest(RunningBuildId() ^ 1);
    // The answer shows on the next pass: the setup waits up to 200 ms, sees the refusal flag and
    // shows the note before it polls this callback again, so the note is printed ahead of "pass
    // 3".
    platform::SendTo(g_joiner, join.data(), join.size(), g_host);
  }
  return pass >= 5;
}

TEST_F(SessionSetup, Player1ShowsTheOtherVersionNoteOnceAndACancelGivesBackTheMapping) {
  platform::Ipv4Address joiner;
  g_joiner = testing::BoundSocket(joiner);
  // Set before the setup runs, as the callback sends its join request to this address on the
  // second pass.
  g_host = {testing::kLoopback, testing::FreePort()};
  SetCoopWindowCallbacks({&ShowText, &RefuseOnceThenCancel, nullptr});
  ASSERT_TRUE(testing::StartConfigured("host:" + std::to_string(g_host.port)));
  // The mapping the start would have made with a router there.
  static PrintingRouter* const router = new PrintingRouter;
  // The router is never deleted, because it is still called while the process ends.
  SetUpnpForTest(router);
  MapPort(g_host.port);
  // Without a mapping there would be nothing to delete, and the last line expected below could not
  // appear.
  ASSERT_TRUE(PortMappingMade());
  // Passes 3, 4 and 5 must follow each other with no text between them, which proves that the note
  // is shown once. The port is matched as any number because the child picks its own free port.
  EXPECT_EXIT(RunSessionSetup(), ::testing::ExitedWithCode(0),
              "netplay: waiting for player 2 to join\n.*window: \\[Online co-op: waiting for "
              "player 2 to join.*allow it.\\]\npass 1\npass 2\n.*window: \\[Online co-op: "
              "waiting.*Someone with a different version of Veskara tried to join.*allow "
              "it.\\]\npass 3\npass 4\npass 5\n.*netplay: cancelled while waiting\n.*window: "
              "\\[\\]\nrouter: delete [0-9]+ UDP\n");
}

}  // namespace
}  // namespace qv::netplay::session_setup_test
