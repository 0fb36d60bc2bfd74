/*
 * Wraps the host's IPv4 sockets in two layers. The first serves callers that think in host-order
 * addresses: blocking UDP sockets, text conversion and name lookup, with failure told by a bool,
 * -1 or an empty list. The second speaks Winsock: addresses come as 16-byte wire records, options
 * and flags by Winsock's numbers, and errors go back through WsaError. Its sockets are
 * nonblocking, so a caller that gets kWsaEwouldblock waits with WaitSocket or PollSockets and
 * tries again. The one state shared between calls is the replaceable resolver, guarded by a mutex.
 */
#include "platform/udp_socket.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

namespace qv::platform {
namespace {

// Ipv4Address holds ip and port in host order, the kernel wants network order; FromSockaddr is the
// way back.
sockaddr_in ToSockaddr(const Ipv4Address& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr = htonl(address.ip);
  out.sin_port = htons(address.port);
  return out;
}

Ipv4Address FromSockaddr(const sockaddr_in& in) {
  return {ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

int Fd(SocketHandle socket) {
  return static_cast<int>(socket);
}

// Guards g_resolver, which a test may replace while another thread resolves a name.
std::mutex g_resolver_mutex;
Resolver g_resolver;

}  // namespace

SocketHandle CreateUdpSocket() {
  // This socket blocks, unlike those from OpenSocket, so SetReceiveTimeout has an effect on
  // ReceiveFrom. SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : fd;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) ::close(Fd(socket));
}

bool BindUdp(SocketHandle socket, uint16_t port) {
  // Address 0 binds on all interfaces. With port 0 the kernel picks a free port, which
  // LocalAddress can then read.
  return BindUdpAddress(socket, {0, port});
}

bool BindUdpAddress(SocketHandle socket, const Ipv4Address& local) {
  if (socket == kInvalidSocket) return false;
  const sockaddr_in address = ToSockaddr(local);
  return ::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool ConnectUdp(SocketHandle socket, const Ipv4Address& to) {
  if (socket == kInvalidSocket) return false;
  const sockaddr_in address = ToSockaddr(to);
  // Connecting a datagram socket sends nothing: it fixes the default peer, and the kernel then
  // drops datagrams from other senders.
  return ::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool LocalAddress(SocketHandle socket, Ipv4Address& address) {
  if (socket == kInvalidSocket) return false;
  sockaddr_in local{};
  socklen_t size = sizeof(local);
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
  if (local.sin_family != AF_INET) return false;
  address = FromSockaddr(local);
  return true;
}

bool SendTo(SocketHandle socket, const void* data, size_t size, const Ipv4Address& to) {
  if (socket == kInvalidSocket) return false;
  const sockaddr_in address = ToSockaddr(to);
  const ssize_t sent = ::sendto(Fd(socket), data, size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // The sign is tested before the cast, since -1 as size_t would be a huge count.
  return sent >= 0 && static_cast<size_t>(sent) == size;
}

// Returns the datagram's length, where 0 is a valid empty datagram, or -1 on failure, which
// includes an expired receive timeout. The part of a datagram beyond capacity is lost. from is
// written on success alone.
int ReceiveFrom(SocketHandle socket, void* buffer, size_t capacity, Ipv4Address& from) {
  if (socket == kInvalidSocket) return -1;
  for (;;) {
    sockaddr_in source{};
    socklen_t size = sizeof(source);
    const ssize_t got =
        ::recvfrom(Fd(socket), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&source), &size);
    // A signal that interrupts the wait is no failure for the caller, so the call is made again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || source.sin_family != AF_INET) return -1;
    from = FromSockaddr(source);
    return static_cast<int>(got);
  }
}

// Splits the time into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero means no
// timeout to the kernel, so a receive then waits without limit.
bool SetReceiveTimeout(SocketHandle socket, uint32_t milliseconds) {
  if (socket == kInvalidSocket) return false;
  timeval wait{};
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  wait.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) == 0;
}

bool ReceiveTimeout(SocketHandle socket, uint32_t& milliseconds) {
  if (socket == kInvalidSocket) return false;
  timeval wait{};
  socklen_t size = sizeof(wait);
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &wait, &size) != 0) return false;
  // The kernel may have rounded the time to its own clock ticks, so the value can differ a little
  // from the one set.
  milliseconds = static_cast<uint32_t>(wait.tv_sec * 1000 + wait.tv_usec / 1000);
  return true;
}

// inet_pton takes four decimal parts and no short forms such as "127.1". ip is left as it was when
// the text is refused.
bool ParseIpv4(const std::string& text, uint32_t& ip) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  ip = ntohl(address.s_addr);
  return true;
}

std::string FormatIpv4(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
         std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

std::vector<Ipv4Address> ResolveIpv4(const std::string& host, const std::string& port) {
  {
    std::lock_guard<std::mutex> hold(g_resolver_mutex);
    // The replacement runs with the mutex held, so it must not call ResolveIpv4 or
    // SetResolverForTest itself.
    if (g_resolver) return g_resolver(host, port);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  // The port must be a number; a service name such as "http" makes the lookup fail.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<Ipv4Address> addresses;
  // A failed lookup and a host without IPv4 addresses both give an empty list.
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    if (at->ai_family != AF_INET || at->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in in{};
    // Copied out, not read through a cast pointer, which keeps clear of alignment and aliasing
    // rules.
    std::memcpy(&in, at->ai_addr, sizeof(in));
    addresses.push_back(FromSockaddr(in));
  }
  ::freeaddrinfo(found);
  return addresses;
}

// An empty Resolver brings the getaddrinfo path back.
void SetResolverForTest(Resolver resolver) {
  std::lock_guard<std::mutex> hold(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

}  // namespace qv::platform

namespace qv::platform {
namespace {

// Winsock's own numbers, kept apart from the host's macros because the two differ: SO_REUSEADDR is
// 4 here and 2 on x86 Linux. HostOption, HostMessageFlags and SocketIoctl translate them.
constexpr uint32_t kWsaSolSocket = 0xFFFF;
constexpr uint32_t kWsaIpprotoTcp = 6;
constexpr uint32_t kWsaReuseAddr = 0x4;
constexpr uint32_t kWsaKeepAlive = 0x8;
constexpr uint32_t kWsaBroadcast = 0x20;
constexpr uint32_t kWsaLinger = 0x80;
constexpr uint32_t kWsaSendBuffer = 0x1001;
constexpr uint32_t kWsaReceiveBuffer = 0x1002;
constexpr uint32_t kWsaSendTimeout = 0x1005;
constexpr uint32_t kWsaReceiveTimeout = 0x1006;
constexpr uint32_t kWsaError = 0x1007;
constexpr uint32_t kWsaType = 0x1008;
constexpr uint32_t kWsaNoDelay = 1;
constexpr uint32_t kWsaFionread = 0x4004667F;
constexpr uint32_t kWsaSiocatmark = 0x40047307;
constexpr uint32_t kWsaMessageFlags = 0x1 | 0x2 | 0x4;  // MSG_OOB, MSG_PEEK, MSG_DONTROUTE

// The console's record is laid out as sockaddr_in is on this host: a little-endian
// 16-bit family, then port and address as the wire has them, then eight bytes.
sockaddr_in FromWire(const WireAddress& wire) {
  sockaddr_in out{};
  // The copies below rely on both records being the same size.
  static_assert(sizeof(out) == sizeof(wire));
  uint16_t family = 0;
  std::memcpy(&family, wire.data(), 2);
  // The family is passed on unchecked, so it is the kernel that accepts or refuses it. Port and
  // address are copied without a byte swap because both sides hold them in network order.
  out.sin_family = family;
  std::memcpy(&out.sin_port, wire.data() + 2, 2);
  std::memcpy(&out.sin_addr.s_addr, wire.data() + 4, 4);
  return out;
}

// The reverse of FromWire. Port 80 ends up as the bytes 00 50, and the last eight bytes stay zero.
WireAddress ToWire(const sockaddr_in& in) {
  WireAddress wire{};
  const uint16_t family = in.sin_family;
  std::memcpy(wire.data(), &family, 2);
  std::memcpy(wire.data() + 2, &in.sin_port, 2);
  std::memcpy(wire.data() + 4, &in.sin_addr.s_addr, 4);
  return wire;
}

// A failed query counts as "not a datagram socket". The query can overwrite errno, so
// DatagramError works on an error value taken beforehand.
bool IsDatagram(int fd) {
  int type = 0;
  socklen_t size = sizeof(type);
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM;
}

// Linux reports an ICMP port-unreachable on a datagram socket as a refused connection.
int DatagramError(int fd, int host_error) {
  // On a stream socket a refused connection keeps its own code.
  if (host_error == ECONNREFUSED && IsDatagram(fd)) return kWsaEconnreset;
  return WsaError(host_error);
}

// Translates bit by bit, as the host's values need not match Winsock's. An unknown bit refuses the
// whole call and leaves host untouched.
bool HostMessageFlags(uint32_t flags, int& host) {
  if ((flags & ~kWsaMessageFlags) != 0) return false;
  host = ((flags & 1) ? MSG_OOB : 0) | ((flags & 2) ? MSG_PEEK : 0) |
         ((flags & 4) ? MSG_DONTROUTE : 0);
  return true;
}

// memcpy because the caller's bytes may lie at any alignment; the word is read in host byte order.
uint32_t LoadWord(const uint8_t* value) {
  uint32_t word = 0;
  std::memcpy(&word, value, 4);
  return word;
}

// The host's name of a Winsock option and whether its value is a plain int.
enum class OptionForm { kNone, kInt, kLinger, kMilliseconds, kError };
// On kNone the out arguments may be half filled (the level without the option), so callers must
// test the form before they use them.
OptionForm HostOption(uint32_t level, uint32_t option, int& host_level, int& host_option) {
  if (level == kWsaIpprotoTcp) {
    host_level = IPPROTO_TCP;
    if (option == kWsaNoDelay) {
      host_option = TCP_NODELAY;
      return OptionForm::kInt;
    }
    return OptionForm::kNone;
  }
  if (level != kWsaSolSocket) return OptionForm::kNone;
  host_level = SOL_SOCKET;
  switch (option) {
    case kWsaReuseAddr:
      host_option = SO_REUSEADDR;
      return OptionForm::kInt;
    case kWsaKeepAlive:
      host_option = SO_KEEPALIVE;
      return OptionForm::kInt;
    case kWsaBroadcast:
      host_option = SO_BROADCAST;
      return OptionForm::kInt;
    case kWsaSendBuffer:
      host_option = SO_SNDBUF;
      return OptionForm::kInt;
    case kWsaReceiveBuffer:
      host_option = SO_RCVBUF;
      return OptionForm::kInt;
    // Passed through as a plain int: 1 for stream and 2 for datagram mean the same to Winsock and
    // to x86 Linux.
    case kWsaType:
      host_option = SO_TYPE;
      return OptionForm::kInt;
    case kWsaLinger:
      host_option = SO_LINGER;
      return OptionForm::kLinger;
    case kWsaSendTimeout:
      host_option = SO_SNDTIMEO;
      return OptionForm::kMilliseconds;
    case kWsaReceiveTimeout:
      host_option = SO_RCVTIMEO;
      return OptionForm::kMilliseconds;
    // A form of its own because the value is a host errno that SocketGetOption must translate, and
    // because SocketSetOption refuses it.
    case kWsaError:
      host_option = SO_ERROR;
      return OptionForm::kError;
    default:
      return OptionForm::kNone;
  }
}

}  // namespace

// Turns a host errno into the Winsock code. Several host errors may share one code, so the mapping
// cannot be reversed. An errno without a case becomes kWsaEinval, so a failure is not mistaken for
// 0, success.
int WsaError(int host_error) {
  switch (host_error) {
    case 0:
      return 0;
    case EINTR:
      return kWsaEintr;
    case EBADF:
      return 10009;
    case EACCES:
      return 10013;
    case EFAULT:
      return kWsaEfault;
    case EINVAL:
      return kWsaEinval;
    case EMFILE:
    case ENFILE:
      return 10024;
    // EWOULDBLOCK is the same number as EAGAIN on Linux and needs no case. EINPROGRESS joins them
    // because Winsock reports a nonblocking connect under way as would-block.
    case EAGAIN:
    case EINPROGRESS:
      return kWsaEwouldblock;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return kWsaEnotsock;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return kWsaEnoprotoopt;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return kWsaEsocktnosupport;
    case EOPNOTSUPP:
      return kWsaEopnotsupp;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return kWsaEafnosupport;
    case EADDRINUSE:
      return kWsaEaddrinuse;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM:
      return kWsaEnobufs;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case EPIPE:
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return kWsaEtimedout;
    case ECONNREFUSED:
      return kWsaEconnrefused;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    default:
      return kWsaEinval;
  }
}

// Opens the socket nonblocking, so the calls below return at once instead of holding up the
// thread. error is set on failure alone.
SocketHandle OpenSocket(bool datagram, int& error) {
  const int fd =
      ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC | SOCK_NONBLOCK,
               datagram ? IPPROTO_UDP : IPPROTO_TCP);
  if (fd < 0) {
    error = WsaError(errno);
    return kInvalidSocket;
  }
  return fd;
}

// Like the other int-returning calls of this half, answers 0 or a Winsock code, not -1 with errno.
int SocketBind(SocketHandle socket, const WireAddress& address) {
  const sockaddr_in in = FromWire(address);
  if (::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0) return 0;
  return WsaError(errno);
}

int SocketConnect(SocketHandle socket, const WireAddress& address) {
  const sockaddr_in in = FromWire(address);
  if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0) return 0;
  // A stream connect normally lands here first with EINPROGRESS, that is kWsaEwouldblock. The
  // caller waits until the socket is writable and then reads the outcome with the kWsaError
  // option.
  return DatagramError(Fd(socket), errno);
}

int SocketListen(SocketHandle socket, int backlog) {
  return ::listen(Fd(socket), backlog) == 0 ? 0 : WsaError(errno);
}

SocketHandle SocketAccept(SocketHandle socket, WireAddress& peer, int& error) {
  sockaddr_in in{};
  socklen_t size = sizeof(in);
  const int fd =
      ::accept4(Fd(socket), reinterpret_cast<sockaddr*>(&in), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    error = WsaError(errno);
    return kInvalidSocket;
  }
  peer = ToWire(in);
  return fd;
}

int SocketShutdown(SocketHandle socket, uint32_t how) {
  // SD_RECEIVE, SD_SEND and SD_BOTH are SHUT_RD, SHUT_WR and SHUT_RDWR.
  if (how > 2) return kWsaEinval;
  return ::shutdown(Fd(socket), static_cast<int>(how)) == 0 ? 0 : WsaError(errno);
}

int SocketName(SocketHandle socket, WireAddress& address) {
  sockaddr_in in{};
  socklen_t size = sizeof(in);
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&in), &size) != 0) {
    return WsaError(errno);
  }
  address = ToWire(in);
  return 0;
}

int SocketSetOption(SocketHandle socket, uint32_t level, uint32_t option, const uint8_t* value,
                    uint32_t length) {
  int host_level = 0;
  int host_option = 0;
  const OptionForm form = HostOption(level, option, host_level, host_option);
  // The option is judged before the buffer, so an unsupported one gives kWsaEnoprotoopt even with
  // a null value.
  if (form == OptionForm::kNone || form == OptionForm::kError) return kWsaEnoprotoopt;
  // Each form reads exactly four bytes; further bytes are ignored.
  if (value == nullptr || length < 4) return kWsaEfault;
  int result = 0;
  if (form == OptionForm::kLinger) {
    // Winsock's linger is two 16-bit fields, the host's two ints. The bytes 01 00 05 00 switch it
    // on with 5 seconds on a little-endian host.
    uint16_t fields[2];
    std::memcpy(fields, value, 4);
    const linger host{fields[0] != 0 ? 1 : 0, fields[1]};
    result = ::setsockopt(Fd(socket), host_level, host_option, &host, sizeof(host));
  } else if (form == OptionForm::kMilliseconds) {
    // Winsock gives milliseconds where Linux wants a timeval: 2500 becomes 2 s and 500000 us, and
    // 0 means no limit.
    const uint32_t ms = LoadWord(value);
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    result = ::setsockopt(Fd(socket), host_level, host_option, &wait, sizeof(wait));
  } else {
    const int host = static_cast<int>(LoadWord(value));
    result = ::setsockopt(Fd(socket), host_level, host_option, &host, sizeof(host));
  }
  return result == 0 ? 0 : WsaError(errno);
}

// The counterpart of SocketSetOption: each form is packed into one 32-bit word, so the caller gets
// four bytes and a length of 4. On failure neither value nor length is changed.
int SocketGetOption(SocketHandle socket, uint32_t level, uint32_t option, uint8_t* value,
                    uint32_t& length) {
  int host_level = 0;
  int host_option = 0;
  const OptionForm form = HostOption(level, option, host_level, host_option);
  if (form == OptionForm::kNone) return kWsaEnoprotoopt;
  if (value == nullptr || length < 4) return kWsaEfault;
  uint32_t word = 0;
  if (form == OptionForm::kLinger) {
    linger host{};
    socklen_t size = sizeof(host);
    if (::getsockopt(Fd(socket), host_level, host_option, &host, &size) != 0) {
      return WsaError(errno);
    }
    // Narrowed back to the two 16-bit fields that SocketSetOption takes.
    const uint16_t fields[2] = {static_cast<uint16_t>(host.l_onoff != 0),
                                static_cast<uint16_t>(host.l_linger)};
    std::memcpy(&word, fields, 4);
  } else if (form == OptionForm::kMilliseconds) {
    timeval wait{};
    socklen_t size = sizeof(wait);
    if (::getsockopt(Fd(socket), host_level, host_option, &wait, &size) != 0) {
      return WsaError(errno);
    }
    word = static_cast<uint32_t>(wait.tv_sec * 1000 + wait.tv_usec / 1000);
  } else {
    int host = 0;
    socklen_t size = sizeof(host);
    if (::getsockopt(Fd(socket), host_level, host_option, &host, &size) != 0) {
      return WsaError(errno);
    }
    // Reading SO_ERROR also clears it, so a pending error is reported once. With nothing pending,
    // host is 0 and so is the answer.
    word = form == OptionForm::kError ? static_cast<uint32_t>(WsaError(host))
                                      : static_cast<uint32_t>(host);
  }
  std::memcpy(value, &word, 4);
  length = 4;
  return 0;
}

// Answers two queries, the unread byte count and the urgent mark; another command gives
// kWsaEinval. value is written on success alone.
int SocketIoctl(SocketHandle socket, uint32_t command, uint32_t& value) {
  if (command == kWsaFionread) {
    int pending = 0;
    if (::ioctl(Fd(socket), FIONREAD, &pending) != 0) return WsaError(errno);
    value = static_cast<uint32_t>(pending);
    return 0;
  }
  if (command == kWsaSiocatmark) {
    const int at_mark = ::sockatmark(Fd(socket));
    if (at_mark < 0) return WsaError(errno);
    // Winsock answers TRUE while no urgent byte waits to be read, the host at the byte.
    value = at_mark == 1 ? 0 : 1;
    return 0;
  }
  return kWsaEinval;
}

int64_t SocketSend(SocketHandle socket, const void* data, size_t size, uint32_t flags, int& error) {
  int host_flags = 0;
  if (!HostMessageFlags(flags, host_flags)) {
    error = kWsaEopnotsupp;
    return -1;
  }
  // Without MSG_NOSIGNAL, a send to a stream whose peer has gone would raise SIGPIPE and by
  // default end the process. With it the call fails with EPIPE, which becomes 10058. A stream may
  // take fewer bytes than size, so the caller must look at the count returned.
  const ssize_t sent = ::send(Fd(socket), data, size, host_flags | MSG_NOSIGNAL);
  if (sent < 0) error = DatagramError(Fd(socket), errno);
  return sent;
}

int64_t SocketReceive(SocketHandle socket, void* buffer, size_t size, uint32_t flags, int& error) {
  int host_flags = 0;
  if (!HostMessageFlags(flags, host_flags)) {
    error = kWsaEopnotsupp;
    return -1;
  }
  // On a stream, 0 for a nonzero size means the peer has ended its side; on a datagram socket it
  // is an empty datagram. Neither sets error.
  const ssize_t got = ::recv(Fd(socket), buffer, size, host_flags);
  if (got < 0) error = DatagramError(Fd(socket), errno);
  return got;
}

int64_t SocketSendTo(SocketHandle socket, const void* data, size_t size, const WireAddress& to,
                     int& error) {
  const sockaddr_in in = FromWire(to);
  const ssize_t sent = ::sendto(Fd(socket), data, size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&in), sizeof(in));
  if (sent < 0) error = DatagramError(Fd(socket), errno);
  return sent;
}

int64_t SocketReceiveFrom(SocketHandle socket, void* buffer, size_t size, WireAddress& from,
                          int& error) {
  sockaddr_in in{};
  socklen_t length = sizeof(in);
  const ssize_t got =
      ::recvfrom(Fd(socket), buffer, size, 0, reinterpret_cast<sockaddr*>(&in), &length);
  if (got < 0) {
    error = DatagramError(Fd(socket), errno);
    return got;
  }
  // The kernel gives no sender for a connected stream socket, so from is then all zero instead of
  // a half-filled address.
  from = length >= sizeof(in) && in.sin_family == AF_INET ? ToWire(in) : WireAddress{};
  return got;
}

// Polls all entries together and returns how many have a result, or -1 with error. A negative time
// waits without limit, 0 just looks. fds and entries run in parallel: index i is the same socket
// in both.
int PollSockets(std::vector<PollEntry>& entries, int milliseconds, int& error) {
  std::vector<pollfd> fds(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = Fd(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].want_read ? POLLIN : 0) |
                                       (entries[i].want_write ? POLLOUT : 0) |
                                       (entries[i].want_error ? POLLPRI : 0));
  }
  int ready = 0;
  do {
    ready = ::poll(fds.data(), fds.size(), milliseconds < 0 ? -1 : milliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    error = WsaError(errno);
    return -1;
  }
  // poll's own count is dropped, because the kernel also reports errors and hang-ups nobody asked
  // for. An entry counts when a wanted flag is set, and once even if it is both readable and
  // writable.
  ready = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const short got = fds[i].revents;
    PollEntry& e = entries[i];
    e.readable = e.want_read && (got & POLLIN) != 0;
    e.writable = e.want_write && (got & POLLOUT) != 0;
    // POLLERR needs no request in events, so a failed connect shows up here as well as urgent
    // data.
    e.failed = e.want_error && (got & (POLLPRI | POLLERR)) != 0;
    if (e.readable || e.writable || e.failed) ++ready;
  }
  return ready;
}

// Waits for one socket to become readable or writable. False means that the time ran out or poll
// itself failed.
bool WaitSocket(SocketHandle socket, bool write, int milliseconds) {
  // Any event ends the wait: an error or a hang-up is for the next try to report.
  pollfd fd{Fd(socket), static_cast<short>(write ? POLLOUT : POLLIN), 0};
  int ready = 0;
  do {
    ready = ::poll(&fd, 1, milliseconds < 0 ? -1 : milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace qv::platform
