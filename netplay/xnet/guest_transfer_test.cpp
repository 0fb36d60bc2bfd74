/*
 * Exercises the transfer calls over real loopback sockets and checks both the return values and
 * what is written to guest memory. A shared fixture pairs a guest datagram socket with a host
 * sender; derived fixtures add an overlapped receive or select's sets. Guest structures are laid
 * out by hand as 32-bit words, so the tests also fix their offsets. Errors are compared as Winsock
 * numbers. Blocking calls run on a second thread while the test thread sends or closes.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "netplay/testing/guest_network_fixture.h"
#include "platform/process.h"
#include "platform/testing/eventually.h"
#include "platform/testing/thread_state.h"
#include "runtime/kernel/wait.h"

namespace qv::xnet::guest_transfer_test {
namespace {

using testing::GuestNetworkFixture;
using testing::Ip;

// A guest datagram socket on 127.0.0.1 and a host socket that sends to it.
class GuestDatagramsBase : public GuestNetworkFixture {
 protected:
  // Both sockets are bound without a fixed port. The host picks them, and guest_port and
  // sender_address keep the picks for later sends and comparisons.
  void SetUp() override {
    GuestNetworkFixture::SetUp();
    guest = Bound(true, Ip(127, 0, 0, 1), guest_port);
    sender = platform::CreateUdpSocket();
    ASSERT_TRUE(platform::BindUdpAddress(sender, {testing::kLoopback, 0}));
    platform::LocalAddress(sender, sender_address);
  }
  // The resolver and the join address live outside the fixture object and would otherwise carry
  // over into the next test.
  void TearDown() override {
    platform::CloseSocket(sender);
    platform::SetResolverForTest({});
    settings::Get().network_join_ip = "";
  }
  void SendToGuest(size_t size, uint8_t first = 0) {
    std::vector<uint8_t> bytes(size);
    // The bytes count up from first and wrap at 256, so a byte's value shows its place in the
    // datagram.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    ASSERT_TRUE(platform::SendTo(sender, bytes.data(), size, {testing::kLoopback, guest_port}));
  }
  // Two guest buffers of 600 and 300 bytes.
  u32 TwoBuffers(u32& first, u32& second) {
    first = Allocate(600);
    second = Allocate(300);
    const u32 descriptors = Allocate(16);
    // A descriptor is a length followed by an address, 8 bytes in all, so the second one starts at
    // offset 8.
    Store<u32>(mem, descriptors, 600);
    Store<u32>(mem, descriptors + 4, first);
    Store<u32>(mem, descriptors + 8, 300);
    Store<u32>(mem, descriptors + 12, second);
    return descriptors;
  }
  // Waits until the guest socket has a datagram waiting.
  void DatagramWaits() { ASSERT_TRUE(platform::WaitSocket(FindSocket(guest).host, false, 10'000)); }

  // Set by SetUp; the zeros and the invalid handle only mark what has not been created yet.
  u32 guest = 0;
  uint16_t guest_port = 0;
  platform::SocketHandle sender = platform::kInvalidSocket;
  platform::Ipv4Address sender_address;
};

// Adds nothing to the base and only gives the plain datagram tests a suite name of their own.
class GuestDatagrams : public GuestDatagramsBase {};

TEST_F(GuestDatagrams, ADatagramLongerThanTheBuffersIsCutWithoutAnError) {
  app::testing::LogCapture log(1);
  u32 first = 0, second = 0;
  const u32 descriptors = TwoBuffers(first, second);
  const u32 received = Word(0);
  // Starts nonzero, so that the later check for 0 proves the call wrote it.
  const u32 flags = Word(0x55);
  const u32 source = Allocate(16);
  const u32 source_length = Word(0);
  SendToGuest(1000);
  EXPECT_EQ(Call("hle_WSARecvFrom",
                 {guest, descriptors, 2, received, flags, source, source_length, 0, 0}),
            0u);
  EXPECT_EQ(Load<u32>(mem, received), 900u);
  EXPECT_EQ(Load<u32>(mem, flags), 0u);
  EXPECT_EQ(mem[first], 0);
  // 599 wraps to 87. The second buffer must go on with 600, which wraps to 88, and end with 899,
  // which wraps to 131; a gap or an overlap between the buffers would change these values.
  EXPECT_EQ(mem[first + 599], static_cast<uint8_t>(599));
  EXPECT_EQ(mem[second], static_cast<uint8_t>(600));
  EXPECT_EQ(mem[second + 299], static_cast<uint8_t>(899));
  EXPECT_EQ(AddressIp(source), Ip(127, 0, 0, 1));
  EXPECT_EQ(AddressPort(source), sender_address.port);
  EXPECT_EQ(Load<u32>(mem, source_length), 16u);
  EXPECT_EQ(log.Count("xnet: 1000 byte datagram cut to 900"), 1u);

  // Only the first ten cuts of a process are written.
  for (int i = 0; i < 11; ++i) {
    SendToGuest(1000);
    EXPECT_EQ(Call("hle_WSARecvFrom", {guest, descriptors, 2, received, 0, 0, 0, 0, 0}), 0u);
  }
  // Twelve datagrams were cut, one before the loop and eleven in it, and the last two leave no
  // line.
  EXPECT_EQ(log.Count("byte datagram cut to"), 10u);
}

TEST_F(GuestDatagrams, RecvfromWaitsOnlyOnABlockingSocketAndEndsWhenItIsClosed) {
  const u32 buffer = Allocate(64);
  // Non-blocking mode with nothing waiting must fail at once with WSAEWOULDBLOCK (10035).
  ASSERT_EQ(Call("hle_ioctlsocket", {guest, kFionbio, Word(1)}), 0u);
  EXPECT_EQ(Call("hle_recvfrom", {guest, buffer, 64, 0, 0, 0}), kSocketError);
  EXPECT_EQ(LastError(), 10035u);
  ASSERT_EQ(Call("hle_ioctlsocket", {guest, kFionbio, Word(0)}), 0u);

  // Blocking: the receive comes back with the datagram.
  u32 got = 0;
  // Either order works: a datagram sent before the receive starts stays queued in the host socket.
  std::thread receiver =
      OnOtherThread([&](Env& g) { got = hle_recvfrom(g, guest, buffer, 64, 0, {0}, 0); }, true);
  SendToGuest(20, 7);
  receiver.join();
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(mem[buffer], 7);

  // Closed from another thread: the waiting receive ends with WSAENOTSOCK.
  u32 error = 0;
  std::thread waiter = OnOtherThread(
      [&](Env& g) {
        got = hle_recvfrom(g, guest, buffer, 64, 0, {0}, 0);
        // Read on the waiting thread, through the Env its failed call used.
        error = hle_WSAGetLastError(g);
      },
      true);
  // The receiver does not hold the socket lock while it waits, so the close can go through. The
  // next lookup of the handle then fails.
  EXPECT_EQ(Call("hle_closesocket", {guest}), 0u);
  waiter.join();
  EXPECT_EQ(got, kSocketError);
  EXPECT_EQ(error, 10038u);
}

TEST_F(GuestDatagrams, ABroadcastFromALanProcessGoesToTheCoopHostFirst) {
  platform::SetResolverForTest([](const std::string& host, const std::string&) {
    return host == "203.0.113.5" ? std::vector<platform::Ipv4Address>{{0xCB007105, 0}}
                                 : std::vector<platform::Ipv4Address>{};
  });
  settings::Get().network_join_ip = "203.0.113.5";
  const Destinations plan = DatagramDestinations(testing::Wire(kBroadcast, 3074));
  // Order matters here: the real broadcast is last and last_counts is set, so the guest gets the
  // broadcast's own result.
  const std::vector<platform::WireAddress> expected = {testing::Wire(Ip(203, 0, 113, 5), 3074),
                                                       testing::Wire(kBroadcast, 3074)};
  EXPECT_EQ(plan.to, expected);
  EXPECT_TRUE(plan.last_counts);
  // Any other destination is sent as it is.
  EXPECT_EQ(DatagramDestinations(testing::Wire(Ip(127, 0, 0, 9), 3074)).to,
            std::vector<platform::WireAddress>{testing::Wire(Ip(127, 0, 0, 9), 3074)});
}

TEST_F(GuestDatagrams, APeerHeardFromAnotherPortIsSentToThatPort) {
  {
    // A datagram from 203.0.113.5:62000 on a socket bound to port 3074.
    State& st = TheState();
    // The table entry is changed directly, so the test does not need port 3074 to be free on the
    // machine. The lock is held as in a real receive, where NotePeer runs under it.
    std::lock_guard<std::mutex> hold(st.socket_lock);
    st.sockets[guest].bound_port = testing::Port(3074);
    NotePeer(testing::Wire(Ip(203, 0, 113, 5), 62000), guest);
  }
  // The lookup goes by the port the guest uses, 3074, and yields the port the peer was really
  // heard from.
  EXPECT_EQ(PeerPort(Ip(203, 0, 113, 5), testing::Port(3074)), testing::Port(62000));
  EXPECT_EQ(DatagramDestinations(testing::Wire(Ip(203, 0, 113, 5), 3074)).to,
            std::vector<platform::WireAddress>{testing::Wire(Ip(203, 0, 113, 5), 62000)});
  // The noted peer is now a recent peer too, so a broadcast reaches it on port 62000 before going
  // out itself.
  const std::vector<platform::WireAddress> broadcast = {testing::Wire(Ip(203, 0, 113, 5), 62000),
                                                        testing::Wire(kBroadcast, 3074)};
  EXPECT_EQ(DatagramDestinations(testing::Wire(kBroadcast, 3074)).to, broadcast);
  // Another port of the peer is not redirected.
  EXPECT_EQ(DatagramDestinations(testing::Wire(Ip(203, 0, 113, 5), 3075)).to,
            std::vector<platform::WireAddress>{testing::Wire(Ip(203, 0, 113, 5), 3075)});
}

TEST_F(GuestDatagrams, WsaSendGathersItsBuffersIntoOneDatagram) {
  platform::Ipv4Address bound;
  const platform::SocketHandle listener = platform::CreateUdpSocket();
  ASSERT_TRUE(platform::BindUdpAddress(listener, {testing::kLoopback, 0}));
  platform::LocalAddress(listener, bound);

  const u32 a = PlantString("abc");
  const u32 b = PlantString("defg");
  const u32 c = PlantString("hi");
  // Three descriptors, each a length and an address: 3 + 4 + 2 = 9 bytes.
  const u32 descriptors = PlantWords({3, a, 4, b, 2, c});
  const u32 sent = Word(0);
  const u32 overlapped = Allocate(20);
  const u32 event = NewEvent();
  // In the 20-byte record the status is at offset 0, the byte count at 4 and the event handle at
  // 16.
  Store<u32>(mem, overlapped + 16, event);
  const u32 destination = Address(Ip(127, 0, 0, 1), bound.port);
  EXPECT_EQ(Call("hle_WSASendTo", {guest, descriptors, 3, sent, 0, destination, 16, overlapped, 0}),
            0u);
  EXPECT_EQ(Load<u32>(mem, sent), 9u);
  // The send is complete when the call returns: status 0, 9 bytes and the event signalled, without
  // the worker.
  EXPECT_EQ(Load<u32>(mem, overlapped), 0u);
  EXPECT_EQ(Load<u32>(mem, overlapped + 4), 9u);
  EXPECT_TRUE(EventSignalled());

  // A lost datagram then fails the test after ten seconds instead of hanging it.
  platform::SetReceiveTimeout(listener, 10'000);
  char got[32] = {};
  platform::Ipv4Address from;
  EXPECT_EQ(platform::ReceiveFrom(listener, got, sizeof(got), from), 9);
  EXPECT_EQ(std::string(got, 9), "abcdefghi");
  // The redirection must not change the sending socket, so the listener sees the guest's own port.
  EXPECT_EQ(from.port, guest_port);

  // WSASend on a connected datagram socket sends the same.
  ASSERT_EQ(Call("hle_connect", {guest, destination, 16}), 0u);
  EXPECT_EQ(Call("hle_WSASend", {guest, descriptors, 3, sent, 0, 0, 0}), 0u);
  EXPECT_EQ(platform::ReceiveFrom(listener, got, sizeof(got), from), 9);
  platform::CloseSocket(listener);
}

// Covers the stream path from connect to shutdown, including the zero that marks the end and the
// passing on of flags.
TEST_F(GuestDatagrams, StreamsMoveBytesBothWays) {
  uint16_t port = 0;
  const u32 listener = Bound(false, Ip(127, 0, 0, 1), port);
  ASSERT_EQ(Call("hle_listen", {listener, 1}), 0u);
  const u32 client = Socket(false);
  ASSERT_EQ(Call("hle_connect", {client, Address(Ip(127, 0, 0, 1), port), 16}), 0u);
  const u32 server = Call("hle_accept", {listener, 0, 0});
  const u32 text = PlantString("stream bytes");
  EXPECT_EQ(Call("hle_send", {client, text, 12, 0}), 12u);
  const u32 into = Allocate(32);
  EXPECT_EQ(Call("hle_recv", {server, into, 32, 0}), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem + into), 12), "stream bytes");
  // Ends only the client's sending side. The server's next receive then returns 0, which must not
  // be taken for an error or for a reason to wait.
  EXPECT_EQ(Call("hle_shutdown", {client, 1}), 0u);
  EXPECT_EQ(Call("hle_recv", {server, into, 32, 0}), 0u);  // the end of the stream
  // hle_recv hands its flags on to the platform, and this value comes back as WSAEOPNOTSUPP
  // (10045).
  EXPECT_EQ(Call("hle_recv", {server, into, 32, 8}), kSocketError);
  EXPECT_EQ(LastError(), 10045u);
}

class OverlappedReceive : public GuestDatagramsBase {
 protected:
  // A pending WSARecvFrom into one 64-byte buffer, its event signalled beforehand.
  void StartPending() {
    buffer = Allocate(64);
    descriptors = PlantWords({64, buffer});
    source = Allocate(16);
    overlapped = Allocate(20);
    event = NewEvent();
    Store<u32>(mem, overlapped + 16, event);
    // Signalled first, so that finding the event unsignalled after the call proves the receive
    // reset it.
    kernel::SignalObject(*kernel::LookupHandle(event));
    ASSERT_EQ(Call("hle_WSARecvFrom",
                   {guest, descriptors, 1, Word(0), Word(0), source, Word(0), overlapped, 0}),
              kSocketError);
    // 997 is WSA_IO_PENDING, the call's error; 259 is the pending status kept in the record
    // itself.
    ASSERT_EQ(LastError(), 997u);
    ASSERT_EQ(Load<u32>(mem, overlapped), 259u);
    ASSERT_FALSE(EventSignalled());
  }
  u32 Result(u32 wait, u32& transferred) {
    // The count starts at 0xFFFF, a value no receive here produces, so an unwritten count would
    // show.
    const u32 count = Word(0xFFFF);
    const u32 result =
        Call("hle_WSAGetOverlappedResult", {guest, overlapped, count, wait, Word(5)});
    transferred = Load<u32>(mem, count);
    return result;
  }

  u32 buffer = 0, descriptors = 0, source = 0, overlapped = 0, event = 0;
};

// Only the event is watched until the data has arrived, so the completion must come from the
// worker and not from a result call.
TEST_F(OverlappedReceive, TheWorkerCompletesAPendingReceive) {
  StartPending();
  u32 transferred = 0;
  EXPECT_EQ(Result(0, transferred), 0u);
  // 996 is WSA_IO_INCOMPLETE: asking without waiting leaves the receive pending.
  EXPECT_EQ(LastError(), 996u);

  SendToGuest(33, 1);
  ASSERT_TRUE(qv::testing::Eventually([&] { return EventSignalled(); }));
  EXPECT_EQ(Load<u32>(mem, overlapped), 0u);
  EXPECT_EQ(Load<u32>(mem, overlapped + 4), 33u);
  // The bytes run from 1, so the last of 33 is 33.
  EXPECT_EQ(mem[buffer + 32], 33);
  EXPECT_EQ(AddressPort(source), sender_address.port);
  EXPECT_EQ(Result(0, transferred), 1u);
  EXPECT_EQ(transferred, 33u);
}

TEST_F(OverlappedReceive, AWaitingResultReturnsOnceDataArrives) {
  StartPending();
  u32 result = 0;
  // The waiting call may finish the receive itself or find that the worker already has. Both ways
  // must end with result 1 and the same record.
  std::thread waiter = OnOtherThread(
      [&](Env& g) { result = hle_WSAGetOverlappedResult(g, guest, {overlapped}, 0, 1, 0); });
  SendToGuest(10);
  waiter.join();
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Load<u32>(mem, overlapped + 4), 10u);
}

TEST_F(OverlappedReceive, ACancelAbortsAndACloseDropsTheRecordUnwritten) {
  StartPending();
  EXPECT_EQ(Call("hle_WSACancelOverlappedIO", {guest}), 0u);
  // 995 is the aborted status. The result call later returns that same number as the last error.
  EXPECT_EQ(Load<u32>(mem, overlapped), 995u);
  EXPECT_EQ(Load<u32>(mem, overlapped + 4), 0u);
  EXPECT_TRUE(EventSignalled());
  u32 transferred = 0;
  EXPECT_EQ(Result(0, transferred), 0u);
  EXPECT_EQ(LastError(), 995u);

  // Queues a second receive with a new buffer, record and event, so nothing is left over from the
  // cancelled one.
  StartPending();
  EXPECT_EQ(Call("hle_closesocket", {guest}), 0u);
  // Closing removes the entry without touching the record, which stays at 259 with its event
  // unsignalled. The result call finds no entry but a pending status, and answers 996.
  EXPECT_EQ(Load<u32>(mem, overlapped), 259u);
  EXPECT_FALSE(EventSignalled());
  EXPECT_EQ(Result(0, transferred), 0u);
  EXPECT_EQ(LastError(), 996u);
}

class GuestSelect : public GuestDatagramsBase {
 protected:
  // Lays out a count followed by 64 handles, 260 bytes, with 16 to spare for a handle beyond the
  // array. Without an explicit count the number of handles given is used, so a test can also claim
  // more than it lists.
  u32 Set(std::initializer_list<u32> handles, u32 count = 0xFFFFFFFF) {
    const u32 at = Allocate(260 + 16);
    Store<u32>(mem, at, count == 0xFFFFFFFF ? static_cast<u32>(handles.size()) : count);
    u32 i = 0;
    for (u32 h : handles) Store<u32>(mem, at + 4 + 4 * i++, h);
    return at;
  }
  u32 Timeout(s32 seconds, s32 microseconds) {
    // Negative parts keep their bit pattern as 32-bit words.
    return PlantWords({static_cast<u32>(seconds), static_cast<u32>(microseconds)});
  }
};

// A global, because the hook is a plain function pointer and its lambda cannot capture. Minus one
// means the hook has not run.
std::atomic<int64_t> g_slept{-1};

TEST_F(GuestSelect, UnknownHandlesGiveZeroAndTheTimeOutIsSlept) {
  SetIdleSleepForTest([](int64_t ms) { g_slept = ms; });
  const u32 read = Set({0x5000, 0x5004});
  const u32 error = Set({0x5008});
  EXPECT_EQ(Call("hle_select", {0, read, 0, error, 0}), 0u);
  EXPECT_EQ(Load<u32>(mem, read), 0u);
  EXPECT_EQ(Load<u32>(mem, error), 0u);
  // Without a time-out and without a known socket, select returns at once and does not sleep.
  EXPECT_EQ(g_slept.load(), -1);
  EXPECT_EQ(Call("hle_select", {0, Set({0x5000}), 0, 0, Timeout(1, 500'000)}), 0u);
  // 1 × 1000 + 500000 / 1000 = 1500 milliseconds.
  EXPECT_EQ(g_slept.load(), 1500);
  SetIdleSleepForTest(nullptr);
}

TEST_F(GuestSelect, ReadyHandlesAreCountedOncePerSet) {
  // An open socket with no data: it is polled but must not appear in the read result.
  const u32 other = Socket(true);
  SendToGuest(8);
  DatagramWaits();
  // An unknown handle, the readable socket, a silent one and the readable one again; only a single
  // copy of guest may come back.
  const u32 read = Set({0x5000, guest, other, guest});
  const u32 write = Set({guest});
  const u32 error = Set({guest});
  // One ready in the read set and one in the write set make 2, although both are the same socket.
  EXPECT_EQ(Call("hle_select", {0, read, write, error, Timeout(0, 0)}), 2u);
  EXPECT_EQ(Load<u32>(mem, read), 1u);
  EXPECT_EQ(Load<u32>(mem, read + 4), guest);
  EXPECT_EQ(Load<u32>(mem, write), 1u);
  EXPECT_EQ(Load<u32>(mem, write + 4), guest);
  EXPECT_EQ(Load<u32>(mem, error), 0u);

  // A negative time-out, where the host would wait without a limit, is refused.
  const u32 again = Set({guest});
  EXPECT_EQ(Call("hle_select", {0, again, 0, 0, Timeout(-1, 0)}), kSocketError);
  EXPECT_EQ(LastError(), 10022u);
  // The refused call leaves the set as the guest filled it.
  EXPECT_EQ(Load<u32>(mem, again), 1u);
}

TEST_F(GuestSelect, AtMostSixtyFourHandlesOfASetAreLookedAt) {
  SendToGuest(8);
  DatagramWaits();
  // The readable socket in place 64 of a set whose count says 100 is not looked at.
  const u32 past = Allocate(260 + 16);
  Store<u32>(mem, past, 100);
  // The 64 places that are read hold unknown handles, so only a read past the limit could make the
  // result nonzero.
  for (u32 i = 0; i < 64; ++i) Store<u32>(mem, past + 4 + 4 * i, 0x5000);
  Store<u32>(mem, past + 260, guest);
  EXPECT_EQ(Call("hle_select", {100, past, 0, 0, Timeout(0, 0)}), 0u);
  EXPECT_EQ(Load<u32>(mem, past), 0u);
  // In place 63 it is.
  Store<u32>(mem, past, 100);
  Store<u32>(mem, past + 4 + 4 * 63, guest);
  EXPECT_EQ(Call("hle_select", {100, past, 0, 0, Timeout(0, 0)}), 1u);
  // The ready handle moves from place 63 to the front of the array.
  EXPECT_EQ(Load<u32>(mem, past + 4), guest);
}

}  // namespace
}  // namespace qv::xnet::guest_transfer_test
