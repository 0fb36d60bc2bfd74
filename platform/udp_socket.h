#pragma once
// IPv4 sockets and the name resolver: what online co-op and the guest network emulation
// need of the host's network calls. Online co-op's addresses and ports are in host byte
// order; the calls convert.

#include <array>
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

// The guest network emulation's socket calls: IPv4 streams and datagrams with the
// console's Winsock numbering. Socket addresses are the 16 bytes of the console's record
// (family, port and address as the wire has them); option levels and names, ioctl
// commands and every error are Winsock's numbers (kWsa...), which the calls translate.
namespace qv::platform {

using WireAddress = std::array<uint8_t, 16>;

constexpr int kWsaEintr = 10004;
constexpr int kWsaEfault = 10014;
constexpr int kWsaEinval = 10022;
constexpr int kWsaEwouldblock = 10035;
constexpr int kWsaEnotsock = 10038;
constexpr int kWsaEnoprotoopt = 10042;
constexpr int kWsaEsocktnosupport = 10044;
constexpr int kWsaEopnotsupp = 10045;
constexpr int kWsaEafnosupport = 10047;
constexpr int kWsaEaddrinuse = 10048;
constexpr int kWsaEconnreset = 10054;
constexpr int kWsaEnobufs = 10055;
constexpr int kWsaEtimedout = 10060;
constexpr int kWsaEconnrefused = 10061;

// The Winsock number of a host error number.
int WsaError(int host_error);

// A non-blocking IPv4 TCP (stream) or UDP socket, or kInvalidSocket with the error.
SocketHandle OpenSocket(bool datagram, int& error);
// Each gives 0 or a Winsock error.
int SocketBind(SocketHandle socket, const WireAddress& address);
// A connect still under way gives kWsaEwouldblock.
int SocketConnect(SocketHandle socket, const WireAddress& address);
int SocketListen(SocketHandle socket, int backlog);
// The new connection, made non-blocking, and its peer; kInvalidSocket with the error.
SocketHandle SocketAccept(SocketHandle socket, WireAddress& peer, int& error);
int SocketShutdown(SocketHandle socket, uint32_t how);
int SocketName(SocketHandle socket, WireAddress& address);
// SOL_SOCKET (0xFFFF) and IPPROTO_TCP (6) options by their Winsock names and value forms;
// others give kWsaEnoprotoopt.
int SocketSetOption(SocketHandle socket, uint32_t level, uint32_t option, const uint8_t* value,
                    uint32_t length);
// `length` holds the room at `value` and receives the bytes written.
int SocketGetOption(SocketHandle socket, uint32_t level, uint32_t option, uint8_t* value,
                    uint32_t& length);
// FIONREAD (0x4004667F) and SIOCATMARK (0x40047307); others give kWsaEinval.
int SocketIoctl(SocketHandle socket, uint32_t command, uint32_t& value);
// Bytes moved, or -1 with the error. Flags are Winsock's (MSG_OOB 1, MSG_PEEK 2,
// MSG_DONTROUTE 4); a stream send never raises a signal. On a datagram socket the host's
// report of an ICMP port-unreachable comes back as kWsaEconnreset, as Winsock names it.
int64_t SocketSend(SocketHandle socket, const void* data, size_t size, uint32_t flags, int& error);
int64_t SocketReceive(SocketHandle socket, void* buffer, size_t size, uint32_t flags, int& error);
int64_t SocketSendTo(SocketHandle socket, const void* data, size_t size, const WireAddress& to,
                     int& error);
// `from` is the sender's record (all zero when the host names none).
int64_t SocketReceiveFrom(SocketHandle socket, void* buffer, size_t size, WireAddress& from,
                          int& error);

struct PollEntry {
  SocketHandle socket = kInvalidSocket;
  bool want_read = false;
  bool want_write = false;
  bool want_error = false;
  bool readable = false;  // set by PollSockets
  bool writable = false;
  bool failed = false;  // an error or urgent data
};
// Waits up to `milliseconds` (negative: no limit) for any entry; the number of entries
// ready, or -1 with the error.
int PollSockets(std::vector<PollEntry>& entries, int milliseconds, int& error);
// True once the socket is readable (or writable) within the time; false on the time-out
// or a failure.
bool WaitSocket(SocketHandle socket, bool write, int milliseconds);

}  // namespace qv::platform
