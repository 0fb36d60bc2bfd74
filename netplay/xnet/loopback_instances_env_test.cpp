// Two copies of a title on one PC, each a loopback instance on the guest's port 3074: this
// test's process is instance 2, and it starts this program again as instance 3 (the
// disabled test below, which only runs so). They find each other by a broadcast, exchange
// datagrams and a stream and complete an overlapped receive, all through the entries.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "netplay/testing/guest_network_fixture.h"
#include "platform/spawn.h"
#include "platform/testing/eventually.h"

namespace qv::xnet::loopback_instances_env_test {
namespace {

using testing::Ip;

constexpr uint16_t kGamePort = 3074;
constexpr char kHello[] = "hello";
constexpr char kReady[] = "ready";
constexpr char kPing[] = "stream ping";
constexpr char kPong[] = "stream pong";
constexpr char kLate[] = "overlapped data";

class Instance : public testing::GuestNetworkFixture {
 protected:
  explicit Instance(int number) {
    app::SetCommandLine({"qv", "--instance", std::to_string(number)});
  }

  // select on one socket, at most 10 s; whether it became readable.
  bool Readable(u32 s) {
    const u32 set = PlantWords({1, s});
    return Call("hle_select", {1, set, 0, 0, PlantWords({10, 0})}) == 1;
  }
  std::string Text(u32 at, u32 length) {
    return std::string(reinterpret_cast<const char*>(mem + at), length);
  }

  // Open before the start-up, which logs the address.
  app::testing::LogCapture log{1};
};

class LoopbackInstances : public Instance {
 protected:
  LoopbackInstances() : Instance(2) {}
};

class LoopbackPeer : public Instance {
 protected:
  LoopbackPeer() : Instance(3) {}
};

// Instance 3, started by the test below.
TEST_F(LoopbackPeer, DISABLED_AnswersInstanceTwo) {
  ASSERT_EQ(Call("hle_WSAStartup", {0x0202, Allocate(400)}), 0u);
  const u32 udp = Socket(true);
  ASSERT_EQ(udp, 0x100u);
  ASSERT_EQ(Call("hle_bind", {udp, Address(0, kGamePort), 16}), 0u);
  EXPECT_TRUE(log.Has("xnet: bind 100 to 127.0.0.3:3074"));
  const u32 tcp = Socket(false);
  ASSERT_EQ(Call("hle_bind", {tcp, Address(0, kGamePort), 16}), 0u);
  ASSERT_EQ(Call("hle_listen", {tcp, 1}), 0u);

  const u32 buffer = Allocate(64);
  const u32 source = Allocate(16);
  ASSERT_TRUE(Readable(udp));
  ASSERT_EQ(Call("hle_recvfrom", {udp, buffer, 64, 0, source, Word(0)}), sizeof(kHello));
  EXPECT_EQ(Text(buffer, sizeof(kHello)), std::string(kHello, sizeof(kHello)));
  EXPECT_EQ(AddressIp(source), Ip(127, 0, 0, 2));
  EXPECT_EQ(AddressPort(source), kGamePort);
  ASSERT_EQ(Call("hle_sendto", {udp, PlantString(kReady), sizeof(kReady), 0, source, 16}),
            sizeof(kReady));

  ASSERT_TRUE(Readable(tcp));
  const u32 stream = Call("hle_accept", {tcp, 0, 0});
  ASSERT_NE(stream, kSocketError);
  ASSERT_TRUE(Readable(stream));
  ASSERT_EQ(Call("hle_recv", {stream, buffer, sizeof(kPing), 0}), sizeof(kPing));
  EXPECT_EQ(Text(buffer, sizeof(kPing)), std::string(kPing, sizeof(kPing)));
  ASSERT_EQ(Call("hle_send", {stream, PlantString(kPong), sizeof(kPong), 0}), sizeof(kPong));
  ASSERT_EQ(Call("hle_sendto", {udp, PlantString(kLate), sizeof(kLate), 0, source, 16}),
            sizeof(kLate));
  // Until instance 2 closes the stream.
  ASSERT_TRUE(Readable(stream));
  EXPECT_EQ(Call("hle_recv", {stream, buffer, 64, 0}), 0u);
}

TEST_F(LoopbackInstances, FindEachOtherAndExchangeDatagramsAndAStream) {
  ASSERT_EQ(Call("hle_XNetStartup", {0}), 0u);
  EXPECT_TRUE(log.Has("xnet: loopback instance address 127.0.0.2"));
  const u32 udp = Socket(true);
  ASSERT_EQ(Call("hle_bind", {udp, Address(0, kGamePort), 16}), 0u);
  EXPECT_TRUE(log.Has("xnet: bind 100 to 127.0.0.2:3074"));

  // A broadcast goes to every other instance's loopback address.
  std::vector<platform::WireAddress> others;
  for (u32 n : {1, 3, 4, 5, 6, 7, 8}) others.push_back(testing::Wire(Ip(127, 0, 0, n), kGamePort));
  const Destinations plan = DatagramDestinations(testing::Wire(kBroadcast, kGamePort));
  EXPECT_EQ(plan.to, others);
  EXPECT_FALSE(plan.last_counts);

  // A loopback instance translates no address, whatever the co-op host.
  platform::SetResolverForTest([](const std::string&, const std::string&) {
    return std::vector<platform::Ipv4Address>{{0xCB007105, 0}};
  });
  settings::Get().network_join_ip = "203.0.113.5";
  const u32 record = Allocate(36);
  Store<u32>(mem, record, Ip(192, 168, 0, 7));
  const u32 translated = Word(0);
  EXPECT_EQ(Call("hle_XNetXnAddrToInAddr", {record, 0, translated}), 0u);
  EXPECT_EQ(Load<u32>(mem, translated), Ip(192, 168, 0, 7));
  settings::Get().network_join_ip = "";
  platform::SetResolverForTest({});

  platform::HeldProcess peer;
  int error = 0;
  ASSERT_TRUE(peer.Start(std::filesystem::read_symlink("/proc/self/exe"),
                         {"--gtest_also_run_disabled_tests",
                          "--gtest_filter=LoopbackPeer.DISABLED_AnswersInstanceTwo"},
                         error))
      << error;
  ASSERT_TRUE(peer.Release(error)) << error;

  // Broadcast until instance 3 answers; every broadcast gives its full length.
  const u32 hello = PlantString(kHello);
  const u32 to = Address(kBroadcast, kGamePort);
  const u32 buffer = Allocate(64);
  const u32 source = Allocate(16);
  const u32 set = Allocate(260);
  bool answered = false;
  for (int attempt = 0; attempt < 200 && !answered; ++attempt) {
    ASSERT_EQ(Call("hle_sendto", {udp, hello, sizeof(kHello), 0, to, 16}), sizeof(kHello));
    Store<u32>(mem, set, 1);
    Store<u32>(mem, set + 4, udp);
    answered = Call("hle_select", {1, set, 0, 0, PlantWords({0, 50'000})}) == 1;
  }
  ASSERT_TRUE(answered);
  ASSERT_EQ(Call("hle_recvfrom", {udp, buffer, 64, 0, source, Word(0)}), sizeof(kReady));
  EXPECT_EQ(AddressIp(source), Ip(127, 0, 0, 3));

  // The next datagram from instance 3 completes an overlapped receive.
  const u32 late = Allocate(64);
  const u32 overlapped = Allocate(20);
  Store<u32>(mem, overlapped + 16, NewEvent());
  ASSERT_EQ(Call("hle_WSARecvFrom",
                 {udp, PlantWords({64, late}), 1, Word(0), Word(0), 0, 0, overlapped, 0}),
            kSocketError);
  ASSERT_EQ(LastError(), 997u);

  const u32 stream = Socket(false);
  ASSERT_EQ(Call("hle_connect", {stream, Address(Ip(127, 0, 0, 3), kGamePort), 16}), 0u);
  ASSERT_EQ(Call("hle_send", {stream, PlantString(kPing), sizeof(kPing), 0}), sizeof(kPing));
  ASSERT_TRUE(Readable(stream));
  ASSERT_EQ(Call("hle_recv", {stream, buffer, sizeof(kPong), 0}), sizeof(kPong));
  EXPECT_EQ(Text(buffer, sizeof(kPong)), std::string(kPong, sizeof(kPong)));

  ASSERT_TRUE(qv::testing::Eventually([&] { return EventSignalled(); }));
  EXPECT_EQ(Load<u32>(mem, overlapped), 0u);
  EXPECT_EQ(Load<u32>(mem, overlapped + 4), sizeof(kLate));
  EXPECT_EQ(Text(late, sizeof(kLate)), std::string(kLate, sizeof(kLate)));

  ASSERT_EQ(Call("hle_closesocket", {stream}), 0u);
  int code = -1;
  ASSERT_TRUE(qv::testing::Eventually([&] { return peer.Ended(code); }, std::chrono::seconds(30)));
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qv::xnet::loopback_instances_env_test
