/*
 * Finds a UPnP gateway and asks it to open or close ports. Discover stores a device list,
 * ChooseGateway uses that list up and fills the Gateway, and the mapping and address calls work
 * only while that Gateway is held. A second choice therefore needs a new Discover first.
 */
#include "netplay/upnp_library.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

namespace qv::netplay {

// Defined here so that the header needs no MiniUPnPc types; held is true while urls owns strings
// that FreeUPNPUrls must release.
struct MiniUpnpc::Gateway {
  UPNPUrls urls{};
  IGDdatas data{};
  bool held = false;
};

MiniUpnpc::MiniUpnpc() : gateway_(std::make_unique<Gateway>()) {}

MiniUpnpc::~MiniUpnpc() {
  if (devices_ != nullptr) freeUPNPDevlist(devices_);
  FreeGateway();
}

// Takes ownership of the list. Passing the pointer already held would leave devices_ dangling.
void MiniUpnpc::SetDevices(UPNPDev* devices) {
  if (devices_ != nullptr) freeUPNPDevlist(devices_);
  devices_ = devices;
}

bool MiniUpnpc::Discover() {
  int error = 0;
  // Any multicast interface, no MiniSSDPd socket, any local port, IPv4, TTL 2.
  SetDevices(upnpDiscover(2000, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error));
  return devices_ != nullptr;
}

int MiniUpnpc::ChooseGateway(std::string& lan_address) {
  FreeGateway();
  char lan[64] = {};
  const int result = UPNP_GetValidIGD(devices_, &gateway_->urls, &gateway_->data, lan, sizeof(lan));
  SetDevices(nullptr);
  // A positive result also covers weaker matches than a connected gateway, so held only says there
  // are URLs to free; the caller judges the code.
  gateway_->held = result > 0;
  lan_address = lan;
  return result;
}

void MiniUpnpc::FreeGateway() {
  if (!gateway_->held) return;
  FreeUPNPUrls(&gateway_->urls);
  gateway_->held = false;
}

int MiniUpnpc::AddPortMapping(const std::string& port, const std::string& lan_address,
                              const std::string& description, const std::string& protocol,
                              const std::string& lease_seconds) {
  // Without a gateway the answer is -1; otherwise it is the library's code, 0 for success.
  if (!gateway_->held) return -1;
  return UPNP_AddPortMapping(gateway_->urls.controlURL, gateway_->data.first.servicetype,
                             port.c_str(), port.c_str(), lan_address.c_str(), description.c_str(),
                             protocol.c_str(), nullptr, lease_seconds.c_str());
}

std::string MiniUpnpc::ExternalAddress() {
  if (!gateway_->held) return {};
  char address[64] = {};
  // The library copies at most 16 bytes; the buffer is larger.
  if (UPNP_GetExternalIPAddress(gateway_->urls.controlURL, gateway_->data.first.servicetype,
                                address) != 0) {
    return {};
  }
  address[sizeof(address) - 1] = '\0';
  return address;
}

int MiniUpnpc::DeletePortMapping(const std::string& port, const std::string& protocol) {
  if (!gateway_->held) return -1;
  return UPNP_DeletePortMapping(gateway_->urls.controlURL, gateway_->data.first.servicetype,
                                port.c_str(), protocol.c_str(), nullptr);
}

std::string MiniUpnpc::ErrorText(int result) {
  const char* text = strupnperror(result);
  // The library may have no text for a code; 999 would then read "UPnP error 999".
  return text != nullptr ? text : "UPnP error " + std::to_string(result);
}

}  // namespace qv::netplay
