// The socket table, the one-time start-up and the calls that make, set up, connect and
// close guest sockets.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/paths.h"
#include "netplay/xnet/guest_network.h"
#include "netplay/xnet/state.h"
#include "platform/host_thread.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/wait.h"

namespace qv::xnet {
namespace {

constexpr u32 kFamilyIpv4 = 2;
constexpr u32 kTypeStream = 1;
constexpr u32 kTypeDatagram = 2;
// Version 2.2, one byte for each part. WSAStartup stores it in both version fields, so the first
// four bytes of the record read 0x02020202.
constexpr u32 kWinsockVersion = 0x0202;
// How long a blocking accept waits before it looks at its handle again, and so about how late it
// notices a close from another thread.
constexpr int kAcceptStepMs = 50;
// Any public resolver's address serves the probe: a datagram socket connected to it sends
// nothing, it only picks the interface of the default route.
constexpr uint32_t kProbeServer = 0x09090909;  // 9.9.9.9
constexpr uint16_t kProbePort = 53;

std::once_flag g_started;
std::atomic<int> g_connect_wait_ms{10'000};
log::LineBudget g_setsockopt_lines{10};

// One word per thread, so a failure on one guest thread does not disturb what another reads.
// Successful calls leave it alone; it is not reset to 0.
thread_local u32 t_last_error = 0;

// Connects a datagram socket, then asks the host which local address it chose. If the socket, the
// connect or the query fails, or the address is 0, the result stays 127.0.0.1. The result is in
// network byte order.
u32 ProbeLocalAddress() {
  u32 local = FromHostOrder(0x7F000001);
  const platform::SocketHandle probe = platform::CreateUdpSocket();
  if (probe == platform::kInvalidSocket) return local;
  platform::Ipv4Address found;
  if (platform::ConnectUdp(probe, {kProbeServer, kProbePort}) &&
      platform::LocalAddress(probe, found) && found.ip != 0) {
    local = FromHostOrder(found.ip);
  }
  platform::CloseSocket(probe);
  return local;
}

void StartWith(bool probe, u32 given_address) {
  // The first caller decides the address; later calls return without effect, even with another
  // address. Callers that arrive during the first run wait for it, so the local address is set
  // when any of them returns.
  std::call_once(g_started, [&] {
    State& st = TheState();
    const int32_t n = app::InstanceNumber();
    const bool loopback = n > 0;
    st.instance.store(loopback ? static_cast<u32>(n) : 0);
    u32 local = 0;
    if (loopback) {
      local = FromHostOrder(0x7F000000u | static_cast<uint32_t>(n));
    } else {
      local = probe ? ProbeLocalAddress() : given_address;
    }
    st.local_address.store(local);
    log::Write(log::Severity::kInfo, "xnet: %s address %s", loopback ? "loopback instance" : "LAN",
               FormatIp(local).c_str());
    // Started after the instance and address are stored, so the worker finds them set. It is
    // detached: nothing joins it, and it runs until it returns or the process ends.
    std::thread([] {
      platform::SetCurrentThreadName("xnet overlapped");
      OverlappedWorker();
    }).detach();
  });
}

// A guest copy of the handle's entry under the socket lock; false for an unknown handle.
bool Lookup(u32 handle, GuestSocket& out) {
  out = FindSocket(handle);
  return out.host != platform::kInvalidSocket;
}

}  // namespace

State& TheState() {
  // Allocated once and not deleted, so no destructor runs at exit while the detached worker may
  // still be using the state.
  static auto* state = new State();
  return *state;
}

u32& LastError() {
  return t_last_error;
}

// Records the error for the calling thread and returns SOCKET_ERROR, so an entry can fail in one
// return statement. Entries that return the error number itself do not go through here.
u32 Fail(int error) {
  t_last_error = static_cast<u32>(error);
  return kSocketError;
}

// Turns 10054 into 10035 and passes everything else through, 0 included, which lets bind wrap its
// call before testing for success.
int ResetAsWouldBlock(int error) {
  return error == platform::kWsaEconnreset ? platform::kWsaEwouldblock : error;
}

// Copies all 16 bytes unchanged, with no range check of its own: the caller must have tested the
// guest range first. The same holds for WriteAddress.
platform::WireAddress ReadAddress(const uint8_t* mem, u32 address) {
  platform::WireAddress wire{};
  std::memcpy(wire.data(), mem + address, wire.size());
  return wire;
}

void WriteAddress(uint8_t* mem, u32 address, const platform::WireAddress& wire) {
  std::memcpy(mem + address, wire.data(), wire.size());
}

u32 WireIp(const platform::WireAddress& wire) {
  u32 ip = 0;
  std::memcpy(&ip, wire.data() + 4, 4);
  return ip;
}

u16 WirePort(const platform::WireAddress& wire) {
  u16 port = 0;
  std::memcpy(&port, wire.data() + 2, 2);
  return port;
}

// The port and address are copied as they stand, so they must already be in network byte order.
// The family is stored in host order, and the last eight bytes stay 0.
platform::WireAddress MakeWire(u32 ip, u16 port) {
  platform::WireAddress wire{};
  const u16 family = kFamilyIpv4;
  std::memcpy(wire.data(), &family, 2);
  std::memcpy(wire.data() + 2, &port, 2);
  std::memcpy(wire.data() + 4, &ip, 4);
  return wire;
}

// Reverses the four bytes: 0x7F000001 becomes 0x0100007F. Applying it twice gives the first value
// back.
u32 FromHostOrder(uint32_t ip) {
  return (ip >> 24) | ((ip >> 8) & 0xFF00) | ((ip << 8) & 0xFF0000) | (ip << 24);
}

void SignalEvent(u32 handle) {
  // A handle of 0 means that the guest gave no event. A handle the kernel does not know is ignored
  // too.
  if (handle == 0) return;
  if (auto object = kernel::LookupHandle(handle)) kernel::SignalObject(*object);
}

void ResetEvent(u32 handle) {
  if (handle == 0) return;
  if (auto object = kernel::LookupHandle(handle)) kernel::ResetObject(*object);
}

void Start() {
  StartWith(true, 0);
}

void StartForTest(u32 local_address) {
  StartWith(false, local_address);
}

void SetConnectWaitForTest(int milliseconds) {
  g_connect_wait_ms.store(milliseconds);
}

u32 AddSocket(platform::SocketHandle host, bool datagram) {
  // Host sockets are opened non-blocking; a datagram socket that is not connected hears of
  // no ICMP port-unreachable on this host, so there is nothing to switch off.
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  // Closing a socket does not give its number back, so a handle the guest kept after a close is
  // reported as unknown instead of reaching a newer socket.
  const u32 handle = st.next_handle;
  st.next_handle += 4;
  st.sockets[handle] = GuestSocket{host, static_cast<u8>(datagram ? 1 : 0), 0, 0};
  return handle;
}

// Takes the socket lock itself. A caller that already holds it must search the table directly,
// because std::mutex is not recursive.
GuestSocket FindSocket(u32 handle) {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  const auto found = st.sockets.find(handle);
  return found == st.sockets.end() ? GuestSocket{} : found->second;
}

std::string FormatIp(u32 address) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF,
                (address >> 16) & 0xFF, address >> 24);
  return text;
}

std::string FormatAddress(const platform::WireAddress& address) {
  const u16 port = WirePort(address);
  // The port is swapped for printing: port 1000 (0x03E8) is held as 0xE803, and (0x03 << 8) | 0xE8
  // is 1000 again.
  return FormatIp(WireIp(address)) + ":" + std::to_string(((port & 0xFF) << 8) | (port >> 8));
}

u32 hle_XNetStartup(Env& /*g*/, u32 /*parameters*/) {
  Start();
  return 0;
}

u32 hle_WSAStartup(Env& g, u32 /*version*/, Guest<WsaData> data) {
  // The range is tested before the start-up and before any write. A null record is accepted and
  // nothing is filled in. The last-error word is not touched, as the number is the return value.
  if (!OptionalInGuestSpace(data.address, WsaData::kSize)) return platform::kWsaEfault;
  Start();
  if (data) {
    std::memset(g.mem + data.address, 0, WsaData::kSize);
    auto record = g[data];
    record.version() = kWinsockVersion;
    record.high_version() = kWinsockVersion;
  }
  return 0;
}

u32 hle_WSAGetLastError(Env& /*g*/) {
  return t_last_error;
}

u32 hle_XNet_ReturnZero(Env& /*g*/) {
  return 0;
}

u32 hle_XNet_IgnoreOneArgument(Env& /*g*/, u32 /*argument*/) {
  return 0;
}

u32 hle_socket(Env& /*g*/, u32 family, u32 type, u32 /*protocol*/) {
  // Starts here as well, so a guest that opens a socket without a start-up call still gets a local
  // address and the worker.
  Start();
  // The family is tested before the type, so a request wrong in both fails with the family's
  // error.
  if (family != kFamilyIpv4) return Fail(platform::kWsaEafnosupport);
  if (type != kTypeStream && type != kTypeDatagram) return Fail(platform::kWsaEsocktnosupport);
  int error = 0;
  const platform::SocketHandle host = platform::OpenSocket(type == kTypeDatagram, error);
  if (host == platform::kInvalidSocket) return Fail(ResetAsWouldBlock(error));
  return AddSocket(host, type == kTypeDatagram);
}

u32 hle_closesocket(Env& /*g*/, u32 s) {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  const auto found = st.sockets.find(s);
  if (found == st.sockets.end()) return Fail(platform::kWsaEnotsock);
  // The pending receives go in the same hold of the lock as the close. Otherwise another holder of
  // the lock could find a receive waiting on a host socket that is already closed.
  std::erase_if(st.pending, [s](const PendingReceive& p) { return p.handle == s; });
  platform::CloseSocket(found->second.host);
  st.sockets.erase(found);
  return 0;
}

u32 hle_shutdown(Env& /*g*/, u32 s, u32 how) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  const int error = platform::SocketShutdown(entry.host, how);
  return error == 0 ? 0 : Fail(ResetAsWouldBlock(error));
}

u32 hle_ioctlsocket(Env& g, u32 s, u32 command, u32 pointer) {
  if (!InGuestSpace(pointer, 4)) return Fail(platform::kWsaEfault);
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  const auto found = st.sockets.find(s);
  if (found == st.sockets.end()) return Fail(platform::kWsaEnotsock);
  // This command stays in the table and does not reach the host, whose sockets are non-blocking
  // throughout. Blocking is imitated above them: accept and connect wait when the flag is 0.
  if (command == kFionbio) {
    found->second.non_blocking = g.Load<u32>(pointer) != 0 ? 1 : 0;
    return 0;
  }
  // The word goes both ways: its value is handed to the host, and the host's answer is stored back
  // on success. A failed command leaves the guest's word as it was.
  u32 value = g.Load<u32>(pointer);
  const int error = platform::SocketIoctl(found->second.host, command, value);
  if (error != 0) return Fail(ResetAsWouldBlock(error));
  g.Store<u32>(pointer, value);
  return 0;
}

u32 hle_setsockopt(Env& g, u32 s, u32 level, u32 option, u32 value, u32 length) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  if (!OptionalInGuestSpace(value, length)) return Fail(platform::kWsaEfault);
  const int error = platform::SocketSetOption(entry.host, level, option,
                                              value == 0 ? nullptr : g.mem + value, length);
  // An option the host refuses still counts as success for the guest, and the last error stays
  // unchanged. The budget stops the log line after ten refusals, not the call.
  if (error != 0 && g_setsockopt_lines.Take()) {
    log::Write(log::Severity::kInfo, "xnet: setsockopt %X level %X option %X ignored (%d)", s,
               level, option, error);
  }
  return 0;
}

u32 hle_getsockopt(Env& g, u32 s, u32 level, u32 option, u32 value, u32 length_pointer) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  if (!InGuestSpace(length_pointer, 4)) return Fail(platform::kWsaEfault);
  // The length has to be read before the value's range can be tested, so its own address is tested
  // first. On success it is replaced by the size the host reports: 8 offered for a four-byte
  // option comes back as 4.
  u32 length = g.Load<u32>(length_pointer);
  if (!OptionalInGuestSpace(value, length)) return Fail(platform::kWsaEfault);
  const int error = platform::SocketGetOption(entry.host, level, option,
                                              value == 0 ? nullptr : g.mem + value, length);
  if (error != 0) return Fail(error);
  g.Store<u32>(length_pointer, length);
  return 0;
}

u32 hle_getsockname(Env& g, u32 s, Guest<SocketAddress> name, u32 length_pointer) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  // The guest's length is not read, only overwritten: the full 16 bytes are written, so the whole
  // record must fit even when the guest states less.
  if (!InGuestSpace(name.address, SocketAddress::kSize) || !InGuestSpace(length_pointer, 4)) {
    return Fail(platform::kWsaEfault);
  }
  platform::WireAddress wire{};
  const int error = platform::SocketName(entry.host, wire);
  if (error != 0) return Fail(ResetAsWouldBlock(error));
  WriteAddress(g.mem, name.address, wire);
  g.Store<u32>(length_pointer, SocketAddress::kSize);
  return 0;
}

u32 hle_bind(Env& g, u32 s, Guest<SocketAddress> name, u32 /*length*/) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  if (!InGuestSpace(name.address, SocketAddress::kSize)) return Fail(platform::kWsaEfault);
  State& st = TheState();
  platform::WireAddress wire = ReadAddress(g.mem, name.address);
  if (st.instance.load() != 0 && WireIp(wire) == 0) {
    const u32 local = st.local_address.load();
    std::memcpy(wire.data() + 4, &local, 4);
  }
  const int error = ResetAsWouldBlock(platform::SocketBind(entry.host, wire));
  if (error != 0) {
    log::Write(log::Severity::kWarn, "xnet: bind %X to %s failed (%d)", s,
               FormatAddress(wire).c_str(), error);
    return Fail(error);
  }
  log::Write(log::Severity::kInfo, "xnet: bind %X to %s", s, FormatAddress(wire).c_str());
  // The name is read back because a guest may bind port 0 and leave the choice to the host. The
  // entry above is a copy, so the port goes into the table through a new search, which may find
  // the socket closed meanwhile.
  platform::WireAddress bound{};
  if (platform::SocketName(entry.host, bound) == 0) {
    std::lock_guard<std::mutex> hold(st.socket_lock);
    const auto found = st.sockets.find(s);
    if (found != st.sockets.end()) found->second.bound_port = WirePort(bound);
  }
  return 0;
}

u32 hle_connect(Env& g, u32 s, Guest<SocketAddress> name, u32 /*length*/) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  if (!InGuestSpace(name.address, SocketAddress::kSize)) return Fail(platform::kWsaEfault);
  const int error = platform::SocketConnect(entry.host, ReadAddress(g.mem, name.address));
  if (error == 0) return 0;
  // Would-block and reset both count as a connect still under way; any other error goes to the
  // guest at once.
  if (error != platform::kWsaEwouldblock && error != platform::kWsaEconnreset) return Fail(error);
  if (entry.non_blocking != 0) return Fail(platform::kWsaEwouldblock);
  // One wait, with the gate kept, as the console's blocking connect holds its thread.
  if (!platform::WaitSocket(entry.host, true, g_connect_wait_ms.load())) {
    return Fail(platform::kWsaEtimedout);
  }
  // The end of the wait does not say how the connect ended. The socket's own error word does: 0 is
  // connected, 10061 refused. If it cannot be read, the connect counts as timed out.
  uint8_t value[4] = {};
  uint32_t size = sizeof(value);
  if (platform::SocketGetOption(entry.host, 0xFFFF, 0x1007, value, size) != 0) {
    return Fail(platform::kWsaEtimedout);
  }
  u32 so_error = 0;
  std::memcpy(&so_error, value, 4);
  return so_error == 0 ? 0 : Fail(static_cast<int>(so_error));
}

u32 hle_listen(Env& /*g*/, u32 s, u32 backlog) {
  GuestSocket entry;
  if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
  const int error = platform::SocketListen(entry.host, static_cast<int>(backlog));
  return error == 0 ? 0 : Fail(error);
}

u32 hle_accept(Env& g, u32 s, Guest<SocketAddress> address, u32 length_pointer) {
  // Both pointers may be null. They are tested before the loop, so a bad one cannot cost the guest
  // a connection already taken off the queue.
  if (!OptionalInGuestSpace(address.address, SocketAddress::kSize) ||
      !OptionalInGuestSpace(length_pointer, 4)) {
    return Fail(platform::kWsaEfault);
  }
  for (;;) {
    // Looked up afresh on each pass, so a change from another thread takes effect after at most
    // one step: a closed handle ends the call with WSAENOTSOCK, a switch to non-blocking with
    // would-block.
    GuestSocket entry;
    if (!Lookup(s, entry)) return Fail(platform::kWsaEnotsock);
    platform::WireAddress peer{};
    int error = 0;
    const platform::SocketHandle host = platform::SocketAccept(entry.host, peer, error);
    if (host != platform::kInvalidSocket) {
      if (address) WriteAddress(g.mem, address.address, peer);
      if (length_pointer != 0) g.Store<u32>(length_pointer, SocketAddress::kSize);
      log::Write(log::Severity::kInfo, "xnet: accept %X from %s", s, FormatAddress(peer).c_str());
      // AddSocket takes the lock and starts with the flag at 0. It must return before the lock is
      // taken here to copy the listener's flag to the new entry.
      const u32 handle = AddSocket(host, false);
      State& st = TheState();
      std::lock_guard<std::mutex> hold(st.socket_lock);
      const auto found = st.sockets.find(handle);
      if (found != st.sockets.end()) found->second.non_blocking = entry.non_blocking;
      return handle;
    }
    if (error != platform::kWsaEwouldblock) return Fail(error);
    if (entry.non_blocking != 0) return Fail(platform::kWsaEwouldblock);
    // The result is not needed: whether a connection came or the step ran out, the next pass tries
    // the accept again.
    platform::WaitSocket(entry.host, false, kAcceptStepMs);
  }
}

void ResetLinesForTest() {
  g_setsockopt_lines.ResetForTest();
  ResetTransferLinesForTest();
}

}  // namespace qv::xnet

namespace qv::netplay {

void CloseGuestSockets() {
  xnet::State& st = xnet::TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  // The host sockets are closed before the table that holds them is cleared, and one hold of the
  // lock covers the pending receives too, so no other holder sees a half-emptied state.
  for (const auto& [handle, entry] : st.sockets) platform::CloseSocket(entry.host);
  st.sockets.clear();
  st.pending.clear();
}

}  // namespace qv::netplay
