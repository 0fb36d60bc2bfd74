#pragma once
// The console's socket and XNet calls over the host's sockets, for an image that plays over
// a local network: copies of a title find each other on the network, reach the co-op host
// address the player sets and the peers learned from their datagrams, and up to eight
// copies on one PC (`--instance N`) each play on their own loopback address. This game's
// image binds none of the entries; only CloseGuestSockets runs, at a relaunch.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "runtime/guest.h"

namespace qv::xnet {

// Guest records, in the console's layouts. Addresses and ports stand in network byte
// order, as the wire has them: an address word's low byte is its first part.
struct SocketAddress : GuestRecord<16> {
  auto family() const { return Field<u16, 0>(); }
  auto port() const { return Field<u16, 2>(); }
  auto address() const { return Field<u32, 4>(); }
};
struct WsaData : GuestRecord<400> {
  auto version() const { return Field<u16, 0>(); }
  auto high_version() const { return Field<u16, 2>(); }
};
struct XnAddr : GuestRecord<36> {
  auto address() const { return Field<u32, 0>(); }
  auto online_address() const { return Field<u32, 4>(); }
  auto online_port() const { return Field<u16, 8>(); }
  auto ethernet() const { return Field<u8[6], 10>(); }
  auto online_id() const { return Field<u8[20], 16>(); }
};
struct XnDns : GuestRecord<40> {
  auto status() const { return Field<s32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
  auto addresses() const { return Field<u32[8], 8>(); }
};
struct WsaBuf : GuestRecord<8> {
  auto length() const { return Field<u32, 0>(); }
  auto buffer() const { return Field<u32, 4>(); }
};
struct WsaOverlapped : GuestRecord<20> {
  auto status() const { return Field<u32, 0>(); }
  auto transferred() const { return Field<u32, 4>(); }
  auto event() const { return Field<u32, 16>(); }
};
struct FdSet : GuestRecord<260> {
  auto count() const { return Field<u32, 0>(); }
  auto handles() const { return Field<u32[64], 4>(); }
};
struct TimeVal : GuestRecord<8> {
  auto seconds() const { return Field<s32, 0>(); }
  auto microseconds() const { return Field<s32, 4>(); }
};

// Winsock and XNet numbers the guest sees.
constexpr u32 kSocketError = 0xFFFFFFFF;  // SOCKET_ERROR and INVALID_SOCKET
constexpr u32 kWsaIoPending = 997;
constexpr u32 kWsaIoIncomplete = 996;
constexpr u32 kWsaOperationAborted = 995;
constexpr u32 kWsaHostNotFound = 11001;
constexpr u32 kStatusPending = 259;
constexpr u32 kFionbio = 0x8004667E;
constexpr u32 kFirstHandle = 0x100;
constexpr u32 kBroadcast = 0xFFFFFFFF;

// What the socket table keeps for a guest handle.
struct GuestSocket {
  platform::SocketHandle host = platform::kInvalidSocket;
  u8 datagram = 0;
  u8 non_blocking = 0;
  u16 bound_port = 0;  // network byte order; 0 until a guest bind
};

// The one-time start-up: the local address, its line and the overlapped worker.
void Start();
u32 AddSocket(platform::SocketHandle host, bool datagram);
// A copy; an unknown handle gives an invalid host socket and flags of 0.
GuestSocket FindSocket(u32 handle);
// "%u.%u.%u.%u" of the four bytes in memory order; the address with ":" and the port.
std::string FormatIp(u32 address);
std::string FormatAddress(const platform::WireAddress& address);

bool IsPrivateAddress(u32 address);
// The co-op host setting's address, resolved whenever its trimmed text changes; 0 for none.
u32 CoopHostAddress();
// The records a datagram from a public source updates; the caller holds the socket lock.
void NotePeer(const platform::WireAddress& source, u32 receiving_handle);
void FillRandom(uint8_t* mem, u32 address, u32 count);
// The last public peer, the recent peers (oldest first) and a noted peer port (0: none).
u32 LastPublicPeer();
std::vector<u32> RecentPeers();
u16 PeerPort(u32 address, u16 bound_port);
// The address records the translation stored, by translated address.
bool KnownAddress(u32 address, std::array<u8, 36>& record);

// Where one datagram to `destination` goes, in order; `last_counts` is whether the last
// send's result is the result (a broadcast from a loopback instance gives the length).
struct Destinations {
  std::vector<platform::WireAddress> to;
  bool last_counts = true;
};
Destinations DatagramDestinations(const platform::WireAddress& destination);

// A guest entry as an image's generated function table names it.
struct EntryRow {
  const char* name;
  HostFunction function;
  CallShape shape;
};
// The 36 entries, each a stdcall runtime entry.
std::span<const EntryRow> GuestNetworkEntries();
HostFunction FindEntry(const char* name);

// The entries, by the console functions whose shapes they have. A guest buffer, record,
// list or length word that does not lie inside the 4 GB space fails with WSAEFAULT
// (10014) before the host is asked: SOCKET_ERROR with that error from the socket calls,
// FALSE with it from WSAGetOverlappedResult, the number itself from WSAStartup and the
// XNet calls.
u32 hle_XNetStartup(Env& g, u32 parameters);
u32 hle_WSAStartup(Env& g, u32 version, Guest<WsaData> data);
u32 hle_WSAGetLastError(Env& g);
u32 hle_XNet_ReturnZero(Env& g);
u32 hle_XNet_IgnoreOneArgument(Env& g, u32 argument);
u32 hle_socket(Env& g, u32 family, u32 type, u32 protocol);
u32 hle_closesocket(Env& g, u32 s);
u32 hle_shutdown(Env& g, u32 s, u32 how);
u32 hle_ioctlsocket(Env& g, u32 s, u32 command, u32 pointer);
u32 hle_setsockopt(Env& g, u32 s, u32 level, u32 option, u32 value, u32 length);
u32 hle_getsockopt(Env& g, u32 s, u32 level, u32 option, u32 value, u32 length_pointer);
u32 hle_getsockname(Env& g, u32 s, Guest<SocketAddress> name, u32 length_pointer);
u32 hle_bind(Env& g, u32 s, Guest<SocketAddress> name, u32 length);
u32 hle_connect(Env& g, u32 s, Guest<SocketAddress> name, u32 length);
u32 hle_listen(Env& g, u32 s, u32 backlog);
u32 hle_accept(Env& g, u32 s, Guest<SocketAddress> address, u32 length_pointer);

u32 hle_XNetGetEthernetLinkStatus(Env& g);
u32 hle_XNetGetTitleXnAddr(Env& g, Guest<XnAddr> record);
u32 hle_XNetXnAddrToInAddr(Env& g, Guest<XnAddr> record, u32 key_id, u32 address_out);
u32 hle_XNetInAddrToXnAddr(Env& g, u32 address, Guest<XnAddr> record_out, u32 key_id_out);
u32 hle_XNetRandom(Env& g, u32 buffer, u32 count);
u32 hle_XNetCreateKey(Env& g, u32 key_id, u32 key);
u32 hle_XNetRegisterKey(Env& g, u32 key_id, u32 key);
u32 hle_XNetDnsLookup(Env& g, u32 name, u32 event, u32 result_pointer);
u32 hle_XNetDnsRelease(Env& g, Guest<XnDns> record);

u32 hle_recv(Env& g, u32 s, u32 buffer, u32 length, u32 flags);
u32 hle_send(Env& g, u32 s, u32 buffer, u32 length, u32 flags);
u32 hle_recvfrom(Env& g, u32 s, u32 buffer, u32 length, u32 flags, Guest<SocketAddress> source,
                 u32 source_length);
u32 hle_sendto(Env& g, u32 s, u32 buffer, u32 length, u32 flags, Guest<SocketAddress> destination,
               u32 destination_length);
u32 hle_WSARecv(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 received, u32 flags,
                Guest<WsaOverlapped> overlapped, u32 routine);
u32 hle_WSARecvFrom(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 received, u32 flags,
                    Guest<SocketAddress> source, u32 source_length, Guest<WsaOverlapped> overlapped,
                    u32 routine);
u32 hle_WSASend(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 sent, u32 flags,
                Guest<WsaOverlapped> overlapped, u32 routine);
u32 hle_WSASendTo(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 sent, u32 flags,
                  Guest<SocketAddress> destination, u32 destination_length,
                  Guest<WsaOverlapped> overlapped, u32 routine);
u32 hle_WSAGetOverlappedResult(Env& g, u32 s, Guest<WsaOverlapped> overlapped, u32 transferred,
                               u32 wait, u32 flags);
u32 hle_WSACancelOverlappedIO(Env& g, u32 s);
u32 hle_select(Env& g, u32 count, Guest<FdSet> read_set, Guest<FdSet> write_set,
               Guest<FdSet> error_set, Guest<TimeVal> timeout);

// Test hooks: start-up with this local address in place of the probe (the instance number
// still from the command line); the blocking connect's limit in place of 10 s; the limited
// lines counted again.
void StartForTest(u32 local_address);
void SetConnectWaitForTest(int milliseconds);
// select's wait over no sockets calls this in place of sleeping (null: sleeps again).
void SetIdleSleepForTest(void (*sleep)(int64_t milliseconds));
void ResetLinesForTest();

}  // namespace qv::xnet

namespace qv::netplay {

// Closes every guest socket and drops the pending receives unwritten; the handle counter
// and the address, peer and key records stay.
void CloseGuestSockets();

}  // namespace qv::netplay
