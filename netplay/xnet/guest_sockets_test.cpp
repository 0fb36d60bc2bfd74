#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "netplay/testing/guest_network_fixture.h"
#include "runtime/memory.h"

namespace qv::xnet::guest_sockets_test {
namespace {

using testing::GuestNetworkFixture;
using testing::Ip;

// The capture is a member, so it is built after the base class's constructor and before SetUp.
class GuestSockets : public GuestNetworkFixture {
 protected:
  // Open before the start-up, which logs the address.
  app::testing::LogCapture start_log{1};
};

TEST(GuestNetworkEntries, AreTheThirtySixStdcallRuntimeEntriesWithTheirArgumentCounts) {
  // In table order. The counts leave out the Env reference: hle_bind takes g, s, name and length,
  // and counts 3.
  const std::pair<const char*, int> expected[] = {
      {"hle_XNetStartup", 1},
      {"hle_WSAStartup", 2},
      {"hle_WSAGetLastError", 0},
      {"hle_XNet_ReturnZero", 0},
      {"hle_XNet_IgnoreOneArgument", 1},
      {"hle_socket", 3},
      {"hle_closesocket", 1},
      {"hle_shutdown", 2},
      {"hle_ioctlsocket", 3},
      {"hle_setsockopt", 5},
      {"hle_getsockopt", 5},
      {"hle_getsockname", 3},
      {"hle_bind", 3},
      {"hle_connect", 3},
      {"hle_listen", 2},
      {"hle_accept", 3},
      {"hle_XNetGetEthernetLinkStatus", 0},
      {"hle_XNetGetTitleXnAddr", 1},
      {"hle_XNetXnAddrToInAddr", 3},
      {"hle_XNetInAddrToXnAddr", 3},
      {"hle_XNetRandom", 2},
      {"hle_XNetCreateKey", 2},
      {"hle_XNetRegisterKey", 2},
      {"hle_XNetDnsLookup", 3},
      {"hle_XNetDnsRelease", 1},
      {"hle_recv", 4},
      {"hle_send", 4},
      {"hle_recvfrom", 6},
      {"hle_sendto", 6},
      {"hle_WSARecv", 7},
      {"hle_WSARecvFrom", 9},
      {"hle_WSASend", 7},
      {"hle_WSASendTo", 9},
      {"hle_WSAGetOverlappedResult", 5},
      {"hle_WSACancelOverlappedIO", 1},
      {"hle_select", 5},
  };
  // An assertion that ends the test, because the loop below indexes the table by the length of
  // this list.
  ASSERT_EQ(GuestNetworkEntries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const EntryRow& row = GuestNetworkEntries()[i];
    EXPECT_EQ(std::string(row.name), std::string("xnet::") + expected[i].first);
    EXPECT_EQ(row.shape.stack_words, expected[i].second) << row.name;
    EXPECT_EQ(row.shape.convention, Convention::kStdcall) << row.name;
    EXPECT_EQ(row.shape.entry, Entry::kRuntime) << row.name;
    // Also fails if an earlier row with another function carries the same name, as the search
    // stops at the first match.
    EXPECT_EQ(FindEntry(row.name), row.function);
  }
}

TEST_F(GuestSockets, HandlesGrowByFourAndAreNeverGivenTwice) {
  EXPECT_EQ(start_log.Count("xnet: LAN address 127.0.0.1"), 1u);
  EXPECT_EQ(Socket(true), 0x100u);
  EXPECT_EQ(Socket(false), 0x104u);
  EXPECT_EQ(Call("hle_closesocket", {0x100}), 0u);
  // The closed 0x100 is free by now, yet the next number is 0x108.
  EXPECT_EQ(Socket(true), 0x108u);

  EXPECT_EQ(Call("hle_closesocket", {0x100}), kSocketError);
  EXPECT_EQ(LastError(), 10038u);

  netplay::CloseGuestSockets();
  EXPECT_EQ(Call("hle_closesocket", {0x104}), kSocketError);
  netplay::CloseGuestSockets();  // an empty table: nothing to do
  // Emptying the table does not set the counter back: after 0x108 comes 0x10C, not 0x100.
  EXPECT_EQ(Socket(true), 0x10Cu);
}

TEST_F(GuestSockets, RefuseOtherFamiliesAndTypes) {
  struct Case {
    u32 family, type, error;
  };
  // Family 2 with types 3 and 0 fails on the type, on either side of the accepted 1 and 2. Family
  // 23 fails on the family although its type is valid.
  for (const Case c : {Case{2, 3, 10044}, Case{23, 1, 10047}, Case{2, 0, 10044}}) {
    EXPECT_EQ(Call("hle_socket", {c.family, c.type, 0}), kSocketError);
    EXPECT_EQ(LastError(), c.error) << c.family << " " << c.type;
  }
}

TEST_F(GuestSockets, StartupFillsTheWinsockRecord) {
  const u32 data = Allocate(400);
  // Filled with 0xCC first, so the zeros checked below must have been written by the entry. The
  // requested version 0x0101 has no influence on the answer.
  std::memset(mem + data, 0xCC, 400);
  EXPECT_EQ(Call("hle_WSAStartup", {0x0101, data}), 0u);
  EXPECT_EQ(Load<u32>(mem, data), 0x02020202u);
  for (u32 i = 4; i < 400; ++i) ASSERT_EQ(mem[data + i], 0) << i;
  EXPECT_EQ(Call("hle_XNetStartup", {0}), 0u);
  EXPECT_EQ(Call("hle_XNet_ReturnZero", {}), 0u);
  EXPECT_EQ(Call("hle_XNet_IgnoreOneArgument", {7}), 0u);
}

TEST_F(GuestSockets, NonBlockingAcceptAndAnAcceptedSocketThatInheritsIt) {
  uint16_t port = 0;
  const u32 listener = Bound(false, Ip(127, 0, 0, 1), port);
  ASSERT_EQ(Call("hle_listen", {listener, 4}), 0u);
  ASSERT_EQ(Call("hle_ioctlsocket", {listener, kFionbio, Word(1)}), 0u);
  // Null for the address and the length is allowed: the error is would-block, not a fault.
  EXPECT_EQ(Call("hle_accept", {listener, 0, 0}), kSocketError);
  EXPECT_EQ(LastError(), 10035u);

  const u32 client = Socket(false);
  // The client is a blocking socket, so this returns once the connection is made, and the
  // non-blocking accept below has one to take.
  ASSERT_EQ(Call("hle_connect", {client, Address(Ip(127, 0, 0, 1), port), 16}), 0u);
  const u32 peer = Allocate(16);
  const u32 length = Word(0);
  app::testing::LogCapture log(1);
  const u32 accepted = Call("hle_accept", {listener, peer, length});
  ASSERT_NE(accepted, kSocketError);
  EXPECT_EQ(Load<u32>(mem, length), 16u);
  EXPECT_EQ(AddressIp(peer), Ip(127, 0, 0, 1));
  // The log prints handles in hexadecimal without a prefix, so the line below says 100 only
  // because the listener is 0x100.
  EXPECT_EQ(listener, 0x100u);
  EXPECT_TRUE(log.Has("xnet: accept 100 from 127.0.0.1:"));
  EXPECT_EQ(FindSocket(accepted).non_blocking, 1);
  const u32 buffer = Allocate(16);
  // The client has sent nothing. An accepted socket that had not taken over the flag would wait
  // here instead of answering 10035.
  EXPECT_EQ(Call("hle_recv", {accepted, buffer, 16, 0}), kSocketError);
  EXPECT_EQ(LastError(), 10035u);

  // Blocking again: accept waits until a connection comes.
  ASSERT_EQ(Call("hle_ioctlsocket", {listener, kFionbio, Word(0)}), 0u);
  const u32 second = Socket(false);
  u32 got = 0;
  // The result holds whether the thread reaches accept before or after the connect. The variable
  // is read after the join, so the two threads do not race for it.
  std::thread acceptor = OnOtherThread([&](Env& g) { got = hle_accept(g, listener, {0}, 0); });
  ASSERT_EQ(Call("hle_connect", {second, Address(Ip(127, 0, 0, 1), port), 16}), 0u);
  acceptor.join();
  EXPECT_NE(got, kSocketError);
  EXPECT_EQ(FindSocket(got).non_blocking, 0);
}

TEST_F(GuestSockets, ARefusedOptionSucceedsAndOnlyTenAreLogged) {
  const u32 s = Socket(true);
  app::testing::LogCapture log(1);
  // Two more calls than the budget of ten: all twelve must return 0, while the count below stays
  // at 10.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Call("hle_setsockopt", {s, 0xFFFF, 0x9999, Word(1), 4}), 0u);
  }
  EXPECT_EQ(log.Count("xnet: setsockopt 100 level FFFF option 9999 ignored (10042)"), 10u);
  // Success in spite of a refusal is for options only; an unknown handle is still an error.
  EXPECT_EQ(Call("hle_setsockopt", {0x900, 0xFFFF, 0x4, Word(1), 4}), kSocketError);
  EXPECT_EQ(LastError(), 10038u);
}

TEST_F(GuestSockets, OptionsAndIoctlsInWinsockNumbers) {
  const u32 s = Socket(true);
  const u32 value = Allocate(8);
  const u32 length = Word(8);
  // SO_BROADCAST set and read back; SO_TYPE is SOCK_DGRAM; SO_ERROR is 0.
  ASSERT_EQ(Call("hle_setsockopt", {s, 0xFFFF, 0x20, Word(1), 4}), 0u);
  ASSERT_EQ(Call("hle_getsockopt", {s, 0xFFFF, 0x20, value, length}), 0u);
  EXPECT_NE(Load<u32>(mem, value), 0u);
  // The length word went in as 8 and came back as 4. It is not reset, so the later reads in this
  // test offer 4 bytes.
  EXPECT_EQ(Load<u32>(mem, length), 4u);
  ASSERT_EQ(Call("hle_getsockopt", {s, 0xFFFF, 0x1008, value, length}), 0u);
  EXPECT_EQ(Load<u32>(mem, value), 2u);
  // SO_RCVTIMEO in milliseconds; SO_LINGER as two 16-bit fields on a stream socket.
  ASSERT_EQ(Call("hle_setsockopt", {s, 0xFFFF, 0x1006, Word(1500), 4}), 0u);
  ASSERT_EQ(Call("hle_getsockopt", {s, 0xFFFF, 0x1006, value, length}), 0u);
  EXPECT_EQ(Load<u32>(mem, value), 1500u);
  const u32 stream = Socket(false);
  // The word is 0x00070001: the low half switches lingering on, the high half is the 7 seconds.
  ASSERT_EQ(Call("hle_setsockopt", {stream, 0xFFFF, 0x80, Word(1 | 7 << 16), 4}), 0u);
  ASSERT_EQ(Call("hle_getsockopt", {stream, 0xFFFF, 0x80, value, length}), 0u);
  EXPECT_EQ(Load<u32>(mem, value), 1u | 7u << 16);
  ASSERT_EQ(Call("hle_setsockopt", {stream, 6, 1, Word(1), 4}), 0u);
  ASSERT_EQ(Call("hle_getsockopt", {stream, 6, 1, value, length}), 0u);
  EXPECT_NE(Load<u32>(mem, value), 0u);
  EXPECT_EQ(Call("hle_getsockopt", {s, 0xFFFF, 0x9999, value, length}), kSocketError);
  EXPECT_EQ(LastError(), 10042u);

  // Starts at 77 so that the 0 read afterwards shows that the host's answer was stored back into
  // the guest's word.
  const u32 pending = Word(77);
  ASSERT_EQ(Call("hle_ioctlsocket", {s, 0x4004667F, pending}), 0u);
  EXPECT_EQ(Load<u32>(mem, pending), 0u);
  EXPECT_EQ(Call("hle_ioctlsocket", {s, 0x12345678, pending}), kSocketError);
  EXPECT_EQ(LastError(), 10022u);
}

TEST_F(GuestSockets, GetsocknameWritesSixteenBytesWhateverLengthWasGiven) {
  uint16_t port = 0;
  const u32 s = Bound(true, Ip(127, 0, 0, 1), port);
  const u32 name = Allocate(32);
  // The 0xEE filling shows where the write ends: bytes 8 to 15 must become 0 and byte 16 must keep
  // its 0xEE, although the length passed in is 8.
  std::memset(mem + name, 0xEE, 32);
  const u32 length = Word(8);
  ASSERT_EQ(Call("hle_getsockname", {s, name, length}), 0u);
  EXPECT_EQ(Load<u32>(mem, length), 16u);
  EXPECT_EQ(Load<u16>(mem, name), 2u);
  EXPECT_EQ(AddressPort(name), port);
  EXPECT_EQ(AddressIp(name), Ip(127, 0, 0, 1));
  EXPECT_EQ(Load<uint64_t>(mem, name + 8), 0u);
  EXPECT_EQ(mem[name + 16], 0xEE);
  EXPECT_NE(FindSocket(s).bound_port, 0);
}

TEST_F(GuestSockets, ABlockingConnectToAFullQueueTimesOut) {
  // Without the shorter limit the second connect below would hold the test for the full ten
  // seconds.
  SetConnectWaitForTest(200);
  uint16_t port = 0;
  const u32 listener = Bound(false, Ip(127, 0, 0, 1), port);
  // A backlog of 0 holds one connection; the SYN of the next is dropped.
  ASSERT_EQ(Call("hle_listen", {listener, 0}), 0u);
  const u32 first = Socket(false);
  ASSERT_EQ(Call("hle_connect", {first, Address(Ip(127, 0, 0, 1), port), 16}), 0u);
  const u32 second = Socket(false);
  // Nobody accepts the first connection, so the queue stays full, the wait runs out and the guest
  // gets 10060.
  EXPECT_EQ(Call("hle_connect", {second, Address(Ip(127, 0, 0, 1), port), 16}), kSocketError);
  EXPECT_EQ(LastError(), 10060u);
  // Non-blocking, the same connect answers would-block at once.
  const u32 third = Socket(false);
  ASSERT_EQ(Call("hle_ioctlsocket", {third, kFionbio, Word(1)}), 0u);
  EXPECT_EQ(Call("hle_connect", {third, Address(Ip(127, 0, 0, 1), port), 16}), kSocketError);
  EXPECT_EQ(LastError(), 10035u);
}

TEST_F(GuestSockets, AConnectToAClosedPortIsRefused) {
  uint16_t port = 0;
  // Binding and closing yields a port number that was free a moment ago and has no listener.
  const u32 probe = Bound(false, Ip(127, 0, 0, 1), port);
  ASSERT_EQ(Call("hle_closesocket", {probe}), 0u);
  const u32 s = Socket(false);
  EXPECT_EQ(Call("hle_connect", {s, Address(Ip(127, 0, 0, 1), port), 16}), kSocketError);
  EXPECT_EQ(LastError(), 10061u);
}

TEST_F(GuestSockets, TheLastErrorBelongsToTheCallingThread) {
  EXPECT_EQ(Call("hle_closesocket", {0x5000}), kSocketError);
  u32 other_error = 0;
  OnOtherThread([&](Env& g) {
    // The failure sets 10044 on this thread, and the two successful calls after it must not clear
    // it. The socket opened here takes 0x100, which is why the main thread gets 0x104 below.
    EXPECT_EQ(hle_socket(g, 2, 3, 0), kSocketError);
    const u32 s = hle_socket(g, 2, 2, 0);
    hle_closesocket(g, s);
    other_error = hle_WSAGetLastError(g);
  }).join();
  EXPECT_EQ(other_error, 10044u);
  EXPECT_EQ(Socket(true), 0x104u);  // a success leaves the word as it was
  EXPECT_EQ(LastError(), 10038u);
}

// Guest ranges past the top of the space fail before the host is asked; an uncommitted
// page inside the space is the host's EFAULT.
TEST_F(GuestSockets, GuestRangesOutsideTheSpaceAreFaults) {
  const u32 udp = Socket(true);
  const u32 tcp = Socket(false);
  // With a length of 0x200 the range ends at 0x100000100, past the 4 GB space.
  const u32 high = 0xFFFFFF00;
  const u32 descriptors = Allocate(16);
  // A descriptor that is itself readable but names a bad buffer, so the test reaches the check on
  // the buffer and not just the one on the list.
  Store<u32>(mem, descriptors, 0x200);
  Store<u32>(mem, descriptors + 4, high);
  struct Case {
    const char* name;
    std::vector<u32> words;
  };
  // Each case has one range that leaves the space. The count 0x20000001 covers multiplication: at
  // 8 bytes a descriptor the list is 0x100000008 bytes long, which cut to 32 bits would look like
  // 8.
  const Case cases[] = {
      {"hle_recv", {tcp, high, 0x200, 0}},
      {"hle_send", {tcp, high, 0x200, 0}},
      {"hle_recvfrom", {udp, high, 0x200, 0, 0, 0}},
      {"hle_recvfrom", {udp, Allocate(16), 16, 0, 0xFFFFFFF8, 0}},
      {"hle_sendto", {udp, high, 0x200, 0, Address(Ip(127, 0, 0, 1), 9), 16}},
      {"hle_setsockopt", {udp, 0xFFFF, 0x20, 0xFFFFFFFE, 4}},
      {"hle_getsockname", {udp, 0xFFFFFFF8, Word(16)}},
      {"hle_bind", {udp, 0xFFFFFFF8, 16}},
      {"hle_WSARecv", {udp, Allocate(8), 0x20000001, 0, 0, 0, 0}},
      {"hle_WSARecv", {udp, descriptors, 1, 0, 0, 0, 0}},
      {"hle_WSASend", {udp, descriptors, 1, 0, 0, 0, 0}},
      {"hle_select", {1, 0xFFFFFF80, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const EntryRow* row = nullptr;
    // Searched by hand because the call needs the row's shape, and FindEntry gives back the
    // function alone.
    for (const EntryRow& r : GuestNetworkEntries()) {
      if (std::string(r.name) == std::string("xnet::") + c.name) row = &r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(CallChecked(row->function, row->shape, c.words).eax, kSocketError) << c.name;
    EXPECT_EQ(LastError(), 10014u) << c.name;
  }

  // A stream with data, received into a page that is not committed.
  uint16_t port = 0;
  const u32 listener = Bound(false, Ip(127, 0, 0, 1), port);
  ASSERT_EQ(Call("hle_listen", {listener, 1}), 0u);
  ASSERT_EQ(Call("hle_connect", {tcp, Address(Ip(127, 0, 0, 1), port), 16}), 0u);
  const u32 accepted = Call("hle_accept", {listener, 0, 0});
  const u32 data = Word(0x41424344);
  // The data must be on its way before the receive: on an empty stream the blocking receive would
  // wait and not get as far as the bad page.
  ASSERT_EQ(Call("hle_send", {tcp, data, 4, 0}), 4u);
  const u32 uncommitted = 0x40000000;
  // Checks the premise: the address lies inside the space and passes the range test, so the fault
  // has to come from the page itself.
  ASSERT_FALSE(memory::IsCommitted(uncommitted));
  EXPECT_EQ(Call("hle_recv", {accepted, uncommitted, 4, 0}), kSocketError);
  EXPECT_EQ(LastError(), 10014u);
}

}  // namespace
}  // namespace qv::xnet::guest_sockets_test
