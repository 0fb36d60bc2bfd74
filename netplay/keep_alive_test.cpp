/*
 * Checks the heartbeat against the real thread and real time. One test plays the host on a
 * loopback socket and follows the datagrams from silence through Alive to Left; the other moves
 * the round counter to just before the hourly renewal and counts the requests a fake router gets.
 * Both watch KeepAliveRound to know how far the thread has come.
 */
#include "netplay/keep_alive.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "netplay/datagram.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"
#include "platform/testing/eventually.h"

namespace qv::netplay::keep_alive_test {
namespace {

using testing::ReceiveKind;

// A router that records its mapping requests, from any thread.
class CountingUpnp final : public UpnpCalls {
 public:
  bool Discover() override { return true; }
  int ChooseGateway(std::string& lan) override {
    lan = "192.168.1.20";
    return 1;
  }
  void FreeGateway() override {}
  int AddPortMapping(const std::string& port, const std::string& lan,
                     const std::string& description, const std::string& protocol,
                     const std::string& lease) override {
    // The keep-alive thread writes `last` while the test thread may read it, so both take the
    // mutex; `adds` is atomic and can be polled without it.
    std::lock_guard<std::mutex> hold(mutex);
    last = port + " " + lan + " " + description + " " + protocol + " " + lease;
    ++adds;
    return 0;
  }
  std::string ExternalAddress() override { return "198.51.100.4"; }
  int DeletePortMapping(const std::string&, const std::string&) override { return 0; }
  std::string ErrorText(int) override { return {}; }

  std::mutex mutex;
  std::string last;
  std::atomic<int> adds{0};
};

// Player 2 joining the test's socket: its keep-alives have a place to go from the start.
TEST(KeepAlive, SilentBeforeTheJoinThenAliveEveryHalfSecondThenLeft) {
  platform::Ipv4Address host;
  const platform::SocketHandle host_socket = testing::BoundSocket(host);
  ASSERT_TRUE(testing::StartConfigured("join:127.0.0.1:" + std::to_string(host.port)));
  const uint32_t first = KeepAliveRound();
  // The counter moves before a round sends, so four steps mean at least three rounds have run to
  // their end without a datagram.
  ASSERT_TRUE(qv::testing::Eventually([first] { return KeepAliveRound() >= first + 4; }));
  platform::SetReceiveTimeout(host_socket, 1);
  uint8_t buffer[1500];
  platform::Ipv4Address from;
  EXPECT_LT(platform::ReceiveFrom(host_socket, buffer, sizeof(buffer), from), 0);

  const Datagram accepted = BuildJoinAccepted();
  Session& s = EnsureSession();
  platform::Ipv4Address player2{testing::kLoopback, 0};
  {
    platform::Ipv4Address bound;
    // The session bound its own socket, so the port to answer to has to be read back from it.
    platform::LocalAddress(s.socket, bound);
    player2.port = bound.port;
  }
  platform::SendTo(host_socket, accepted.data(), accepted.size(), player2);
  using Clock = std::chrono::steady_clock;
  // The first Alive only starts the clock: the acceptance lands at an arbitrary point within a
  // round.
  ASSERT_EQ(ReceiveKind(host_socket, DatagramKind::kAlive), BuildAlive());
  Clock::time_point before = Clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReceiveKind(host_socket, DatagramKind::kAlive), BuildAlive());
    // Rounds run on a 500 ms deadline; a late round may make the next gap shorter.
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(250));
    before = Clock::now();
  }

  const Datagram left = BuildLeft();
  platform::SendTo(host_socket, left.data(), left.size(), player2);
  ASSERT_TRUE(qv::testing::Eventually([&s] { return s.partner_gone.load(); }));
  // After the Alive that may already be on its way, only Left.
  Datagram got = testing::Receive(host_socket);
  if (got == BuildAlive()) got = testing::Receive(host_socket);
  EXPECT_EQ(got, BuildLeft());
  // A second Left shows that it is repeated round after round, not sent once.
  EXPECT_EQ(testing::Receive(host_socket), BuildLeft());
}

TEST(KeepAlive, AsksTheRouterForTheMappingAgainEveryHour) {
  // Never deleted, because the keep-alive thread does not end with the test and may still call it.
  static CountingUpnp* const upnp = new CountingUpnp;
  SetUpnpForTest(upnp);
  const uint16_t port = testing::FreePort();
  setenv("XBE_NETPLAY_NO_STUN", "1", 1);
  setenv("XBE_NETPLAY", ("host:" + std::to_string(port)).c_str(), 1);
  testing::RegisterLockstepCapableImage();
  ASSERT_TRUE(StartIfConfigured());
  ASSERT_TRUE(PortMappingMade());
  ASSERT_EQ(upnp->adds.load(), 1);
  // Round 7199 does nothing, 7200 renews and 7201 does nothing. A counter of 7202 means 7201 was
  // taken, so the same thread has already come back from the renewal.
  SetKeepAliveRoundForTest(7199);
  ASSERT_TRUE(qv::testing::Eventually([] { return KeepAliveRound() >= 7202; }));
  EXPECT_EQ(upnp->adds.load(), 2);
  std::lock_guard<std::mutex> hold(upnp->mutex);
  // The lease of 14400 seconds is four hours, so three renewals in a row can fail before it runs
  // out.
  EXPECT_EQ(upnp->last, std::to_string(port) + " 192.168.1.20 Veskara online co-op UDP 14400");
}

}  // namespace
}  // namespace qv::netplay::keep_alive_test
