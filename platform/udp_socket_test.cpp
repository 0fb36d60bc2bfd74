/*
 * Checks the host socket calls on real loopback sockets, with no outside network or name server
 * needed. One group of tests works with host-order addresses and plain success flags, the other
 * with 16-byte wire records and Winsock error numbers. Sockets that must be reachable bind to port
 * 0 and read the chosen port back, because the peer needs that number before it can send or
 * connect.
 */
#include "platform/udp_socket.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qv::platform::udp_socket_test {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Returns an open socket which the caller closes; `bound` receives the port the host picked. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
SocketHandle OnLoopback(Ipv4Address& bound) {
  const SocketHandle socket = CreateUdpSocket();
  EXPECT_TRUE(BindUdpAddress(socket, {kLoopback, 0}));
  EXPECT_TRUE(LocalAddress(socket, bound));
  return socket;
}

TEST(UdpSocket, DatagramsTravelWholeAndLongOnesAreCut) {
  Ipv4Address a_address;
  Ipv4Address b_address;
  const SocketHandle a = OnLoopback(a_address);
  const SocketHandle b = OnLoopback(b_address);
  EXPECT_EQ(a_address.ip, kLoopback);
  EXPECT_NE(a_address.port, 0);

  const std::string text = "0123456789";
  ASSERT_TRUE(SendTo(a, text.data(), text.size(), b_address));
  // Two copies are queued: the first is read whole, the second through a buffer that is too small.
  ASSERT_TRUE(SendTo(a, text.data(), text.size(), b_address));
  ASSERT_TRUE(SetReceiveTimeout(b, 10000));
  char buffer[16] = {};
  Ipv4Address from;
  EXPECT_EQ(ReceiveFrom(b, buffer, sizeof(buffer), from), 10);
  EXPECT_EQ(std::string(buffer, 10), text);
  EXPECT_EQ(from, a_address);
  EXPECT_EQ(ReceiveFrom(b, buffer, 4, from), 4);  // the rest of the datagram is lost

  uint32_t timeout = 0;
  ASSERT_TRUE(ReceiveTimeout(b, timeout));
  EXPECT_EQ(timeout, 10000u);
  // A time-out with nothing queued ends the receive with an error.
  ASSERT_TRUE(SetReceiveTimeout(b, 1));
  // Gives -1 only if the cut datagram's other six bytes were dropped rather than left queued.
  EXPECT_EQ(ReceiveFrom(b, buffer, sizeof(buffer), from), -1);
  ASSERT_TRUE(SetReceiveTimeout(b, 0));
  ASSERT_TRUE(ReceiveTimeout(b, timeout));
  EXPECT_EQ(timeout, 0u);

  // A second socket cannot take a bound port.
  const SocketHandle c = CreateUdpSocket();
  // `b` must still be open here, since it is what holds the port.
  EXPECT_FALSE(BindUdpAddress(c, b_address));
  CloseSocket(c);
  CloseSocket(a);
  CloseSocket(b);
  EXPECT_FALSE(SendTo(kInvalidSocket, text.data(), text.size(), b_address));
  EXPECT_FALSE(BindUdp(kInvalidSocket, 0));
}

TEST(UdpSocket, AConnectedDatagramSocketNamesItsLocalAddress) {
  const SocketHandle socket = CreateUdpSocket();
  // Nothing has to listen on port 9: connecting only fixes the peer, and the route to it decides
  // the local address.
  ASSERT_TRUE(ConnectUdp(socket, {kLoopback, 9}));
  Ipv4Address local;
  ASSERT_TRUE(LocalAddress(socket, local));
  EXPECT_EQ(local.ip, kLoopback);
  CloseSocket(socket);
}

TEST(UdpSocket, DottedTextBothWays) {
  uint32_t ip = 0;
  ASSERT_TRUE(ParseIpv4("203.0.113.7", ip));
  // 203 is 0xCB, 0 is 0x00, 113 is 0x71 and 7 is 0x07, first part highest.
  EXPECT_EQ(ip, 0xCB007107u);
  EXPECT_EQ(FormatIpv4(ip), "203.0.113.7");
  EXPECT_EQ(FormatIpv4(0), "0.0.0.0");
  for (const char* text : {"203.0.113", "203.0.113.256", "fe80::1", "", "a.b.c.d", "1.2.3.4 "}) {
    EXPECT_FALSE(ParseIpv4(text, ip)) << text;
  }
}

TEST(UdpSocket, TheResolverHookAnswersEveryName) {
  // A numeric address needs no name server.
  const std::vector<Ipv4Address> numeric = ResolveIpv4("127.0.0.1", "47100");
  ASSERT_FALSE(numeric.empty());
  EXPECT_EQ(numeric.front(), (Ipv4Address{kLoopback, 47100}));

  std::vector<std::string> asked;
  // The hook holds `asked` by reference, so it must be removed before this test returns.
  SetResolverForTest([&asked](const std::string& host, const std::string& port) {
    asked.push_back(host + " " + port);
    return std::vector<Ipv4Address>{{1, 2}};
  });
  EXPECT_EQ(ResolveIpv4("somewhere.example", "3478"), (std::vector<Ipv4Address>{{1, 2}}));
  EXPECT_EQ(asked, std::vector<std::string>{"somewhere.example 3478"});
  SetResolverForTest(nullptr);
}

TEST(GuestSocketCalls, HostErrorsBecomeTheirWinsockNamesakes) {
  // Two host errors share 10035, so a connect still under way reads as would-block.
  const std::pair<int, int> cases[] = {
      {EAGAIN, 10035},       {EINPROGRESS, 10035},
      {EFAULT, 10014},       {EINVAL, 10022},
      {ENOTSOCK, 10038},     {ENOPROTOOPT, 10042},
      {EADDRINUSE, 10048},   {ECONNRESET, 10054},
      {ENOBUFS, 10055},      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065}, {0, 0},
  };
  for (const auto& [host, winsock] : cases) EXPECT_EQ(WsaError(host), winsock) << host;
}

// Family 2 is stored low byte first, port and address high byte first: port 47100 (0xB7FC) becomes
// B7 FC. The eight bytes not listed are zero.
WireAddress Wire(uint32_t ip, uint16_t port) {
  WireAddress wire{2,
                   0,
                   static_cast<uint8_t>(port >> 8),
                   static_cast<uint8_t>(port),
                   static_cast<uint8_t>(ip >> 24),
                   static_cast<uint8_t>(ip >> 16),
                   static_cast<uint8_t>(ip >> 8),
                   static_cast<uint8_t>(ip)};
  return wire;
}

TEST(GuestSocketCalls, APortInUseAndAnUnreachablePortInWinsockTerms) {
  int error = 0;
  const SocketHandle first = OpenSocket(true, error);
  ASSERT_NE(first, kInvalidSocket);
  ASSERT_EQ(SocketBind(first, Wire(kLoopback, 0)), 0);
  WireAddress bound{};
  ASSERT_EQ(SocketName(first, bound), 0);
  const uint16_t port = static_cast<uint16_t>(bound[2] << 8 | bound[3]);
  const SocketHandle second = OpenSocket(true, error);
  // The refused bind leaves `second` unbound but usable, so it serves as the sender below.
  EXPECT_EQ(SocketBind(second, bound), kWsaEaddrinuse);

  // A connected datagram socket hears of the closed port; Winsock calls that a reset.
  CloseSocket(first);
  ASSERT_EQ(SocketConnect(second, Wire(kLoopback, port)), 0);
  const char byte = 1;
  // The send itself succeeds; the refusal arrives afterwards as a pending error, which also ends
  // the wait for readability.
  ASSERT_EQ(SocketSend(second, &byte, 1, 0, error), 1);
  ASSERT_TRUE(WaitSocket(second, false, 10'000));
  char into = 0;
  // This receive takes the pending error off the socket, so the next one finds neither error nor
  // data.
  EXPECT_EQ(SocketReceive(second, &into, 1, 0, error), -1);
  EXPECT_EQ(error, kWsaEconnreset);
  // Nothing waits now: a non-blocking socket would block.
  EXPECT_EQ(SocketReceive(second, &into, 1, 0, error), -1);
  EXPECT_EQ(error, kWsaEwouldblock);
  CloseSocket(second);
}

}  // namespace
}  // namespace qv::platform::udp_socket_test
