#include "platform/udp_socket.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace qv::platform {
namespace {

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

std::mutex g_resolver_mutex;
Resolver g_resolver;

}  // namespace

SocketHandle CreateUdpSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : fd;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) ::close(Fd(socket));
}

bool BindUdp(SocketHandle socket, uint16_t port) {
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
  return sent >= 0 && static_cast<size_t>(sent) == size;
}

int ReceiveFrom(SocketHandle socket, void* buffer, size_t capacity, Ipv4Address& from) {
  if (socket == kInvalidSocket) return -1;
  for (;;) {
    sockaddr_in source{};
    socklen_t size = sizeof(source);
    const ssize_t got =
        ::recvfrom(Fd(socket), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&source), &size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || source.sin_family != AF_INET) return -1;
    from = FromSockaddr(source);
    return static_cast<int>(got);
  }
}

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
  milliseconds = static_cast<uint32_t>(wait.tv_sec * 1000 + wait.tv_usec / 1000);
  return true;
}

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
    if (g_resolver) return g_resolver(host, port);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<Ipv4Address> addresses;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    if (at->ai_family != AF_INET || at->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in in{};
    std::memcpy(&in, at->ai_addr, sizeof(in));
    addresses.push_back(FromSockaddr(in));
  }
  ::freeaddrinfo(found);
  return addresses;
}

void SetResolverForTest(Resolver resolver) {
  std::lock_guard<std::mutex> hold(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

}  // namespace qv::platform
