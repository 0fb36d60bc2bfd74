#pragma once
// The UPnP calls through MiniUPnPc: the device list, the chosen gateway's URLs and its
// service descriptions, held here for the whole run.

#include <memory>
#include <string>

#include "netplay/port_mapping.h"

struct UPNPDev;

namespace qv::netplay {

class MiniUpnpc : public UpnpCalls {
 public:
  MiniUpnpc();
  ~MiniUpnpc() override;

  bool Discover() override;
  int ChooseGateway(std::string& lan_address) override;
  void FreeGateway() override;
  int AddPortMapping(const std::string& port, const std::string& lan_address,
                     const std::string& description, const std::string& protocol,
                     const std::string& lease_seconds) override;
  std::string ExternalAddress() override;
  int DeletePortMapping(const std::string& port, const std::string& protocol) override;
  std::string ErrorText(int result) override;

 protected:
  // The list the gateway choice reads and frees (allocated as the library allocates it).
  void SetDevices(UPNPDev* devices);

 private:
  struct Gateway;
  UPNPDev* devices_ = nullptr;
  std::unique_ptr<Gateway> gateway_;
};

}  // namespace qv::netplay
