#pragma once
// Loopback helpers of the network tests: a free port, sockets on 127.0.0.x, bounded
// receives and the synthetic image marked lockstep-capable.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "runtime/dispatch.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::netplay::testing {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// A UDP socket bound to the address on a port the system chose; its address in `bound`.
inline platform::SocketHandle BoundSocket(platform::Ipv4Address& bound, uint32_t ip = kLoopback) {
  const platform::SocketHandle socket = platform::CreateUdpSocket();
  platform::BindUdpAddress(socket, {ip, 0});
  platform::LocalAddress(socket, bound);
  return socket;
}

// A port nobody holds right now.
inline uint16_t FreePort() {
  platform::Ipv4Address bound;
  const platform::SocketHandle socket = BoundSocket(bound);
  platform::CloseSocket(socket);
  return bound.port;
}

// The next datagram, waiting at most 10 s; empty on the time-out.
inline std::vector<uint8_t> Receive(platform::SocketHandle socket,
                                    platform::Ipv4Address* from = nullptr) {
  platform::SetReceiveTimeout(socket, 10000);
  std::vector<uint8_t> bytes(1500);
  platform::Ipv4Address source;
  const int got = platform::ReceiveFrom(socket, bytes.data(), bytes.size(), source);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  if (from != nullptr) *from = source;
  return bytes;
}

// Registers a copy of the synthetic image with the lockstep-capable mark.
inline void RegisterLockstepCapableImage() {
  static const dispatch::Image image = [] {
    dispatch::Image copy = synthetic::Image();
    copy.lockstep_capable = true;
    return copy;
  }();
  dispatch::RegisterImage(image);
}

}  // namespace qv::netplay::testing
