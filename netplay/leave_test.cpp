#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netplay/datagram.h"
#include "netplay/netplay.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"
#include "netplay/testing/fake_upnp.h"
#include "netplay/testing/loopback.h"

// A namespace of its own: the fixture carries the name of the function it checks.
namespace qv::netplay::leave_test {
namespace {

// The session's socket and a partner on 127.0.0.1; a marker sent after the leave shows
// that nothing else came before it.
class SendLeave : public ::testing::Test {
 protected:
  void SetUp() override {
    Session& s = EnsureSession();
    platform::Ipv4Address own;
    s.socket = testing::BoundSocket(own);
    partner_socket_ = testing::BoundSocket(s.partner_address);
  }
  void ExpectOnlyMarkerNext() {
    const Datagram marker = BuildPing(42);
    Send(marker);
    EXPECT_EQ(testing::Receive(partner_socket_), marker);
  }
  platform::SocketHandle partner_socket_;
};

TEST_F(SendLeave, ConnectedSendsThreeLeftOnce) {
  EnsureSession().connected = true;
  netplay::Shutdown();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::Receive(partner_socket_), BuildLeft());
  netplay::Shutdown();  // a fatal exit after the orderly one
  netplay::SendLeave();
  ExpectOnlyMarkerNext();
}

TEST_F(SendLeave, UnconnectedSendsNothingButGivesBackTheMapping) {
  static testing::FakeUpnp* const upnp = new testing::FakeUpnp;
  SetUpnpForTest(upnp);
  MapPort(47100);
  ASSERT_TRUE(PortMappingMade());
  upnp->calls.clear();
  netplay::SendLeave();
  EXPECT_EQ(upnp->calls, std::vector<std::string>{"delete 47100 UDP"});
  ExpectOnlyMarkerNext();
}

}  // namespace
}  // namespace qv::netplay::leave_test
