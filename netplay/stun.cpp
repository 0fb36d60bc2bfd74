/*
 * Asks STUN servers, one after another, which public IPv4 address this PC's datagrams appear to
 * come from. QueryStun takes the list from Servers; AskServer sends one request, matches the reply
 * by sender address and transaction id, and hands it to MappedAddress. An empty string stands for
 * no usable answer and moves the loop to the next server. Replies are read from the caller's own
 * socket, so nothing else may read from it meanwhile.
 */
#include "netplay/stun.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace qv::netplay {
namespace {

constexpr uint32_t kWaitMilliseconds = 1500;
constexpr size_t kAnswerCapacity = 512;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint8_t kCookie[4] = {0x21, 0x12, 0xA4, 0x42};

using TransactionId = std::array<uint8_t, 12>;

std::vector<std::pair<std::string, std::string>> Servers() {
  std::vector<std::pair<std::string, std::string>> servers;
  if (const char* named = std::getenv("XBE_STUN")) {
    const std::string value = named;
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) {
      // 3478 is the standard STUN port, used when XBE_STUN has no colon.
      servers.emplace_back(value, "3478");
    } else {
      servers.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    }
    return servers;
  }
  for (const auto& server : kStunServers) servers.emplace_back(server[0], server[1]);
  return servers;
}

TransactionId NewTransactionId() {
  static std::mt19937 random{std::random_device{}()};
  TransactionId id;
  for (uint8_t& byte : id) byte = static_cast<uint8_t>(random());
  return id;
}

uint16_t Big16(const uint8_t* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

// The first IPv4 mapped address among the answer's attributes, as dotted text.
std::string MappedAddress(const uint8_t* answer, size_t size) {
  size_t at = 20;
  while (at + 4 <= size) {
    const uint16_t type = Big16(answer + at);
    const uint16_t length = Big16(answer + at + 2);
    const uint8_t* value = answer + at + 4;
    // An attribute that claims more bytes than arrived ends the walk, so value isn't read past
    // size. The length check below covers value[4] to value[7].
    if (at + 4 + length > size) break;
    if ((type == kXorMappedAddress || type == kMappedAddress) && length >= 8 && value[1] == 0x01) {
      uint32_t ip = 0;
      for (int i = 0; i < 4; ++i) {
        // The XOR form masks the address with the cookie: EA 12 D5 45 against 21 12 A4 42 gives CB
        // 00 71 07, which is 203.0.113.7.
        const uint8_t byte = type == kXorMappedAddress ? value[4 + i] ^ kCookie[i] : value[4 + i];
        ip = (ip << 8) | byte;
      }
      return platform::FormatIpv4(ip);
    }
    // Values are padded to a multiple of four bytes that length doesn't count: a length of 5 moves
    // on by 4 + 8 = 12.
    at += 4 + ((length + 3u) & ~3u);
  }
  return {};
}

std::string AskServer(platform::SocketHandle socket, const std::string& host,
                      const std::string& port) {
  const std::vector<platform::Ipv4Address> found = platform::ResolveIpv4(host, port);
  if (found.empty()) return {};
  const platform::Ipv4Address server = found.front();
  const TransactionId id = NewTransactionId();
  // A binding request with a body length of 0, then the cookie; the id fills the last 12 of the 20
  // bytes.
  std::array<uint8_t, 20> request = {0x00,       0x01,       0x00,       0x00,
                                     kCookie[0], kCookie[1], kCookie[2], kCookie[3]};
  std::copy(id.begin(), id.end(), request.begin() + 8);
  if (!platform::SendTo(socket, request.data(), request.size(), server)) return {};
  std::array<uint8_t, kAnswerCapacity> answer;
  platform::Ipv4Address from;
  const int got = platform::ReceiveFrom(socket, answer.data(), answer.size(), from);
  if (got < 20 || from.ip != server.ip) return {};
  if (!std::equal(id.begin(), id.end(), answer.begin() + 8)) return {};
  return MappedAddress(answer.data(), static_cast<size_t>(got));
}

}  // namespace

std::string QueryStun(platform::SocketHandle socket) {
  const auto servers = Servers();
  platform::SetReceiveTimeout(socket, kWaitMilliseconds);
  std::string address;
  for (const auto& [host, port] : servers) {
    address = AskServer(socket, host, port);
    if (!address.empty()) break;
  }
  // Runs whether or not an address was found, since the socket outlives this call and mustn't keep
  // the short wait.
  platform::SetReceiveTimeout(socket, 0);
  return address;
}

}  // namespace qv::netplay
