/*
 * Drives the whole start against loopback sockets and fakes, then checks what it left in the
 * session record, the log and the co-op window. A test registers a capable image if the start is
 * to get past that check, sets XBE_NETPLAY or the settings, calls StartSession once and reads the
 * record back through EnsureSession. The fixture switches the router and STUN off, and tests about
 * addresses switch them on again before the start. Parameterised suites cover refused
 * configurations and delay values, and the one test without a fixture calls
 * ConfigurationFromSettings alone.
 */
#include "netplay/session_start.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "netplay/datagram.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/fake_stun.h"
#include "netplay/testing/fake_upnp.h"
#include "netplay/testing/loopback.h"
#include "runtime/kernel/lockstep.h"

namespace qv::netplay::session_start_test {
namespace {

using testing::FakeStun;

// Builds the expected bound_port on its own, since the helper of the same name in the code under
// test is private to its file. The high byte comes first, so 47100 (0xB7FC) lies in memory as B7
// FC.
uint16_t NetworkOrder(uint16_t port) {
  uint16_t stored;
  const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
  std::memcpy(&stored, bytes, 2);
  return stored;
}

// Whether a socket of the test could take the port now.
bool PortFree(uint16_t port) {
  const platform::SocketHandle probe = platform::CreateUdpSocket();
  const bool bound = platform::BindUdp(probe, port);
  // Closed again at once, or the probe itself would hold the port when a later bind wants it.
  platform::CloseSocket(probe);
  return bound;
}

// Every start talks to this PC only: no router, no STUN unless a test names its own
// server, and names resolve only as the test says.
class SessionStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // StartSession looks only at whether these two are set, so a test that needs the router or
    // STUN unsets them instead of writing 0.
    setenv("XBE_NETPLAY_NO_UPNP", "1", 1);
    setenv("XBE_NETPLAY_NO_STUN", "1", 1);
    // Cleared so that values from the shell that runs the tests can't change the server asked, the
    // configuration or the delay.
    unsetenv("XBE_STUN");
    unsetenv("XBE_NETPLAY");
    unsetenv("XBE_NETPLAY_DELAY");
    platform::SetResolverForTest([](const std::string& host, const std::string& port) {
      std::vector<platform::Ipv4Address> found;
      uint32_t ip = 0;
      // Only dotted addresses resolve and no DNS query is made, so nowhere.invalid gives an empty
      // list and reaches the text about an address that can't be found.
      if (platform::ParseIpv4(host, ip))
        found.push_back({ip, static_cast<uint16_t>(std::stoi(port))});
      return found;
    });
    SetUpnpForTest(&upnp_);
  }
  // The variable wins over the settings, so a test that calls this needn't set them.
  static void Configure(const std::string& configuration) {
    setenv("XBE_NETPLAY", configuration.c_str(), 1);
  }
  // Outlives the exit handlers, which may still remove a mapping.
  static inline testing::FakeUpnp& upnp_ = *new testing::FakeUpnp;
};

// This test registers no capable image, so the start stops at the capability check, before
// lockstep mode and the socket. The free port at the end shows that nothing was bound.
TEST_F(SessionStart, ThisBuildRefusesAndHoldsNoPort) {
  const uint16_t port = testing::FreePort();
  Configure("host:" + std::to_string(port));
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.error_text, "This build of the game can't play online co-op.");
  EXPECT_EQ(s.socket, platform::kInvalidSocket);
  EXPECT_FALSE(kernel::LockstepMode());
  EXPECT_TRUE(PortFree(port));
}

TEST_F(SessionStart, HostBindsLogsThenShowsTheGettingReadyText) {
  testing::RegisterLockstepCapableImage();
  const app::testing::LogCapture log;
  // The callback lambda captures nothing, so the locals it touches must be static; seen_log is its
  // way to the log above.
  static const app::testing::LogCapture* seen_log = &log;
  static std::vector<std::string> shown;
  static bool logged_before_shown = false;
  SetCoopWindowCallbacks({[](const std::string& text) {
                            shown.push_back(text);
                            logged_before_shown = seen_log->Has(
                                "netplay: hosting as player 1, 4 frames of input delay");
                          },
                          nullptr, nullptr});
  const uint16_t port = testing::FreePort();
  Configure("host:" + std::to_string(port));
  StartSession();
  // Cleared before the checks, so that no later call reaches a lambda whose seen_log points at a
  // log that is gone.
  SetCoopWindowCallbacks({});
  const Session& s = EnsureSession();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.error_text, "");
  EXPECT_TRUE(s.is_player1);
  EXPECT_EQ(s.bound_port, NetworkOrder(port));
  EXPECT_FALSE(PortFree(port));
  EXPECT_TRUE(kernel::LockstepMode());
  // 4 is the delay the record holds when XBE_NETPLAY_DELAY is unset, and delay_fixed stays false
  // for the same reason.
  EXPECT_EQ(s.input_delay, 4u);
  EXPECT_FALSE(s.delay_fixed);
  EXPECT_EQ(shown, std::vector<std::string>{
                       "Online co-op: getting ready (asking your router to open the game's "
                       "port)..."});
  EXPECT_TRUE(logged_before_shown);
  EXPECT_TRUE(upnp_.calls.empty());  // XBE_NETPLAY_NO_UPNP
  EXPECT_EQ(s.stun_address, "");     // XBE_NETPLAY_NO_STUN
  // A PC with no network route gets an empty address, which passes too; only the text of a zero
  // address must not appear.
  EXPECT_NE(s.lan_address, "0.0.0.0");
}

TEST_F(SessionStart, JoinBindsAnyPortAndNamesItsPartner) {
  testing::RegisterLockstepCapableImage();
  const app::testing::LogCapture log;
  Configure("join:127.0.0.1:47100");
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_EQ(s.error_text, "");
  EXPECT_FALSE(s.is_player1);
  EXPECT_EQ(s.partner_address, (platform::Ipv4Address{testing::kLoopback, 47100}));
  // The record keeps the port asked for, 0, so the port the system picked has to be read from the
  // socket itself.
  EXPECT_EQ(s.bound_port, 0);
  platform::Ipv4Address local;
  ASSERT_TRUE(platform::LocalAddress(s.socket, local));
  EXPECT_NE(local.port, 0);
  EXPECT_TRUE(log.Has("netplay: joining as player 2, 4 frames of input delay"));
  EXPECT_TRUE(upnp_.calls.empty());  // player 2 maps nothing
  EXPECT_EQ(s.lan_address, "");
}

TEST_F(SessionStart, APortHeldElsewhereCannotBeUsed) {
  testing::RegisterLockstepCapableImage();
  // The holder keeps the port throughout the start, so the bind inside StartSession fails. It is
  // closed only after the text is checked.
  const platform::SocketHandle holder = platform::CreateUdpSocket();
  const uint16_t port = testing::FreePort();
  ASSERT_TRUE(platform::BindUdp(holder, port));
  Configure("host:" + std::to_string(port));
  StartSession();
  EXPECT_EQ(EnsureSession().error_text,
            "Can't use UDP port " + std::to_string(port) +
                ": another program (or another copy of the game) has it. Close it, or pick "
                "another port on the Network tab (both players need the same one).");
  platform::CloseSocket(holder);
}

struct BadConfiguration {
  const char* name;
  const char* configuration;
  const char* error;
  // googletest finds this by argument-dependent lookup and prints the configuration in a failure,
  // not the bytes of three pointers.
  friend void PrintTo(const BadConfiguration& c, std::ostream* out) { *out << c.configuration; }
};

class SessionStartFails : public SessionStart,
                          public ::testing::WithParamInterface<BadConfiguration> {};

TEST_P(SessionStartFails, WithItsText) {
  testing::RegisterLockstepCapableImage();
  Configure(GetParam().configuration);
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.error_text, GetParam().error);
  // bound_port is written only after a successful bind, so 0 shows that the start stopped earlier,
  // ahead of the router step as well.
  EXPECT_EQ(s.bound_port, 0);
  EXPECT_TRUE(upnp_.calls.empty());
}

// A value that doesn't begin with host: or join:, or has a bad host port, gets the form text with
// the whole value. A bad join gets its own text, quoting only what follows join:. An empty
// XBE_NETPLAY still counts as set, so it fails instead of falling back to the settings. 4294967297
// is 2^32 + 1 and would become port 1 in 32 bits if ParsePort didn't stop early. In example:0 the
// port is refused before the name is looked up.
INSTANTIATE_TEST_SUITE_P(
    Configuration, SessionStartFails,
    ::testing::Values(
        BadConfiguration{"Hostx", "hostx:1",
                         "XBE_NETPLAY is host:<port> or join:<address>:<port>, not hostx:1"},
        BadConfiguration{"Short", "host",
                         "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host"},
        BadConfiguration{"Empty", "", "XBE_NETPLAY is host:<port> or join:<address>:<port>, not "},
        // A host port nobody named is refused, not left to the system or wrapped.
        BadConfiguration{"HostZero", "host:0",
                         "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host:0"},
        BadConfiguration{"HostNoPort",
                         "host:", "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host:"},
        BadConfiguration{"HostLetters", "host:abc",
                         "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host:abc"},
        BadConfiguration{"HostTooHigh", "host:70000",
                         "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host:70000"},
        BadConfiguration{
            "HostWraps", "host:4294967297",
            "XBE_NETPLAY is host:<port> or join:<address>:<port>, not host:4294967297"},
        BadConfiguration{"JoinPortZero", "join:example:0",
                         "\"example:0\" isn't an address and port. Type player 1's address, like "
                         "203.0.113.7 or 203.0.113.7:47100."},
        BadConfiguration{"JoinNoPort", "join:203.0.113.7",
                         "\"203.0.113.7\" isn't an address and port. Type player 1's address, "
                         "like 203.0.113.7 or 203.0.113.7:47100."},
        BadConfiguration{"JoinTooHigh", "join:203.0.113.7:70000",
                         "\"203.0.113.7:70000\" isn't an address and port. Type player 1's "
                         "address, like 203.0.113.7 or 203.0.113.7:47100."},
        BadConfiguration{"JoinLetters", "join:203.0.113.7:4a",
                         "\"203.0.113.7:4a\" isn't an address and port. Type player 1's "
                         "address, like 203.0.113.7 or 203.0.113.7:47100."},
        BadConfiguration{"JoinUnknown", "join:nowhere.invalid:47100",
                         "Can't find \"nowhere.invalid\" on the internet. Check player 1's "
                         "address on the Network tab."}),
    [](const ::testing::TestParamInfo<BadConfiguration>& param) {
      // Test names may hold only letters, digits and underscores and must be unique within the
      // suite, so the configuration text can't serve as one.
      return std::string(param.param.name);
    });

struct DelayCase {
  const char* name;
  const char* value;
  uint32_t delay;
  friend void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.value; }
};

class SessionStartDelay : public SessionStart, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SessionStartDelay, IsClampedToOneToFifteen) {
  testing::RegisterLockstepCapableImage();
  const app::testing::LogCapture log;
  // Has to be set before StartSession, which reads it once, ahead of the log line that names the
  // delay.
  setenv("XBE_NETPLAY_DELAY", GetParam().value, 1);
  Configure("host:" + std::to_string(testing::FreePort()));
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_EQ(s.input_delay, GetParam().delay);
  // True even when the number was clamped or couldn't be read: the variable being set is what
  // fixes the delay.
  EXPECT_TRUE(s.delay_fixed);
  EXPECT_TRUE(log.Has("netplay: hosting as player 1, " + std::to_string(GetParam().delay) +
                      " frames of input delay"));
}

// 0 rises to 1 and 99 falls to 15, the two ends of the clamp. abc parses as 0 and so also ends at
// 1, while 7 passes unchanged.
INSTANTIATE_TEST_SUITE_P(Values, SessionStartDelay,
                         ::testing::Values(DelayCase{"Zero", "0", 1}, DelayCase{"Ninety", "99", 15},
                                           DelayCase{"NoNumber", "abc", 1},
                                           DelayCase{"Seven", "7", 7}),
                         [](const ::testing::TestParamInfo<DelayCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(SessionConfiguration, TheSettingsGiveTheString) {
  struct Case {
    const char* coop;
    const char* address;
    std::optional<std::string> configuration;
  } cases[] = {
      {"host", "", "host:47100"},
      {"Host", "", std::nullopt},
      {"off", "203.0.113.7", std::nullopt},
      {"join", " 203.0.113.7\r\n", "join:203.0.113.7:47100"},
      {"join", "\t203.0.113.7:5000 \t", "join:203.0.113.7:5000"},
      {"join", "a:b:c", "join:a:b:c:47100"},
      {"join", "203.0.113.7:", "join:203.0.113.7:"},  // fails at the start
      {"join", " \t\r\n", ""},
      {"join", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConfigurationFromSettings(c.coop, c.address, 47100), c.configuration) << c.address;
  }
}

TEST_F(SessionStart, SettingsThatAskForNoSessionStartNone) {
  testing::RegisterLockstepCapableImage();
  // The capital H doesn't match "host", so StartSession returns before it sets active, even though
  // the image could play.
  settings::Get().network_online_coop = "Host";
  StartSession();
  EXPECT_FALSE(EnsureSession().active);
  EXPECT_EQ(EnsureSession().socket, platform::kInvalidSocket);
}

TEST_F(SessionStart, JoiningWithoutAnAddressAsksForOne) {
  testing::RegisterLockstepCapableImage();
  settings::Get().network_online_coop = "join";
  // Blanks alone count as no address. ConfigurationFromSettings gives an empty string, which
  // StartSession turns into the text below before it checks the image or makes a socket.
  settings::Get().network_online_address = " \t";
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.error_text,
            "To join, type player 1's address on the Network tab (\"Friend's address\").");
  EXPECT_EQ(s.socket, platform::kInvalidSocket);
}

TEST_F(SessionStart, HostFromTheSettings) {
  testing::RegisterLockstepCapableImage();
  const uint16_t port = testing::FreePort();
  settings::Get().network_online_coop = "host";
  // The port is written into the text host:<port> and parsed back, so this covers the whole path
  // from the settings to the bind.
  settings::Get().network_online_port = port;
  StartSession();
  EXPECT_EQ(EnsureSession().error_text, "");
  EXPECT_EQ(EnsureSession().bound_port, NetworkOrder(port));
}

FakeStun& AnsweringStun() {
  static FakeStun* const server = new FakeStun(
      [](const testing::StunBytes& request, const platform::Ipv4Address&) {
        return testing::StunAnswer(
            request, testing::StunAttribute(0x0020, testing::StunAddressValue(0xCB007107, true)));
      },
      1);
  // A named server replaces the built-in list, so no public server is asked. Servers splits this
  // value at its last colon into host and port.
  setenv("XBE_STUN", ("127.0.0.1:" + std::to_string(server->address().port)).c_str(), 1);
  unsetenv("XBE_NETPLAY_NO_STUN");
  return *server;
}

TEST_F(SessionStart, HostLearnsItsAddressFromStunAndLeavesWithThreeLeft) {
  testing::RegisterLockstepCapableImage();
  const app::testing::LogCapture log;
  AnsweringStun();
  const uint16_t port = testing::FreePort();
  Configure("host:" + std::to_string(port));
  StartSession();
  Session& s = EnsureSession();
  EXPECT_EQ(s.error_text, "");
  EXPECT_EQ(s.stun_address, "203.0.113.7");
  EXPECT_TRUE(log.Has("netplay: this PC's internet address is 203.0.113.7"));
  EXPECT_TRUE(upnp_.calls.empty());

  // A partner joined (the receive thread's part, done here by hand).
  platform::Ipv4Address partner;
  // Bound before Shutdown runs, so that the leave datagrams have a socket to wait in until Receive
  // reads them.
  const platform::SocketHandle partner_socket = testing::BoundSocket(partner);
  s.partner_address = partner;
  s.connected = true;
  Shutdown();
  // The same leave arrives three times, and a sender port equal to the host's shows that each one
  // went out through the session's socket.
  for (int i = 0; i < 3; ++i) {
    platform::Ipv4Address from;
    EXPECT_EQ(testing::Receive(partner_socket, &from), BuildLeft());
    EXPECT_EQ(from.port, port);
  }
  platform::CloseSocket(partner_socket);
}

TEST_F(SessionStart, ASharedRouterAddressLeavesItToStun) {
  testing::RegisterLockstepCapableImage();
  unsetenv("XBE_NETPLAY_NO_UPNP");
  upnp_.external_address = "100.64.1.2";
  AnsweringStun();
  const uint16_t port = testing::FreePort();
  Configure("host:" + std::to_string(port));
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_TRUE(s.double_nat);
  EXPECT_EQ(s.router_address, "");
  EXPECT_EQ(s.stun_address, "203.0.113.7");
}

TEST_F(SessionStart, ARouterAddressMakesStunNeedless) {
  testing::RegisterLockstepCapableImage();
  unsetenv("XBE_NETPLAY_NO_UPNP");
  // A STUN server that would answer is in place, so the empty stun_address below shows that it
  // wasn't asked, not that it failed.
  AnsweringStun();
  const uint16_t port = testing::FreePort();
  Configure("host:" + std::to_string(port));
  StartSession();
  const Session& s = EnsureSession();
  EXPECT_EQ(s.router_address, "198.51.100.4:" + std::to_string(port));
  EXPECT_EQ(s.stun_address, "");
  ASSERT_FALSE(upnp_.calls.empty());
  EXPECT_EQ(upnp_.calls[0], "discover");
}

}  // namespace
}  // namespace qv::netplay::session_start_test
