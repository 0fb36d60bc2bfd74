// Guest network addresses: the own address record, translation toward the co-op host or
// the last public peer, the reverse lookup, keys, random bytes, name lookups, and the peer
// records learned from received datagrams.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

#include "base/hooks/imgui_mutex.h"
#include "base/log.h"
#include "base/settings/settings.h"
#include "netplay/xnet/guest_network.h"
#include "netplay/xnet/state.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"

namespace qv::xnet {
namespace {

constexpr u32 kLinkStatus = 0x0B;  // active, 100 Mbit/s, full duplex
constexpr u32 kAddressFlags = 6;   // on Ethernet, static address
constexpr u32 kNameLimit = 256;
constexpr u32 kMaxDnsAddresses = 8;
constexpr size_t kRecentPeers = 8;
constexpr u8 kEthernetPrefix[3] = {0x00, 0x50, 0xF2};

// Guards the one shared generator, since std::mt19937 must not be advanced by two threads at once.
std::mutex g_random_lock;

// Built on first use and deliberately never deleted, so it stays usable while static objects are
// being destroyed at exit.
std::mt19937& Generator() {
  static std::mt19937* generator = [] {
    std::random_device device;
    return new std::mt19937(device());
  }();
  return *generator;
}

// The own address record: the local address, zeros, the Ethernet address 00-50-F2 and the
// local address's last three bytes, zeros.
void WriteOwnRecord(uint8_t* mem, Guest<XnAddr> at) {
  std::memset(mem + at.address, 0, XnAddr::kSize);
  auto record = Deref(mem, at);
  const u32 local = TheState().local_address.load();
  record.address() = local;
  for (u32 i = 0; i < 3; ++i) {
    record.ethernet()[i] = kEthernetPrefix[i];
    record.ethernet()[3 + i] = static_cast<u8>(local >> (8 * (i + 1)));
  }
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Returns 0 when the name has no address, so callers read 0 as "not found".
u32 ResolveFirst(const std::string& name) {
  const std::vector<platform::Ipv4Address> found = platform::ResolveIpv4(name, "0");
  return found.empty() ? 0 : FromHostOrder(found.front().ip);
}

}  // namespace

bool IsPrivateAddress(u32 address) {
  const u32 a = address & 0xFF;
  const u32 b = (address >> 8) & 0xFF;
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

// Gives the address of the join setting, or 0 if it is blank or does not resolve. The setting is
// copied under the ImGui mutex, which is released before join_lock is taken, so a slow lookup does
// not hold up the interface. Other callers of this function do wait for it.
u32 CoopHostAddress() {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(app::ImGuiMutex());
    text = settings::Get().network_join_ip.Get();
  }
  text = Trimmed(text);
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.join_lock);
  if (text != st.join_text) {
    // The text is kept even if the lookup fails, so a bad name is not looked up again until the
    // setting changes.
    st.join_text = text;
    st.join_address = 0;
    if (!text.empty()) {
      st.join_address = ResolveFirst(text);
      log::Write(log::Severity::kInfo, "xnet: join %s -> %s", text.c_str(),
                 st.join_address == 0 ? "not found" : FormatIp(st.join_address).c_str());
    }
  }
  return st.join_address;
}

// The caller must hold socket_lock, because st.sockets is read here without taking it. peer_lock
// is taken inside it, so no code may take the two in the opposite order.
void NotePeer(const platform::WireAddress& source, u32 receiving_handle) {
  State& st = TheState();
  const u32 address = WireIp(source);
  // A source of 0.0.0.0 (a stream receive names none) is no peer.
  if (address == 0) return;
  if (st.last_public_peer.exchange(address) != address) {
    log::Write(log::Severity::kInfo, "xnet: peer %s", FormatAddress(source).c_str());
  }
  const auto found = st.sockets.find(receiving_handle);
  const u16 bound = found == st.sockets.end() ? 0 : found->second.bound_port;
  std::lock_guard<std::mutex> hold(st.peer_lock);
  // The key is the address above 16 bits of our bound port, so a peer heard on two of our ports
  // has two entries. The widening to 64 bits keeps the shift from losing address bits.
  if (bound != 0) st.peer_ports[uint64_t{address} << 16 | bound] = WirePort(source);
  // Erasing before appending keeps the list free of duplicates and moves a returning peer to the
  // newest end; the front is then the one to drop.
  std::erase(st.recent_peers, address);
  st.recent_peers.push_back(address);
  if (st.recent_peers.size() > kRecentPeers) st.recent_peers.erase(st.recent_peers.begin());
}

u32 LastPublicPeer() {
  return TheState().last_public_peer.load();
}

std::vector<u32> RecentPeers() {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.peer_lock);
  return st.recent_peers;
}

// Returns 0 if that peer was not heard on that bound port. The key must be built as in NotePeer.
u16 PeerPort(u32 address, u16 bound_port) {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.peer_lock);
  const auto found = st.peer_ports.find(uint64_t{address} << 16 | bound_port);
  return found == st.peer_ports.end() ? 0 : found->second;
}

bool KnownAddress(u32 address, std::array<u8, 36>& record) {
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  const auto found = st.known_addresses.find(address);
  if (found == st.known_addresses.end()) return false;
  record = found->second;
  return true;
}

// The caller must have checked the guest range. Each byte is the low eight bits of one generator
// step.
void FillRandom(uint8_t* mem, u32 address, u32 count) {
  std::mt19937& generator = Generator();
  std::lock_guard<std::mutex> hold(g_random_lock);
  for (u32 i = 0; i < count; ++i) mem[address + i] = static_cast<u8>(generator());
}

u32 hle_XNetGetEthernetLinkStatus(Env& /*g*/) {
  return kLinkStatus;
}

u32 hle_XNetGetTitleXnAddr(Env& g, Guest<XnAddr> record) {
  if (!InGuestSpace(record.address, XnAddr::kSize)) return platform::kWsaEfault;
  Start();
  WriteOwnRecord(g.mem, record);
  // Success returns the flags, not 0 as in the other address calls.
  return kAddressFlags;
}

u32 hle_XNetXnAddrToInAddr(Env& g, Guest<XnAddr> record, u32 /*key_id*/, u32 address_out) {
  if (!InGuestSpace(record.address, XnAddr::kSize) || !InGuestSpace(address_out, 4)) {
    return platform::kWsaEfault;
  }
  const u32 a = g[record].address();
  if (a == 0) return platform::kWsaEinval;
  State& st = TheState();
  u32 translated = a;
  if (a != st.local_address.load() && IsPrivateAddress(a) && st.instance.load() == 0) {
    const u32 coop = CoopHostAddress();
    const u32 peer = st.last_public_peer.load();
    if (coop != 0 && !IsPrivateAddress(coop)) {
      translated = coop;
    } else if (peer != 0) {
      translated = peer;
    }
  }
  {
    std::lock_guard<std::mutex> hold(st.socket_lock);
    // The whole record is kept under the translated address, so hle_XNetInAddrToXnAddr can return
    // what the title passed in. A later record that translates to the same address replaces it.
    std::array<u8, 36>& kept = st.known_addresses[translated];
    std::memcpy(kept.data(), g.mem + record.address, kept.size());
  }
  g.Store<u32>(address_out, translated);
  return 0;
}

// Either output may be 0 to skip it. The key id written is the last one registered, whatever the
// address.
u32 hle_XNetInAddrToXnAddr(Env& g, u32 address, Guest<XnAddr> record_out, u32 key_id_out) {
  if (!OptionalInGuestSpace(record_out.address, XnAddr::kSize) ||
      !OptionalInGuestSpace(key_id_out, 8)) {
    return platform::kWsaEfault;
  }
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  if (record_out) {
    const auto known = st.known_addresses.find(address);
    // Tested before the known records, so our own address always yields a freshly built record,
    // even if one was kept under it.
    if (address == 0 || address == st.local_address.load()) {
      WriteOwnRecord(g.mem, record_out);
    } else if (known != st.known_addresses.end()) {
      std::memcpy(g.mem + record_out.address, known->second.data(), XnAddr::kSize);
    } else {
      std::memset(g.mem + record_out.address, 0, XnAddr::kSize);
      g[record_out].address() = address;
    }
  }
  if (key_id_out != 0) std::memcpy(g.mem + key_id_out, st.key_id.data(), st.key_id.size());
  return 0;
}

u32 hle_XNetRandom(Env& g, u32 buffer, u32 count) {
  if (!InGuestSpace(buffer, count)) return platform::kWsaEfault;
  FillRandom(g.mem, buffer, count);
  return 0;
}

u32 hle_XNetCreateKey(Env& g, u32 key_id, u32 key) {
  // Both ranges are checked before either is written, so a fault leaves no half-made key pair.
  if (!InGuestSpace(key_id, 8) || !InGuestSpace(key, 16)) return platform::kWsaEfault;
  FillRandom(g.mem, key_id, 8);
  FillRandom(g.mem, key, 16);
  // Clears the high four bits of the first byte: 0xAB becomes 0x0B.
  g.mem[key_id] &= 0x0F;  // a key id of the local-network kind
  return 0;
}

// One key id is held at a time, and a new registration replaces it. The key itself is not used.
u32 hle_XNetRegisterKey(Env& g, u32 key_id, u32 /*key*/) {
  if (!InGuestSpace(key_id, 8)) return platform::kWsaEfault;
  State& st = TheState();
  std::lock_guard<std::mutex> hold(st.socket_lock);
  std::memcpy(st.key_id.data(), g.mem + key_id, st.key_id.size());
  return 0;
}

// The lookup finishes before the call returns. The record comes from the system pool and belongs
// to the title until hle_XNetDnsRelease. A name without addresses still returns 0; the failure is
// in the record's status.
u32 hle_XNetDnsLookup(Env& g, u32 name, u32 event, u32 result_pointer) {
  if (!InGuestSpace(result_pointer, 4)) return platform::kWsaEfault;
  const std::string text = ReadGuestCString(g.mem, name, kNameLimit);
  const u32 block = memory::AllocateSystem(g.mem, XnDns::kSize, 16);
  if (block == 0) {
    // No record to write into: the title sees no result rather than one in page 0.
    g.Store<u32>(result_pointer, 0);
    SignalEvent(event);
    return platform::kWsaEnobufs;
  }
  // Clears a possibly reused block, so address slots beyond count read as 0.
  std::memset(g.mem + block, 0, XnDns::kSize);
  const std::vector<platform::Ipv4Address> found = platform::ResolveIpv4(text, "0");
  auto record = g[Guest<XnDns>{block}];
  u32 count = 0;
  for (; count < found.size() && count < kMaxDnsAddresses; ++count) {
    record.addresses()[count] = FromHostOrder(found[count].ip);
  }
  record.count() = count;
  record.status() = count > 0 ? 0 : static_cast<s32>(kWsaHostNotFound);
  // Stored before the event is signalled, so a thread woken by it finds the finished record.
  g.Store<u32>(result_pointer, block);
  log::Write(log::Severity::kInfo, "xnet: dns %s -> %u addresses", text.c_str(), count);
  SignalEvent(event);
  return 0;
}

u32 hle_XNetDnsRelease(Env& /*g*/, Guest<XnDns> record) {
  if (record) memory::FreeSystem(record.address);
  return 0;
}

}  // namespace qv::xnet
