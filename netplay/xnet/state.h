#pragma once
// The guest network emulation's process-wide state and the helpers its three parts share
// (sockets, addresses and transfer). Locks: the socket lock before the peer lock; the
// settings and join locks with neither held; the random lock alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "netplay/xnet/guest_network.h"

namespace qv::xnet {

struct GuestBuffer {
  u32 address = 0;
  u32 length = 0;
};

struct PendingReceive {
  u32 handle = 0;
  u32 overlapped = 0;
  u32 source = 0;
  u32 source_length = 0;
  std::vector<GuestBuffer> buffers;
  uint8_t* mem = nullptr;  // the guest space the receive writes into
};

struct State {
  std::mutex socket_lock;
  std::unordered_map<u32, GuestSocket> sockets;
  u32 next_handle = kFirstHandle;
  std::vector<PendingReceive> pending;
  std::unordered_map<u32, std::array<u8, 36>> known_addresses;
  std::array<u8, 8> key_id{};

  std::mutex peer_lock;
  std::unordered_map<uint64_t, u16> peer_ports;
  std::vector<u32> recent_peers;
  std::atomic<u32> last_public_peer{0};

  std::mutex join_lock;
  std::string join_text;
  u32 join_address = 0;

  std::atomic<u32> instance{0};
  std::atomic<u32> local_address{0};
};

// Made on first use and never destroyed.
State& TheState();

// The calling thread's last socket error.
u32& LastError();
// Stores the error and gives SOCKET_ERROR.
u32 Fail(int error);
// A host error as the guest sees it where it is reset as would-block.
int ResetAsWouldBlock(int error);

// The wire form of a guest socket address and back; an address word and port as they stand.
platform::WireAddress ReadAddress(const uint8_t* mem, u32 address);
void WriteAddress(uint8_t* mem, u32 address, const platform::WireAddress& wire);
u32 WireIp(const platform::WireAddress& wire);
u16 WirePort(const platform::WireAddress& wire);
platform::WireAddress MakeWire(u32 ip, u16 port);
// An IPv4 address of the resolver (a << 24 | ...) as an address word in memory order.
u32 FromHostOrder(uint32_t ip);

// [address, address + length) inside the 4 GB space; an address of 0 may stand for none.
inline bool InGuestSpace(u32 address, uint64_t length) {
  return InSpace(address, length);
}
inline bool OptionalInGuestSpace(u32 address, uint64_t length) {
  return address == 0 || InSpace(address, length);
}

// Signals the kernel object of a guest event handle, when there is one.
void SignalEvent(u32 handle);
void ResetEvent(u32 handle);

// The overlapped worker's body; runs until the process ends.
void OverlappedWorker();
// One datagram into the buffers, with the socket lock held: the bytes copied, or -1 with
// the error.
int64_t ReceiveDatagram(uint8_t* mem, u32 handle, platform::SocketHandle host,
                        const std::vector<GuestBuffer>& buffers, u32 source, u32 source_length,
                        int& error);

// The limited lines of the transfer part counted again.
void ResetTransferLinesForTest();

}  // namespace qv::xnet
