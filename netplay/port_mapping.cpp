/*
 * Opens the session's UDP port on the router and keeps what is needed to renew or remove the
 * mapping. MapPort goes from discovery to gateway choice to the request, and a failure at any step
 * is logged and leaves no mapping recorded. A success hands the session either an address for
 * player 2 or the double NAT mark, under the session's lock. Renewal and removal then work from
 * the process-wide record alone.
 */
#include "netplay/port_mapping.h"

#include <atomic>

#include "base/log.h"
#include "netplay/session.h"
#include "netplay/upnp_library.h"
#include "platform/udp_socket.h"

namespace qv::netplay {
namespace {

constexpr const char* kProtocol = "UDP";
constexpr const char* kDescription = "Veskara online co-op";
constexpr const char* kLeaseSeconds = "14400";

std::atomic<UpnpCalls*> g_test_calls{nullptr};

// Written once by the session start, before the session's threads exist; read after.
struct PortMapping {
  // Not owned. Renewal and removal go through the object that made the mapping, because that one
  // holds the chosen gateway.
  UpnpCalls* calls = nullptr;
  std::string lan_address;
  uint16_t port = 0;
  bool made = false;
};

// Never freed, so a leave during process exit can still read the record after static destructors
// have begun.
PortMapping& Mapping() {
  static PortMapping* const mapping = new PortMapping;
  return *mapping;
}

UpnpCalls& Calls() {
  UpnpCalls* calls = g_test_calls.load();
  return calls != nullptr ? *calls : LibraryUpnp();
}

// An answer that is no IPv4 address, or 0.0.0.0 (a router whose own line is down), is
// no address player 2 could use.
std::string UsableAddress(const std::string& text) {
  uint32_t ip = 0;
  if (!platform::ParseIpv4(text, ip) || ip == 0) return {};
  return text;
}

}  // namespace

UpnpCalls& LibraryUpnp() {
  static MiniUpnpc* const calls = new MiniUpnpc;
  return *calls;
}

void SetUpnpForTest(UpnpCalls* calls) {
  g_test_calls.store(calls);
}

bool IsPrivateIpv4(uint32_t ip) {
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1) || (ip >> 16) == ((192u << 8) | 168) ||
         (ip >> 22) == ((100u << 2) | 1);
}

void MapPort(uint16_t port) {
  UpnpCalls& calls = Calls();
  if (!calls.Discover()) {
    log::Write(log::Severity::kAlways,
               "netplay: no router answered (UPnP): forward UDP port %u to this PC by hand",
               unsigned{port});
    return;
  }
  std::string lan_address;
  const int gateway = calls.ChooseGateway(lan_address);
  // This library answers 2 for a gateway that is not connected: no use either.
  if (gateway != 1) {
    // Gateway URLs are held only for answers above 0; after 0 there is nothing to free.
    if (gateway > 0) calls.FreeGateway();
    log::Write(log::Severity::kAlways,
               "netplay: the router doesn't open ports by itself (UPnP %d): forward UDP port %u "
               "to this PC by hand",
               gateway, unsigned{port});
    return;
  }
  const std::string port_text = std::to_string(port);
  const int result =
      calls.AddPortMapping(port_text, lan_address, kDescription, kProtocol, kLeaseSeconds);
  const std::string internet_address = UsableAddress(calls.ExternalAddress());
  if (result != 0) {
    log::Write(log::Severity::kAlways,
               "netplay: the router refused to open UDP port %u (%s): forward it by hand",
               unsigned{port}, calls.ErrorText(result).c_str());
    return;
  }
  log::Write(log::Severity::kAlways, "netplay: router port %u opened; player 2 joins %s:%u",
             unsigned{port},
             internet_address.empty() ? "(this PC's internet address)" : internet_address.c_str(),
             unsigned{port});
  uint32_t ip = 0;
  // A private address sets only the mark, a public one is published with its port, and an unknown
  // one leaves both fields alone. The mapping is recorded in all three cases, since the router did
  // open the port.
  if (!internet_address.empty() && platform::ParseIpv4(internet_address, ip) && IsPrivateIpv4(ip)) {
    log::Write(log::Severity::kAlways,
               "netplay: the router's internet address %s is private: another router or the "
               "internet provider's shared address is in front (player 2 may not get through)",
               internet_address.c_str());
    Session& session = EnsureSession();
    std::lock_guard<std::mutex> hold(session.lock);
    session.double_nat = true;
  } else if (!internet_address.empty()) {
    Session& session = EnsureSession();
    std::lock_guard<std::mutex> hold(session.lock);
    session.router_address = internet_address + ":" + port_text;
  }
  PortMapping& mapping = Mapping();
  mapping.calls = &calls;
  mapping.lan_address = lan_address;
  mapping.port = port;
  mapping.made = true;
}

bool PortMappingMade() {
  return Mapping().made;
}

// Repeats the first request unchanged to extend the lease. The result is not looked at, so a
// refused renewal leaves the record as it was for the next try.
void RenewPortMapping() {
  const PortMapping& mapping = Mapping();
  if (!mapping.made) return;
  mapping.calls->AddPortMapping(std::to_string(mapping.port), mapping.lan_address, kDescription,
                                kProtocol, kLeaseSeconds);
}

// The made flag stays set afterwards, so a second call would send a second delete; calling it once
// is up to the leave.
void RemovePortMapping() {
  const PortMapping& mapping = Mapping();
  if (!mapping.made) return;
  mapping.calls->DeletePortMapping(std::to_string(mapping.port), kProtocol);
}

}  // namespace qv::netplay
