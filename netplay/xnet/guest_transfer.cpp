// Moving the title's data: stream and datagram transfer with the redirections toward the
// co-op host, the recent peers and the other loopback instances, buffer lists with the
// console's overlapped completion, the worker that completes pending receives, and select.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/log_limit.h"
#include "netplay/xnet/guest_network.h"
#include "netplay/xnet/state.h"

namespace qv::xnet {
namespace {

// Larger than the biggest payload an IPv4 UDP datagram can carry (65507 bytes), so a datagram
// reaches the host buffer whole and only the guest's own buffers can cut it.
constexpr size_t kReceiveBufferSize = 65536;
// Blocking calls wait in steps of this length, not without limit, so that each turn of their loops
// looks the handle up again and notices a socket closed by another thread.
constexpr int kWaitStepMs = 50;
// Limit on the distinct host sockets the worker polls in one pass.
constexpr size_t kMaxWorkerSockets = 64;
constexpr int kWorkerPollMs = 2;
constexpr auto kWorkerSleep = std::chrono::milliseconds(1);
// The number of handles select reads from one guest set, whatever count the set claims.
constexpr u32 kSetSize = 64;
constexpr u32 kLoopbackInstances = 8;

// Each budget belongs to the process, not to a socket: once its lines are spent, further failures
// or cuts pass without a log line.
log::LineBudget g_receive_lines{20};
log::LineBudget g_cut_lines{10};
log::LineBudget g_send_lines{20};

// One buffer per thread, so receives on different threads never share bytes. The contents hold
// only until the same thread receives again.
thread_local std::unique_ptr<uint8_t[]> t_receive_buffer;

uint8_t* ReceiveBuffer() {
  if (!t_receive_buffer) t_receive_buffer = std::make_unique<uint8_t[]>(kReceiveBufferSize);
  return t_receive_buffer.get();
}

void Sleep(std::chrono::milliseconds time) {
  std::this_thread::sleep_for(time);
}

// Null means a real sleep. Atomic because a test may set it while guest threads are in select.
std::atomic<void (*)(int64_t)> g_idle_sleep{nullptr};

// select's wait over no sockets; a test sees it instead of waiting.
void IdleSleep(int64_t milliseconds) {
  // Loaded once, so the pointer that is tested is also the one that is called, even if the hook is
  // changed in between.
  if (auto hook = g_idle_sleep.load()) return hook(milliseconds);
  Sleep(std::chrono::milliseconds(milliseconds));
}

// The guest's descriptors; false when the array or a buffer lies outside the space.
bool CopyGuestBuffers(uint8_t* mem, Guest<WsaBuf> descriptors, u32 count,
                      std::vector<GuestBuffer>& out) {
  // The count is widened before the multiplication: 0x20000001 descriptors of 8 bytes would wrap
  // to 8 in 32 bits and pass the check.
  if (!InGuestSpace(descriptors.address, uint64_t{count} * WsaBuf::kSize)) return false;
  out.clear();
  for (u32 i = 0; i < count; ++i) {
    const WsaBuf descriptor = Deref(mem, descriptors.At(i));
    // Address and length are taken into a host copy, so the range check and the later transfer use
    // the same values even if the guest rewrites its descriptors.
    const GuestBuffer buffer{descriptor.buffer(), descriptor.length()};
    if (!InGuestSpace(buffer.address, buffer.length)) return false;
    out.push_back(buffer);
  }
  return true;
}

// The handle's entry, with the socket lock held.
bool FindLocked(State& st, u32 handle, GuestSocket& entry) {
  const auto found = st.sockets.find(handle);
  if (found == st.sockets.end()) return false;
  // Copied out, so that the caller can still use the host socket and the blocking mode after it
  // lets go of the lock.
  entry = found->second;
  return true;
}

// Sends the data to one destination, or as stream data with none: the host's result.
int64_t SendOne(platform::SocketHandle host, const uint8_t* data, u32 length,
                const platform::WireAddress* to, int& error) {
  if (to == nullptr) return platform::SocketSend(host, data, length, 0, error);
  return platform::SocketSendTo(host, data, length, *to, error);
}

// Sends one datagram to each destination of its plan, or to the connected peer when there is no
// destination. The guest sees a single result: with last_counts set it is that of the last send,
// otherwise it is the full length. The error is returned as the host gave it, and callers map it.
int64_t SendDatagram(u32 handle, platform::SocketHandle host, const uint8_t* data, u32 length,
                     const platform::WireAddress* destination, int& error) {
  int64_t result = 0;
  if (destination == nullptr) {
    result = SendOne(host, data, length, nullptr, error);
  } else {
    const Destinations plan = DatagramDestinations(*destination);
    for (size_t i = 0; i < plan.to.size(); ++i) {
      int one_error = 0;
      const int64_t sent = SendOne(host, data, length, &plan.to[i], one_error);
      // A failed copy to an earlier destination is not reported; only the last send decides.
      if (plan.last_counts && i + 1 == plan.to.size()) {
        result = sent;
        error = one_error;
      }
    }
    // Copies to other loopback instances count as sent whatever the host answered, as an instance
    // may not be running.
    if (!plan.last_counts) result = length;
  }
  if (result < 0 && g_send_lines.Take()) {
    log::Write(log::Severity::kInfo, "xnet: send %X failed (%d)", handle, error);
  }
  return result;
}

// A pending receive's outcome, with the socket lock held; false while it waits for data.
bool TryCompleteReceive(State& st, const PendingReceive& p) {
  // Completes into guest memory that was range-checked when the receive was queued. Callers must
  // remove the entry when this returns true, or the record would be completed a second time.
  auto record = Deref(p.mem, Guest<WsaOverlapped>{p.overlapped});
  const auto found = st.sockets.find(p.handle);
  // The handle is gone, so no data can come. The record still gets a final status and its event,
  // which frees a guest waiting on it.
  if (found == st.sockets.end()) {
    record.transferred() = 0;
    record.status() = platform::kWsaEnotsock;
    SignalEvent(record.event());
    return true;
  }
  int error = 0;
  const int64_t n = ReceiveDatagram(p.mem, p.handle, found->second.host, p.buffers, p.source,
                                    p.source_length, error);
  // The record stays pending and untouched, and the entry stays in the list for a later attempt.
  if (n < 0 && error == platform::kWsaEwouldblock) return false;
  // Count and status are written before the event is signalled, since a woken guest thread may
  // read the record at once.
  record.transferred() = n < 0 ? 0 : static_cast<u32>(n);
  record.status() = n < 0 ? static_cast<u32>(error) : 0;
  SignalEvent(record.event());
  return true;
}

void Complete(uint8_t* mem, Guest<WsaOverlapped> overlapped, u32 bytes) {
  // A call without an overlapped record has nothing to complete.
  if (!overlapped) return;
  auto record = Deref(mem, overlapped);
  record.transferred() = bytes;
  record.status() = 0;
  SignalEvent(record.event());
}

// Shared body of WSARecv and WSARecvFrom. A datagram already waiting completes the call at once,
// with or without an overlapped record. With none waiting, an overlapped call is queued for
// OverlappedWorker, a non-blocking socket fails, and a blocking one waits and tries again.
u32 WsaReceive(Env& g, u32 s, Guest<WsaBuf> descriptors, u32 count, u32 received, u32 flags_pointer,
               u32 source, u32 source_length, Guest<WsaOverlapped> overlapped) {
  std::vector<GuestBuffer> buffers;
  // All pointers are checked before the receive: a datagram taken from the host cannot be put back
  // if storing its results then fails.
  if (!CopyGuestBuffers(g.mem, descriptors, count, buffers) || !OptionalInGuestSpace(received, 4) ||
      !OptionalInGuestSpace(flags_pointer, 4) ||
      !OptionalInGuestSpace(source, SocketAddress::kSize) ||
      !OptionalInGuestSpace(source_length, 4) ||
      !OptionalInGuestSpace(overlapped.address, WsaOverlapped::kSize)) {
    return Fail(platform::kWsaEfault);
  }
  State& st = TheState();
  for (;;) {
    GuestSocket entry;
    int error = 0;
    {
      std::unique_lock<std::mutex> hold(st.socket_lock);
      // Looked up under the lock, so that a socket closed meanwhile is no socket.
      if (!FindLocked(st, s, entry)) return Fail(platform::kWsaEnotsock);
      const int64_t n =
          ReceiveDatagram(g.mem, s, entry.host, buffers, source, source_length, error);
      if (n >= 0) {
        hold.unlock();
        if (received != 0) g.Store<u32>(received, static_cast<u32>(n));
        if (flags_pointer != 0) g.Store<u32>(flags_pointer, 0);
        Complete(g.mem, overlapped, static_cast<u32>(n));
        return 0;
      }
      if (error != platform::kWsaEwouldblock) return Fail(error);
      // Tested before the blocking mode, so an overlapped receive is queued even on a non-blocking
      // socket and does not report WSAEWOULDBLOCK.
      if (overlapped) {
        auto record = g[overlapped];
        // The pending status and the event reset come before the entry is queued, all under the
        // socket lock. Otherwise the worker could complete the record first and this code would
        // then wipe out its status and signal.
        record.status() = kStatusPending;
        ResetEvent(record.event());
        st.pending.push_back({s, overlapped.address, source, source_length, buffers, g.mem});
        return Fail(static_cast<int>(kWsaIoPending));
      }
    }
    if (entry.non_blocking != 0) return Fail(platform::kWsaEwouldblock);
    // Waits without the lock, so other socket calls and the worker can go on. The next turn looks
    // the handle up again before using it.
    platform::WaitSocket(entry.host, false, kWaitStepMs);
  }
}

// Shared body of WSASend and WSASendTo. It does not queue anything: a successful send completes
// the overlapped record before the call returns, and a failed one leaves both the record and the
// sent count unwritten.
u32 WsaSend(Env& g, u32 s, Guest<WsaBuf> descriptors, u32 count, u32 sent, u32 destination,
            Guest<WsaOverlapped> overlapped) {
  GuestSocket entry = FindSocket(s);
  if (entry.host == platform::kInvalidSocket) return Fail(platform::kWsaEnotsock);
  std::vector<GuestBuffer> buffers;
  if (!CopyGuestBuffers(g.mem, descriptors, count, buffers) || !OptionalInGuestSpace(sent, 4) ||
      !OptionalInGuestSpace(destination, SocketAddress::kSize) ||
      !OptionalInGuestSpace(overlapped.address, WsaOverlapped::kSize)) {
    return Fail(platform::kWsaEfault);
  }
  // The pieces are joined first because separate sends would become separate datagrams. Buffers of
  // 3, 4 and 2 bytes leave as one datagram of 9.
  std::vector<uint8_t> block;
  for (const GuestBuffer& b : buffers) {
    block.insert(block.end(), g.mem + b.address, g.mem + b.address + b.length);
  }
  platform::WireAddress to{};
  if (destination != 0) to = ReadAddress(g.mem, destination);
  int error = 0;
  const int64_t n = SendDatagram(s, entry.host, block.data(), static_cast<u32>(block.size()),
                                 destination != 0 ? &to : nullptr, error);
  if (n < 0) return Fail(ResetAsWouldBlock(error));
  if (sent != 0) g.Store<u32>(sent, static_cast<u32>(n));
  Complete(g.mem, overlapped, static_cast<u32>(n));
  return 0;
}

// The stream calls' loop: a blocking socket waits in steps for the host socket.
template <class Transfer>
u32 StreamTransfer(u32 s, bool write, Transfer transfer) {
  // Unlike the datagram receives, the transfer runs without this function holding the socket lock.
  // The handle is looked up on each turn, so closing it ends a blocking call with WSAENOTSOCK
  // within about one wait step.
  for (;;) {
    const GuestSocket entry = FindSocket(s);
    if (entry.host == platform::kInvalidSocket) return Fail(platform::kWsaEnotsock);
    int error = 0;
    const int64_t n = transfer(entry.host, error);
    // Zero is a result too: on a receive it tells the guest that the stream has ended.
    if (n >= 0) return static_cast<u32>(n);
    if (error != platform::kWsaEwouldblock) return Fail(error);
    if (entry.non_blocking != 0) return Fail(platform::kWsaEwouldblock);
    platform::WaitSocket(entry.host, write, kWaitStepMs);
  }
}

// Ties one guest set to the poll entries shared by the three sets. Entries are named by index
// because the vector may move its elements as it grows.
struct SetPlan {
  Guest<FdSet> set;
  std::vector<std::pair<u32, size_t>> members;  // guest handle, poll entry
};

}  // namespace

// Passing null brings back the real sleep.
void SetIdleSleepForTest(void (*sleep)(int64_t milliseconds)) {
  g_idle_sleep.store(sleep);
}

// The budgets outlast a single test, so a test that counts lines needs them full again.
void ResetTransferLinesForTest() {
  g_receive_lines.ResetForTest();
  g_cut_lines.ResetForTest();
  g_send_lines.ResetForTest();
}

// Takes one datagram and spreads it over the guest buffers, returning the bytes copied, or -1 with
// the error set. The error is left alone on success. The buffers must already be range-checked,
// and callers hold the socket lock from the handle's lookup through this call, so the host socket
// belongs to the handle they looked up.
int64_t ReceiveDatagram(uint8_t* mem, u32 handle, platform::SocketHandle host,
                        const std::vector<GuestBuffer>& buffers, u32 source, u32 source_length,
                        int& error) {
  uint8_t* data = ReceiveBuffer();
  platform::WireAddress from{};
  int host_error = 0;
  const int64_t n = platform::SocketReceiveFrom(host, data, kReceiveBufferSize, from, host_error);
  if (n < 0) {
    // Callers compare this mapped code with WSAEWOULDBLOCK, while the log test below uses the
    // host's own code, so neither a reset nor an empty socket spends a log line.
    error = ResetAsWouldBlock(host_error);
    if (host_error != platform::kWsaEconnreset && host_error != platform::kWsaEwouldblock &&
        g_receive_lines.Take()) {
      log::Write(log::Severity::kInfo, "xnet: recv %X failed (%d)", handle, error);
    }
    return -1;
  }
  int64_t copied = 0;
  for (const GuestBuffer& b : buffers) {
    // With buffers of 600 and 300 bytes, a datagram of 1000 gives shares of 600 and 300. Copied
    // ends at 900 and the last 100 bytes are lost.
    const int64_t share = std::min<int64_t>(b.length, n - copied);
    if (share <= 0) break;
    std::memcpy(mem + b.address, data + copied, static_cast<size_t>(share));
    copied += share;
  }
  // A cut is logged but is no error: the guest gets the shortened count.
  if (copied < n && g_cut_lines.Take()) {
    log::Write(log::Severity::kInfo, "xnet: %d byte datagram cut to %d", static_cast<int>(n),
               static_cast<int>(copied));
  }
  const u32 ip = WireIp(from);
  // Only senders outside the private ranges, and not this machine's own address, are noted as
  // peers. DatagramDestinations later uses what was noted to reach them.
  if (ip != TheState().local_address.load() && !IsPrivateAddress(ip)) NotePeer(from, handle);
  // Sender and length are stored only for a datagram that arrived, so a failed attempt leaves the
  // guest's fields as they were.
  if (source != 0) WriteAddress(mem, source, from);
  if (source_length != 0) Store<u32>(mem, source_length, SocketAddress::kSize);
  return copied;
}

// Decides where a datagram really goes. A single address stays one destination, with its port
// replaced if the peer was heard from another one. A broadcast becomes a list: the co-op host, the
// recent peers, then either the broadcast itself or the other loopback instances.
Destinations DatagramDestinations(const platform::WireAddress& destination) {
  State& st = TheState();
  const u16 port = WirePort(destination);
  Destinations plan;
  if (WireIp(destination) != kBroadcast) {
    platform::WireAddress to = destination;
    const u16 noted = PeerPort(WireIp(destination), port);
    // Bytes 2 and 3 of the wire address hold the port. The noted port is copied in as it is,
    // already in wire order.
    if (noted != 0) std::memcpy(to.data() + 2, &noted, 2);
    plan.to.push_back(to);
    return plan;
  }
  const u32 coop = CoopHostAddress();
  if (coop != 0) plan.to.push_back(MakeWire(coop, port));
  {
    std::lock_guard<std::mutex> hold(st.peer_lock);
    for (const u32 peer : st.recent_peers) {
      // The key packs the peer's address above the 16 bits of the port the guest is sending to. A
      // peer without a noted port is sent to on the guest's port.
      const auto noted = st.peer_ports.find(uint64_t{peer} << 16 | port);
      plan.to.push_back(MakeWire(peer, noted == st.peer_ports.end() ? port : noted->second));
    }
  }
  const u32 instance = st.instance.load();
  // Without an instance number the real broadcast goes last, so its result is the one the guest
  // sees.
  if (instance == 0) {
    plan.to.push_back(destination);
    return plan;
  }
  for (u32 n = 1; n <= kLoopbackInstances; ++n) {
    if (n != instance) plan.to.push_back(MakeWire(FromHostOrder(0x7F000000u | n), port));
  }
  plan.last_counts = false;
  return plan;
}

// Endless loop that finishes queued receives. Each pass gathers the host sockets under the lock,
// polls them without it, then takes the lock again to complete what became readable.
void OverlappedWorker() {
  State& st = TheState();
  for (;;) {
    std::vector<platform::PollEntry> watch;
    {
      std::lock_guard<std::mutex> hold(st.socket_lock);
      for (const PendingReceive& p : st.pending) {
        const auto found = st.sockets.find(p.handle);
        // A closed handle has no host socket to poll, and sockets past the limit are left out of
        // this pass.
        if (found == st.sockets.end() || watch.size() == kMaxWorkerSockets) continue;
        const platform::SocketHandle host = found->second.host;
        // Several receives pending on one socket share a single poll entry.
        if (std::none_of(watch.begin(), watch.end(),
                         [host](const platform::PollEntry& e) { return e.socket == host; })) {
          platform::PollEntry e;
          e.socket = host;
          e.want_read = true;
          watch.push_back(e);
        }
      }
    }
    // With nothing to poll the worker sleeps briefly, so that it does not spin on the lock.
    if (watch.empty()) {
      Sleep(kWorkerSleep);
      continue;
    }
    int error = 0;
    if (platform::PollSockets(watch, kWorkerPollMs, error) <= 0) {
      Sleep(kWorkerSleep);
      continue;
    }
    std::lock_guard<std::mutex> hold(st.socket_lock);
    // The table may have changed during the poll, so each record's handle is looked up afresh.
    // Records queued meanwhile are seen here too, and are tried if their socket was polled.
    std::erase_if(st.pending, [&](const PendingReceive& p) {
      const auto found = st.sockets.find(p.handle);
      // A handle that has vanished counts as ready, which lets TryCompleteReceive end its record
      // with WSAENOTSOCK.
      const bool ready = found == st.sockets.end() ||
                         std::any_of(watch.begin(), watch.end(), [&](const platform::PollEntry& e) {
                           return e.readable && e.socket == found->second.host;
                         });
      // Readable promises one datagram, not one per record. When two receives wait on a socket and
      // one datagram came, the second finds nothing and stays queued.
      return ready && TryCompleteReceive(st, p);
    });
  }
}

u32 hle_recv(Env& g, u32 s, u32 buffer, u32 length, u32 flags) {
  // The range is checked once, up front, because the host then writes straight into guest memory.
  if (!InGuestSpace(buffer, length)) return Fail(platform::kWsaEfault);
  return StreamTransfer(s, false, [&](platform::SocketHandle host, int& error) {
    return platform::SocketReceive(host, g.mem + buffer, length, flags, error);
  });
}

// Returns the host's count as it is, which on a stream may be less than the length asked for.
u32 hle_send(Env& g, u32 s, u32 buffer, u32 length, u32 flags) {
  if (!InGuestSpace(buffer, length)) return Fail(platform::kWsaEfault);
  return StreamTransfer(s, true, [&](platform::SocketHandle host, int& error) {
    return platform::SocketSend(host, g.mem + buffer, length, flags, error);
  });
}

u32 hle_recvfrom(Env& g, u32 s, u32 buffer, u32 length, u32 /*flags*/, Guest<SocketAddress> source,
                 u32 source_length) {
  if (!InGuestSpace(buffer, length) ||
      !OptionalInGuestSpace(source.address, SocketAddress::kSize) ||
      !OptionalInGuestSpace(source_length, 4)) {
    return Fail(platform::kWsaEfault);
  }
  // A single buffer in list form, so that this call shares the copying, cutting and peer noting of
  // ReceiveDatagram.
  const std::vector<GuestBuffer> one{{buffer, length}};
  State& st = TheState();
  for (;;) {
    GuestSocket entry;
    int error = 0;
    int64_t n = 0;
    {
      // Lookup and receive happen under one hold of the lock, as in WsaReceive, while the wait
      // below runs without it.
      std::lock_guard<std::mutex> hold(st.socket_lock);
      if (!FindLocked(st, s, entry)) return Fail(platform::kWsaEnotsock);
      n = ReceiveDatagram(g.mem, s, entry.host, one, source.address, source_length, error);
    }
    if (n >= 0) return static_cast<u32>(n);
    if (error != platform::kWsaEwouldblock) return Fail(error);
    if (entry.non_blocking != 0) return Fail(platform::kWsaEwouldblock);
    platform::WaitSocket(entry.host, false, kWaitStepMs);
  }
}

u32 hle_sendto(Env& g, u32 s, u32 buffer, u32 length, u32 /*flags*/,
               Guest<SocketAddress> destination, u32 /*destination_length*/) {
  const GuestSocket entry = FindSocket(s);
  if (entry.host == platform::kInvalidSocket) return Fail(platform::kWsaEnotsock);
  if (!InGuestSpace(buffer, length) ||
      !OptionalInGuestSpace(destination.address, SocketAddress::kSize)) {
    return Fail(platform::kWsaEfault);
  }
  platform::WireAddress to{};
  // With a null destination the data goes to the peer the socket is connected to.
  if (destination) to = ReadAddress(g.mem, destination.address);
  int error = 0;
  const int64_t n =
      SendDatagram(s, entry.host, g.mem + buffer, length, destination ? &to : nullptr, error);
  // A send does not wait, even on a blocking socket: a full host buffer comes back as an error.
  return n < 0 ? Fail(ResetAsWouldBlock(error)) : static_cast<u32>(n);
}

u32 hle_WSARecv(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 received, u32 flags,
                Guest<WsaOverlapped> overlapped, u32 /*routine*/) {
  // The zeros mean that no sender address is wanted, and the completion routine is not called.
  return WsaReceive(g, s, buffers, count, received, flags, 0, 0, overlapped);
}

u32 hle_WSARecvFrom(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 received, u32 flags,
                    Guest<SocketAddress> source, u32 source_length, Guest<WsaOverlapped> overlapped,
                    u32 /*routine*/) {
  return WsaReceive(g, s, buffers, count, received, flags, source.address, source_length,
                    overlapped);
}

u32 hle_WSASend(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 sent, u32 /*flags*/,
                Guest<WsaOverlapped> overlapped, u32 /*routine*/) {
  // A zero destination makes WsaSend use the socket's connected peer.
  return WsaSend(g, s, buffers, count, sent, 0, overlapped);
}

u32 hle_WSASendTo(Env& g, u32 s, Guest<WsaBuf> buffers, u32 count, u32 sent, u32 /*flags*/,
                  Guest<SocketAddress> destination, u32 /*destination_length*/,
                  Guest<WsaOverlapped> overlapped, u32 /*routine*/) {
  return WsaSend(g, s, buffers, count, sent, destination.address, overlapped);
}

// Returns 1 for a receive that ended well, otherwise 0 with the reason as the last error. The
// record's address alone identifies the operation; the socket handle plays no part.
u32 hle_WSAGetOverlappedResult(Env& g, u32 /*s*/, Guest<WsaOverlapped> overlapped, u32 transferred,
                               u32 wait, u32 flags) {
  if (!InGuestSpace(overlapped.address, WsaOverlapped::kSize) ||
      !OptionalInGuestSpace(transferred, 4) || !OptionalInGuestSpace(flags, 4)) {
    Fail(platform::kWsaEfault);
    return 0;
  }
  State& st = TheState();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(st.socket_lock);
      const auto found =
          std::find_if(st.pending.begin(), st.pending.end(),
                       [&](const PendingReceive& p) { return p.overlapped == overlapped.address; });
      // Not in the list means finished, cancelled or dropped; the record's status tells which.
      if (found == st.pending.end()) break;
      // Tries the receive itself instead of leaving it to the worker. Completing and erasing under
      // one hold of the lock ensures that only one of the two finishes the record.
      if (TryCompleteReceive(st, *found)) {
        st.pending.erase(found);
        break;
      }
    }
    if (wait == 0) {
      Fail(static_cast<int>(kWsaIoIncomplete));
      return 0;
    }
    Sleep(kWorkerSleep);
  }
  auto record = g[overlapped];
  const u32 status = record.status();
  // A record dropped from the list without a final status ends here as incomplete. Even a waiting
  // call returns, since nothing would complete it any more.
  if (status == kStatusPending) {
    Fail(static_cast<int>(kWsaIoIncomplete));
    return 0;
  }
  // The count is stored for a failed operation as well, before its status becomes the last error.
  if (transferred != 0) g.Store<u32>(transferred, record.transferred());
  if (flags != 0) g.Store<u32>(flags, 0);
  if (status != 0) {
    Fail(static_cast<int>(status));
    return 0;
  }
  return 1;
}

// Aborts each receive pending on the handle, whichever thread queued it, and returns 0 even if
// there were none. Each record gets a final status and its signal, so waiting threads wake.
u32 hle_WSACancelOverlappedIO(Env& /*g*/, u32 s) {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  std::erase_if(st.pending, [&](const PendingReceive& p) {
    if (p.handle != s) return false;
    auto record = Deref(p.mem, Guest<WsaOverlapped>{p.overlapped});
    record.transferred() = 0;
    record.status() = kWsaOperationAborted;
    SignalEvent(record.event());
    return true;
  });
  return 0;
}

// Turns the three guest sets into one poll list, polls it without the lock, and writes the ready
// handles back into the same sets. On failure the sets keep their contents.
u32 hle_select(Env& g, u32 /*count*/, Guest<FdSet> read_set, Guest<FdSet> write_set,
               Guest<FdSet> error_set, Guest<TimeVal> timeout) {
  Guest<FdSet> sets[3] = {read_set, write_set, error_set};
  for (const Guest<FdSet>& set : sets) {
    if (!OptionalInGuestSpace(set.address, FdSet::kSize)) return Fail(platform::kWsaEfault);
  }
  if (!OptionalInGuestSpace(timeout.address, TimeVal::kSize)) return Fail(platform::kWsaEfault);
  State& st = TheState();
  std::vector<platform::PollEntry> entries;
  SetPlan plans[3];
  {
    std::lock_guard<std::mutex> hold(st.socket_lock);
    for (int k = 0; k < 3; ++k) {
      plans[k].set = sets[k];
      if (!sets[k]) continue;
      auto set = g[sets[k]];
      // A set claiming 100 handles has only its first 64 read, which keeps the reads inside the
      // array.
      const u32 count = std::min<u32>(set.count(), kSetSize);
      for (u32 i = 0; i < count; ++i) {
        const u32 handle = set.handles()[i];
        const auto found = st.sockets.find(handle);
        // Unknown handles are skipped without an error. They vanish from the set, as only ready
        // members are written back.
        if (found == st.sockets.end()) continue;
        const platform::SocketHandle host = found->second.host;
        // One host socket once a set; a later copy of a handle adds nothing.
        if (std::any_of(plans[k].members.begin(), plans[k].members.end(),
                        [&](const auto& m) { return entries[m.second].socket == host; })) {
          continue;
        }
        // The three sets share one entry per host socket: a socket in both the read and the write
        // set has one entry with both wishes, and one member in each plan.
        auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const platform::PollEntry& e) { return e.socket == host; });
        if (at == entries.end()) {
          platform::PollEntry e;
          e.socket = host;
          entries.push_back(e);
          at = entries.end() - 1;
        }
        (k == 0 ? at->want_read : k == 1 ? at->want_write : at->want_error) = true;
        plans[k].members.emplace_back(handle, static_cast<size_t>(at - entries.begin()));
      }
    }
  }
  // Minus one stands for no limit and remains only when the guest gave no time-out.
  int64_t milliseconds = -1;
  if (timeout) {
    auto t = g[timeout];
    // Widened first, so large second counts do not overflow. 1 second and 500000 microseconds give
    // 1500; a remainder below one millisecond is dropped.
    milliseconds = int64_t{t.seconds()} * 1000 + int64_t{t.microseconds()} / 1000;
  }
  // With no known socket there is nothing to poll: the time-out is slept, and without one the call
  // returns at once instead of hanging.
  if (entries.empty()) {
    if (milliseconds > 0) IdleSleep(milliseconds);
    for (const Guest<FdSet>& set : sets) {
      if (set) g[set].count() = 0;
    }
    return 0;
  }
  // poll takes a negative time as no limit, which the guest did not ask for.
  if (timeout && milliseconds < 0) return Fail(platform::kWsaEinval);
  int error = 0;
  // Capped at the largest int, as a greater 64-bit value could turn negative in the cast and so
  // mean no limit.
  if (platform::PollSockets(entries, static_cast<int>(std::min<int64_t>(milliseconds, 0x7FFFFFFF)),
                            error) < 0) {
    return Fail(ResetAsWouldBlock(error));
  }
  // Counts per set, not per socket: one that is both readable and writable adds 2.
  u32 ready = 0;
  for (int k = 0; k < 3; ++k) {
    if (!plans[k].set) continue;
    auto set = g[plans[k].set];
    u32 place = 0;
    for (const auto& [handle, index] : plans[k].members) {
      const platform::PollEntry& e = entries[index];
      const bool marked = k == 0 ? e.readable : k == 1 ? e.writable : e.failed;
      // Packs the ready handles at the front of the guest's array. Overwriting is harmless because
      // the handles come from the plan, not from the set.
      if (marked) set.handles()[place++] = handle;
    }
    set.count() = place;
    ready += place;
  }
  return ready;
}

}  // namespace qv::xnet
