#pragma once
// A STUN server of the test's own on 127.0.0.1: it answers a bounded number of requests,
// each as the test's function says, and the answers' parts are built here.

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "netplay/testing/loopback.h"
#include "platform/udp_socket.h"

namespace qv::netplay::testing {

using StunBytes = std::vector<uint8_t>;

// One attribute: type, length, the value and its padding to 4 bytes.
inline StunBytes StunAttribute(uint16_t type, const StunBytes& value) {
  StunBytes out = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                   static_cast<uint8_t>(value.size() >> 8), static_cast<uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// An address value: reserved byte, family, port, the four bytes XORed with the cookie
// when `xored`.
inline StunBytes StunAddressValue(uint32_t ip, bool xored, uint8_t family = 0x01) {
  const uint32_t mask = xored ? 0x2112A442 : 0;
  const uint32_t bytes = ip ^ mask;
  return {0,
          family,
          0x12,
          0x34,
          static_cast<uint8_t>(bytes >> 24),
          static_cast<uint8_t>(bytes >> 16),
          static_cast<uint8_t>(bytes >> 8),
          static_cast<uint8_t>(bytes)};
}

// A Binding success answer to the request with these attributes; `other_id` changes the
// transaction id.
inline StunBytes StunAnswer(const StunBytes& request, const StunBytes& attributes,
                            bool other_id = false) {
  StunBytes out = {0x01,
                   0x01,
                   static_cast<uint8_t>(attributes.size() >> 8),
                   static_cast<uint8_t>(attributes.size()),
                   0x21,
                   0x12,
                   0xA4,
                   0x42};
  for (size_t i = 8; i < 20; ++i) out.push_back(i < request.size() ? request[i] : 0);
  if (other_id) out[19] ^= 0xFF;
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

class FakeStun {
 public:
  // The answer to a request (empty: stay silent).
  using Answer =
      std::function<StunBytes(const StunBytes& request, const platform::Ipv4Address& from)>;

  FakeStun(Answer answer, int requests) : answer_(std::move(answer)) {
    socket_ = BoundSocket(address_);
    thread_ = std::thread([this, requests] {
      for (int i = 0; i < requests; ++i) {
        platform::Ipv4Address from;
        const StunBytes request = Receive(socket_, &from);
        if (request.empty()) return;
        requests_seen_.push_back(request);
        const StunBytes reply = answer_(request, from);
        if (!reply.empty()) platform::SendTo(socket_, reply.data(), reply.size(), from);
      }
    });
  }
  ~FakeStun() {
    thread_.join();
    platform::CloseSocket(socket_);
  }
  FakeStun(const FakeStun&) = delete;
  FakeStun& operator=(const FakeStun&) = delete;

  const platform::Ipv4Address& address() const { return address_; }
  // Read once the server's requests are all in (after the query returned).
  const std::vector<StunBytes>& requests() const { return requests_seen_; }

 private:
  Answer answer_;
  platform::SocketHandle socket_;
  platform::Ipv4Address address_;
  std::vector<StunBytes> requests_seen_;
  std::thread thread_;
};

}  // namespace qv::netplay::testing
