/*
 * Runs QueryStun on a real loopback socket against servers living in this process and checks the
 * address text it returns. The fixture binds the socket, and its Query wrapper also asserts that
 * no receive time-out stays behind. A test picks its servers either by naming one in XBE_STUN or,
 * with the variable unset, through a resolver hook that hands out the fake servers' addresses. A
 * fake server's destructor joins its thread, which ends after the set number of requests, so a
 * count above what the query sends holds the test up until the server's 10 s receive runs out.
 */
#include "netplay/stun.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "netplay/testing/fake_stun.h"
#include "netplay/testing/loopback.h"

namespace qv::netplay::stun_test {
namespace {

using testing::FakeStun;
using testing::StunAddressValue;
using testing::StunAnswer;
using testing::StunAttribute;
using testing::StunBytes;

constexpr uint32_t kSeen = (203u << 24) | (113u << 8) | 7u;  // 203.0.113.7

// StunAttribute pads its result to a multiple of 4 bytes, so parts can be laid end to end and the
// next header starts where a walk over them expects it.
StunBytes Join(std::initializer_list<StunBytes> parts) {
  StunBytes out;
  for (const StunBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// XBE_STUN is not restored between tests, so every test sets or unsets it before its query.
class StunQuery : public ::testing::Test {
 protected:
  void SetUp() override { socket_ = testing::BoundSocket(local_); }
  void TearDown() override {
    // A hook may hold references to locals of the test body, which are gone by now, so it must not
    // outlive the test.
    platform::SetResolverForTest(nullptr);
    platform::CloseSocket(socket_);
  }
  // The query, and no receive time-out left on the socket after it.
  std::string Query() {
    const std::string address = QueryStun(socket_);
    // Starts at 1 so that a call which leaves the value unwritten fails the check for 0.
    uint32_t left = 1;
    EXPECT_TRUE(platform::ReceiveTimeout(socket_, left));
    EXPECT_EQ(left, 0u);
    return address;
  }
  // Points the query at this one server, by the port the system gave it. With a single server
  // named, a failed exchange shows as an empty address.
  static void Name(const FakeStun& server) {
    setenv("XBE_STUN", ("127.0.0.1:" + std::to_string(server.address().port)).c_str(), 1);
  }
  platform::SocketHandle socket_;
  platform::Ipv4Address local_;
};

TEST_F(StunQuery, TakesTheFirstIpv4MappedAddress) {
  const std::pair<StunBytes, std::string> cases[] = {
      {StunAttribute(0x0020, StunAddressValue(kSeen, true)), "203.0.113.7"},
      {StunAttribute(0x0001, StunAddressValue(kSeen, false)), "203.0.113.7"},
      {StunAttribute(0x0020, StunAddressValue(kSeen, true, 0x02)), ""},  // IPv6 only
      // Other attributes are walked over with their padding; a short one does not count.
      {Join({StunAttribute(0x8022, {'a', 'b', 'c', 'd', 'e'}),
             StunAttribute(0x0020, {0, 1, 0, 0, 1, 2, 3}),
             StunAttribute(0x0001, StunAddressValue(0xC6336409, false))}),
       "198.51.100.9"},
      // An attribute running past the end stops the walk.
      {Join({StunBytes{0x80, 0x22, 0x01, 0x00},
             StunAttribute(0x0020, StunAddressValue(kSeen, true))}),
       ""},
      {StunBytes{}, ""},
  };
  // The server's function reads this by reference, and it moves on only after a query has
  // returned, so each answer belongs to the case being asked. That relies on one request per
  // query.
  size_t index = 0;
  FakeStun server(
      [&](const StunBytes& request, const platform::Ipv4Address&) {
        // A Binding request without attributes is just the 20-byte header: type 1, length 0, the
        // cookie, then the 12-byte transaction id from byte 8 on.
        EXPECT_EQ(request.size(), 20u);
        EXPECT_EQ(StunBytes(request.begin(), request.begin() + 8),
                  (StunBytes{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}));
        return StunAnswer(request, cases[index].first);
      },
      static_cast<int>(std::size(cases)));
  Name(server);
  for (; index < std::size(cases); ++index) {
    EXPECT_EQ(Query(), cases[index].second) << index;
  }
  // Every request has a transaction id of its own.
  EXPECT_NE(StunBytes(server.requests()[0].begin() + 8, server.requests()[0].end()),
            StunBytes(server.requests()[1].begin() + 8, server.requests()[1].end()));
}

// The first server receives the request but sends nothing, so the query has to give up on it by
// itself before it asks the second.
TEST_F(StunQuery, TheBuiltInPairIsTriedInOrderThroughTheResolver) {
  FakeStun silent([](const StunBytes&, const platform::Ipv4Address&) { return StunBytes{}; }, 1);
  FakeStun answering(
      [](const StunBytes& request, const platform::Ipv4Address&) {
        return StunAnswer(request, StunAttribute(0x0020, StunAddressValue(kSeen, true)));
      },
      1);
  std::vector<std::pair<std::string, std::string>> asked;
  platform::SetResolverForTest([&](const std::string& host, const std::string& port) {
    asked.emplace_back(host, port);
    // The name was added just above, so a size of 1 means the first lookup.
    return std::vector<platform::Ipv4Address>{asked.size() == 1 ? silent.address()
                                                                : answering.address()};
  });
  unsetenv("XBE_STUN");
  EXPECT_EQ(Query(), "203.0.113.7");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, kStunServers[0][0]);
  EXPECT_EQ(asked[0].second, "19302");
  EXPECT_EQ(asked[1].first, kStunServers[1][0]);
  EXPECT_EQ(asked[1].second, "3478");
}

TEST_F(StunQuery, AnotherTransactionIdMovesOnToTheNextServer) {
  FakeStun wrong(
      [](const StunBytes& request, const platform::Ipv4Address&) {
        return StunAnswer(request, StunAttribute(0x0020, StunAddressValue(1, true)), true);
      },
      1);
  FakeStun right(
      [](const StunBytes& request, const platform::Ipv4Address&) {
        return StunAnswer(request, StunAttribute(0x0020, StunAddressValue(kSeen, true)));
      },
      1);
  int calls = 0;
  platform::SetResolverForTest([&](const std::string&, const std::string&) {
    return std::vector<platform::Ipv4Address>{++calls == 1 ? wrong.address() : right.address()};
  });
  unsetenv("XBE_STUN");
  EXPECT_EQ(Query(), "203.0.113.7");
}

TEST_F(StunQuery, ADatagramFromElsewhereEndsTheWaitOnThatServer) {
  platform::Ipv4Address stranger_address;
  const platform::SocketHandle stranger = testing::BoundSocket(stranger_address, 0x7F000002);
  FakeStun server(
      [&](const StunBytes& request, const platform::Ipv4Address& from) {
        // An early JoinRequest from 127.0.0.2 lands before the answer.
        const StunBytes early = {0x56, 0x4B, 0x4E, 0x50, 0x01};
        // Sent from inside the answer function, and the server replies only after that returns, so
        // this datagram is the first one waiting on the query's socket.
        platform::SendTo(stranger, early.data(), early.size(), from);
        return StunAnswer(request, StunAttribute(0x0020, StunAddressValue(kSeen, true)));
      },
      1);
  Name(server);
  // The proper answer still follows, but the wait on the only named server is already over.
  EXPECT_EQ(Query(), "");
  platform::CloseSocket(stranger);
}

TEST_F(StunQuery, XbeStunWithoutAPortAsksPort3478) {
  FakeStun server(
      [](const StunBytes& request, const platform::Ipv4Address&) {
        return StunAnswer(request, StunAttribute(0x0001, StunAddressValue(kSeen, false)));
      },
      1);
  std::vector<std::pair<std::string, std::string>> asked;
  platform::SetResolverForTest([&](const std::string& host, const std::string& port) {
    asked.emplace_back(host, port);
    // The hook returns the fake server's real port whatever was asked, so 3478 can be seen only in
    // the recorded lookup.
    return std::vector<platform::Ipv4Address>{server.address()};
  });
  setenv("XBE_STUN", "localhost", 1);
  EXPECT_EQ(Query(), "203.0.113.7");
  // One lookup also shows that the built-in servers are not asked when XBE_STUN names one.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(std::string("localhost"), std::string("3478")));
}

// An empty list stands for a failed lookup; no server is reached, and the socket must still end
// without a time-out.
TEST_F(StunQuery, AnUnknownServerGivesNothing) {
  platform::SetResolverForTest(
      [](const std::string&, const std::string&) { return std::vector<platform::Ipv4Address>{}; });
  setenv("XBE_STUN", "nowhere.invalid:3478", 1);
  EXPECT_EQ(Query(), "");
}

}  // namespace
}  // namespace qv::netplay::stun_test
