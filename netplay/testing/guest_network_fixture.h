#pragma once
// The guest network tests' fixture: entries called by name as a title calls them (stack
// arguments, eax, the calling thread's last error), guest socket addresses and events
// planted, and start-up with a local address of the test's choosing. Every address the
// tests send to is a loopback one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netplay/xnet/guest_network.h"
#include "netplay/xnet/state.h"
#include "platform/process.h"
#include "platform/testing/thread_state.h"
#include "platform/udp_socket.h"
#include "runtime/kernel/objects.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::xnet::testing {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1, a << 24 | ... as the resolver gives it

// An address word as guest records hold it.
inline u32 Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a | b << 8 | c << 16 | d << 24;
}
inline u16 Port(uint16_t port) {
  return static_cast<u16>((port >> 8) | (port << 8));
}
inline uint16_t HostPort(u16 port) {
  return static_cast<uint16_t>((port >> 8) | (port << 8));
}
// A socket address's wire form from an address word and a port in host order.
inline platform::WireAddress Wire(u32 ip, uint16_t port) {
  return MakeWire(ip, Port(port));
}

class GuestNetworkFixture : public qv::testing::GuestFixture {
 protected:
  // Start-up with this local address (a loopback instance takes 127.0.0.n instead).
  explicit GuestNetworkFixture(u32 local_address = Ip(127, 0, 0, 1)) : local_(local_address) {}

  void SetUp() override {
    GuestFixture::SetUp();
    StartForTest(local_);
  }

  // The entry of that name, called with the words as stack arguments: its eax.
  u32 Call(const char* name, std::initializer_list<u32> words) {
    for (const EntryRow& row : GuestNetworkEntries()) {
      if (std::string(row.name) == std::string("xnet::") + name) {
        return CallChecked(row.function, row.shape, std::vector<u32>(words)).eax;
      }
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }
  u32 LastError() { return Call("hle_WSAGetLastError", {}); }

  u32 Socket(bool datagram) { return Call("hle_socket", {2, datagram ? 2u : 1u, 0}); }
  // A 16-byte socket address in the heap.
  u32 Address(u32 ip, uint16_t port) {
    const u32 at = Allocate(16);
    auto a = env()[Guest<SocketAddress>{at}];
    a.family() = 2;
    a.port() = Port(port);
    a.address() = ip;
    return at;
  }
  u32 AddressIp(u32 at) { return Load<u32>(mem, at + 4); }
  uint16_t AddressPort(u32 at) { return HostPort(Load<u16>(mem, at + 2)); }
  u32 Word(u32 value = 0) { return Plant<u32>(value).address; }

  // The guest socket bound to the address; its port in `port` when the host chose it.
  u32 Bound(bool datagram, u32 ip, uint16_t& port) {
    const u32 s = Socket(datagram);
    EXPECT_EQ(Call("hle_bind", {s, Address(ip, port), 16}), 0u);
    const u32 name = Allocate(16);
    EXPECT_EQ(Call("hle_getsockname", {s, name, Word(16)}), 0u);
    port = AddressPort(name);
    return s;
  }

  // Runs the call on a host thread of its own, with a context of its own, once the thread
  // is seen asleep in a wait when `see_blocked`; the caller joins it.
  std::thread OnOtherThread(std::function<void(Env&)> call, bool see_blocked = false) {
    auto tid = std::make_shared<std::atomic<uint32_t>>(0);
    std::thread thread([this, call, tid] {
      X86Context other{};
      Env g{other, mem};
      tid->store(platform::CurrentThreadId());
      call(g);
    });
    EXPECT_TRUE(qv::testing::Eventually([&] { return tid->load() != 0; }));
    EXPECT_TRUE(!see_blocked || qv::testing::SeenBlocked(tid->load()));
    return thread;
  }

  // A kernel event's handle, not signalled.
  u32 NewEvent() {
    event_ = std::make_shared<kernel::Object>(kernel::ObjectKind::kEvent);
    return kernel::InsertHandle(event_);
  }
  bool EventSignalled() {
    std::lock_guard<std::mutex> hold(kernel::ObjectMutex());
    return event_->signal_state != 0;
  }

 private:
  u32 local_;
  std::shared_ptr<kernel::Object> event_;
};

}  // namespace qv::xnet::testing
