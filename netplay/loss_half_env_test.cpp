// Run with XBE_NETPLAY_LOSS=50.
#include <gtest/gtest.h>

#include "netplay/datagram.h"
#include "netplay/lockstep_hash.h"
#include "netplay/receive_thread.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"

namespace qv::netplay::loss_half_env_test {
namespace {

// Batches that the partner's receive buffer holds whole, each closed by a marker sent
// past the simulation.
class LossPercent : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Ipv4Address own;
    s_.socket = testing::BoundSocket(own);
    partner_socket_ = testing::BoundSocket(s_.partner_address);
  }
  int ArrivedBeforeMarker() {
    const Datagram marker = BuildPing(0x5151);
    platform::SendTo(s_.socket, marker.data(), marker.size(), s_.partner_address);
    int arrived = 0;
    for (Datagram got = testing::Receive(partner_socket_); got != marker;
         got = testing::Receive(partner_socket_)) {
      if (got.empty()) return -1;
      ++arrived;
    }
    return arrived;
  }
  Session s_;
  platform::SocketHandle partner_socket_;
};

TEST_F(LossPercent, DropsAboutHalfButNoRefusal) {
  ASSERT_EQ(netplay::LossPercent(), 50);
  int arrived = 0;
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 100; ++i) Send(s_, BuildAlive());
    arrived += ArrivedBeforeMarker();
  }
  EXPECT_GT(arrived, 350);
  EXPECT_LT(arrived, 650);

  // Player 1 refusing another build answers every request.
  s_.is_player1 = true;
  for (int i = 0; i < 100; ++i)
    HandleDatagram(s_, BuildJoinRequest(RunningBuildId() ^ 1), s_.partner_address);
  EXPECT_EQ(ArrivedBeforeMarker(), 100);
}

}  // namespace
}  // namespace qv::netplay::loss_half_env_test
