#pragma once
// Player 1's router port mapping through UPnP: the session's UDP port forwarded to this
// PC and the router's internet address, kept for the renewal and the removal at the end.
// The library's calls sit behind a small interface, so that tests answer them.

#include <cstdint>
#include <string>

namespace qv::netplay {

// The UPnP calls a mapping makes, in the library's terms. One object holds the device
// list between Discover and ChooseGateway, and the chosen gateway's URLs after it.
class UpnpCalls {
 public:
  virtual ~UpnpCalls() = default;
  // upnpDiscover, 2000 ms, IPv4: false when no device answered.
  virtual bool Discover() = 0;
  // UPNP_GetValidIGD over the list, which is then freed: 1 a connected gateway, 2 one
  // that is not connected, 3 a device that is no gateway, 0 none. `lan_address` is this
  // PC's address as the gateway saw it. Above 0 the gateway's URLs are held.
  virtual int ChooseGateway(std::string& lan_address) = 0;
  virtual void FreeGateway() = 0;
  // UPNP_AddPortMapping on the gateway's first service: 0 on success.
  virtual int AddPortMapping(const std::string& port, const std::string& lan_address,
                             const std::string& description, const std::string& protocol,
                             const std::string& lease_seconds) = 0;
  // UPNP_GetExternalIPAddress; empty when the router does not say.
  virtual std::string ExternalAddress() = 0;
  virtual int DeletePortMapping(const std::string& port, const std::string& protocol) = 0;
  // strupnperror.
  virtual std::string ErrorText(int result) = 0;
};

// The library's calls; made on first use and kept for good.
UpnpCalls& LibraryUpnp();
// Test hook: the calls every later mapping, renewal and removal makes (null: the library).
void SetUpnpForTest(UpnpCalls* calls);

// Asks the router to forward the UDP port; every outcome is logged, none fails.
void MapPort(uint16_t port);
// Do nothing unless MapPort made a mapping.
void RenewPortMapping();
void RemovePortMapping();
bool PortMappingMade();

// The router's internet address is no use to player 2 when it is private or shared:
// 10/8, 172.16/12, 192.168/16 and 100.64/10.
bool IsPrivateIpv4(uint32_t ip);

}  // namespace qv::netplay
