#pragma once
// IPv4 UDP sockets and the name resolver: what online co-op needs of the host's network
// calls. Addresses and ports are in host byte order here; the calls convert.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::platform {

using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 address with a port; all zero is "any address, any port".
struct Ipv4Address {
  uint32_t ip = 0;  // a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
  uint16_t port = 0;

  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// A datagram socket, or kInvalidSocket.
SocketHandle CreateUdpSocket();
void CloseSocket(SocketHandle socket);
// Binds to the port (0: any) on every local address.
bool BindUdp(SocketHandle socket, uint16_t port);
// Binds to one local address and port.
bool BindUdpAddress(SocketHandle socket, const Ipv4Address& local);
// Fixes the socket's peer; for a datagram socket nothing is sent.
bool ConnectUdp(SocketHandle socket, const Ipv4Address& to);
bool LocalAddress(SocketHandle socket, Ipv4Address& address);
// One whole datagram; false when the host refused it.
bool SendTo(SocketHandle socket, const void* data, size_t size, const Ipv4Address& to);
// Blocks for one datagram (up to the receive time-out, when one is set); the bytes kept
// (a longer datagram is cut to `capacity`), or -1 on an error or the time-out.
int ReceiveFrom(SocketHandle socket, void* buffer, size_t capacity, Ipv4Address& from);
// 0 clears the time-out: receives then block until a datagram comes.
bool SetReceiveTimeout(SocketHandle socket, uint32_t milliseconds);
// The time-out now set, 0 for none; false when the host cannot tell.
bool ReceiveTimeout(SocketHandle socket, uint32_t& milliseconds);

// Dotted text to an address and back; ParseIpv4 takes only four decimal parts.
bool ParseIpv4(const std::string& text, uint32_t& ip);
std::string FormatIpv4(uint32_t ip);

// The IPv4 datagram addresses of a host name (or numeric address) and a decimal port,
// in the system's order; empty when the name is not found. Names go to the system's
// resolver unless a test hook is set.
std::vector<Ipv4Address> ResolveIpv4(const std::string& host, const std::string& port);
using Resolver =
    std::function<std::vector<Ipv4Address>(const std::string& host, const std::string& port)>;
// Test hook: every resolve asks this instead (empty function: the system again).
void SetResolverForTest(Resolver resolver);

}  // namespace qv::platform
