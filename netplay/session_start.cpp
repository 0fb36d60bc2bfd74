/*
 * Turns one configuration string into a bound UDP socket and a filled session record, then starts
 * the threads that read that record. The string comes from XBE_NETPLAY when that is set, else from
 * the settings, and ReadConfiguration splits it into a role, a partner address and a local port. A
 * build that can't play, a bad configuration or a taken port leaves its reason in error_text and
 * returns, so the threads and the exit handler exist only after a successful bind. A host also
 * collects its router, STUN and home-network addresses before the threads start.
 */
#include "netplay/session_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/log.h"
#include "base/settings/settings.h"
#include "netplay/keep_alive.h"
#include "netplay/netplay.h"
#include "netplay/port_mapping.h"
#include "netplay/receive_thread.h"
#include "netplay/session.h"
#include "netplay/stun.h"
#include "platform/udp_socket.h"
#include "runtime/dispatch.h"
#include "runtime/kernel/lockstep.h"

namespace qv::netplay {
namespace {

// An always-routable public address: connecting a datagram socket to it sends nothing but
// makes the system pick the home-network address it would send from.
constexpr platform::Ipv4Address kPublicAddress{(1u << 24) | (1u << 16) | (1u << 8) | 1u, 53};

constexpr const char* kNotCapable = "This build of the game can't play online co-op.";
constexpr const char* kNoAddress =
    "To join, type player 1's address on the Network tab (\"Friend's address\").";

// Only presence counts, so a switch set to 0 is still on.
bool IsSet(const char* name) {
  return std::getenv(name) != nullptr;
}

// A decimal port from 1 to 65535, every character a digit.
std::optional<uint16_t> ParsePort(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after every digit, so value never passes 655359 and can't wrap: 4294967297 is
    // refused at its sixth digit, when value is 429496.
    if (value > 65535) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<uint16_t>(value);
}

uint32_t DelayFrom(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<uint32_t>(std::clamp<long long>(value, 1, 15));
}

// Lays the port out high byte first in memory, whatever the machine's own order: 47100 is 0xB7FC,
// stored as the bytes B7 FC, which a little-endian machine reads back as 0xFCB7. Zero stays zero.
uint16_t NetworkOrder(uint16_t port) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
  uint16_t stored;
  std::memcpy(&stored, bytes, sizeof(stored));
  return stored;
}

bool Fail(Session& s, std::string text) {
  s.error_text = std::move(text);
  return false;
}

// Step 7: the port to bind, or false with the error text set.
bool ReadConfiguration(Session& s, const std::string& configuration, uint16_t& local_port) {
  const std::string kHost = "host:";
  const std::string kJoin = "join:";
  const std::string bad_form =
      "XBE_NETPLAY is host:<port> or join:<address>:<port>, not " + configuration;
  if (configuration.compare(0, kHost.size(), kHost) == 0) {
    s.is_player1 = true;
    // A port nobody named (0, or one past 65535) would let the system choose or wrap.
    const std::optional<uint16_t> port = ParsePort(configuration.substr(kHost.size()));
    if (!port) return Fail(s, bad_form);
    local_port = *port;
    return true;
  }
  if (configuration.compare(0, kJoin.size(), kJoin) == 0) {
    const std::string rest = configuration.substr(kJoin.size());
    // The last colon splits off the port, so a:b:47100 gives the address a:b. With no colon there
    // is no port, and a bad port is refused before any name is looked up.
    const size_t colon = rest.rfind(':');
    const std::optional<uint16_t> port =
        colon == std::string::npos ? std::nullopt : ParsePort(rest.substr(colon + 1));
    if (!port) {
      return Fail(s, "\"" + rest +
                         "\" isn't an address and port. Type player 1's address, like "
                         "203.0.113.7 or 203.0.113.7:47100.");
    }
    const std::string address = rest.substr(0, colon);
    const std::vector<platform::Ipv4Address> found =
        platform::ResolveIpv4(address, std::to_string(*port));
    if (found.empty()) {
      return Fail(s, "Can't find \"" + address +
                         "\" on the internet. Check player 1's address on the Network tab.");
    }
    s.partner_address = {found.front().ip, *port};
    local_port = 0;
    return true;
  }
  return Fail(s, bad_form);
}

std::string HomeNetworkAddress() {
  const platform::SocketHandle scratch = platform::CreateUdpSocket();
  platform::Ipv4Address local;
  std::string address;
  if (platform::ConnectUdp(scratch, kPublicAddress) && platform::LocalAddress(scratch, local) &&
      local.ip != 0) {
    address = platform::FormatIpv4(local.ip);
  }
  platform::CloseSocket(scratch);
  return address;
}

}  // namespace

std::optional<std::string> ConfigurationFromSettings(const std::string& online_coop,
                                                     const std::string& online_address,
                                                     int32_t online_port) {
  // The match is exact, so "Host" asks for no session. The port isn't checked here; ParsePort
  // refuses a bad one at the start.
  if (online_coop == "host") return "host:" + std::to_string(online_port);
  if (online_coop != "join") return std::nullopt;
  const size_t first = online_address.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = online_address.find_last_not_of(" \t\r\n");
  // Needed because the leading search doesn't skip line ends: for a space, a tab, CR and LF, first
  // is 2 while last is npos.
  if (last == std::string::npos || last < first) return std::string();
  const std::string text = online_address.substr(first, last + 1 - first);
  // One colon: the player typed a port, which wins over the settings' port.
  if (std::count(text.begin(), text.end(), ':') == 1) return "join:" + text;
  return "join:" + text + ":" + std::to_string(online_port);
}

void StartSession() {
  Session& s = EnsureSession();
  std::string configuration;
  if (const char* forced = std::getenv("XBE_NETPLAY")) {
    configuration = forced;
  } else {
    const settings::Settings& from = settings::Get();
    const std::optional<std::string> built = ConfigurationFromSettings(
        from.network_online_coop, from.network_online_address, from.network_online_port);
    if (!built) return;
    if (built->empty()) {
      s.active = true;
      s.error_text = kNoAddress;
      return;
    }
    configuration = *built;
  }

  s.active = true;
  // The start runs before the dispatcher is built: the mark comes from the image itself.
  const dispatch::Image* image = dispatch::RegisteredImage();
  // Checked before lockstep mode is switched on and before a socket exists, so a refused start
  // changes neither.
  if (image == nullptr || !image->lockstep_capable) {
    s.error_text = kNotCapable;
    return;
  }
  kernel::EnableLockstepMode();
  if (const char* delay = std::getenv("XBE_NETPLAY_DELAY")) {
    s.input_delay = DelayFrom(delay);
    s.delay_fixed = true;
  }
  // A socket that could not be made fails at the bind below, which names the port.
  s.socket = platform::CreateUdpSocket();
  uint16_t local_port = 0;
  if (!ReadConfiguration(s, configuration, local_port)) return;
  if (!platform::BindUdp(s.socket, local_port)) {
    s.error_text = "Can't use UDP port " + std::to_string(local_port) +
                   ": another program (or another copy of the game) has it. Close it, or pick "
                   "another port on the Network tab (both players need the same one).";
    return;
  }
  // A joining player's bound_port is 0, since it holds the port asked for and not the one the
  // system picked.
  s.bound_port = NetworkOrder(local_port);
  log::Write(log::Severity::kAlways, "netplay: %s, %d frames of input delay",
             s.is_player1 ? "hosting as player 1" : "joining as player 2",
             static_cast<int>(s.input_delay));

  if (s.is_player1) {
    const CoopWindowCallbacks window = GetCoopWindowCallbacks();
    if (window.show != nullptr) {
      // Shown ahead of the address steps because QueryStun can hold this thread for 1.5 seconds
      // per silent server.
      window.show("Online co-op: getting ready (asking your router to open the game's port)...");
    }
    if (!IsSet("XBE_NETPLAY_NO_UPNP")) MapPort(local_port);
    // A router address is enough, so STUN is asked only when MapPort was skipped or left none.
    // QueryStun reads its answer from the session's own socket, so it has to finish before another
    // thread reads there.
    if (s.router_address.empty() && !IsSet("XBE_NETPLAY_NO_STUN")) {
      s.stun_address = QueryStun(s.socket);
      if (!s.stun_address.empty()) {
        log::Write(log::Severity::kAlways, "netplay: this PC's internet address is %s",
                   s.stun_address.c_str());
      }
    }
    s.lan_address = HomeNetworkAddress();
  }
  // Last, once every field they read is set.
  std::thread(&ReceiveThread).detach();
  std::thread(&KeepAliveThread).detach();
  std::atexit(&SendLeave);
}

}  // namespace qv::netplay
