#pragma once
// A running session of this test process and its partner, all on 127.0.0.1: the session
// started as player 1 with the router and STUN steps off, a partner socket that joins it,
// the host clock the session reads moved by the test, and bounded receives that skip
// the keep-alive traffic.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "netplay/datagram.h"
#include "netplay/frame_step.h"
#include "netplay/lockstep_hash.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "platform/udp_socket.h"
#include "runtime/kernel/clock.h"

namespace qv::netplay::testing {

// The host clock in nanoseconds, as the test sets it.
class FakeClock {
 public:
  explicit FakeClock(int64_t start = 1'000'000'000'000) {
    Value().store(start);
    clock::SetHostSourceForTest(&Read);
  }
  ~FakeClock() { clock::SetHostSourceForTest(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(int64_t ns) { Value().fetch_add(ns); }
  void Set(int64_t ns) { Value().store(ns); }
  int64_t Now() const { return Value().load(); }

 private:
  static std::atomic<int64_t>& Value() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static int64_t Read() { return Value().load(); }
};

// The next datagram of the kind, skipping others; empty when none came within the
// loopback receive's bound or after 1000 others.
inline Datagram ReceiveKind(platform::SocketHandle socket, DatagramKind kind,
                            platform::Ipv4Address* from = nullptr) {
  for (int i = 0; i < 1000; ++i) {
    Datagram got = Receive(socket, from);
    if (got.empty()) return got;
    if (ReadKind(got) == static_cast<uint8_t>(kind)) return got;
  }
  return {};
}

// The session configured by the environment as XBE_NETPLAY says, talking to this PC only.
inline bool StartConfigured(const std::string& configuration) {
  setenv("XBE_NETPLAY", configuration.c_str(), 1);
  setenv("XBE_NETPLAY_NO_UPNP", "1", 1);
  setenv("XBE_NETPLAY_NO_STUN", "1", 1);
  RegisterLockstepCapableImage();
  return StartIfConfigured();
}

// Player 1 hosting on a free port, and a partner socket that has joined it.
struct HostAndPartner {
  platform::Ipv4Address host;
  platform::Ipv4Address partner;
  platform::SocketHandle partner_socket = platform::kInvalidSocket;

  bool Start() {
    host = {kLoopback, FreePort()};
    if (!StartConfigured("host:" + std::to_string(host.port))) return false;
    partner_socket = BoundSocket(partner);
    SendToHost(BuildJoinRequest(RunningBuildId()));
    return !ReceiveKind(partner_socket, DatagramKind::kJoinAccepted).empty() &&
           EnsureSession().connected.load();
  }
  void SendToHost(const Datagram& datagram) const {
    platform::SendTo(partner_socket, datagram.data(), datagram.size(), host);
  }
};

}  // namespace qv::netplay::testing
