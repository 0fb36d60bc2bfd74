/*
 * Plays a router from public fields: a test sets them, runs the mapping code and compares the call
 * log with the sequence it expects. The defaults describe a router that is found and accepts the
 * mapping.
 */
#pragma once
// UPnP calls answered by the test: each outcome of a router set in advance, every call
// recorded in order.

#include <string>
#include <vector>

#include "netplay/port_mapping.h"

namespace qv::netplay::testing {

class FakeUpnp final : public UpnpCalls {
 public:
  bool discovered = true;
  int gateway = 1;
  std::string lan_address = "192.168.1.20";
  int add_result = 0;
  std::string external_address = "198.51.100.4";
  std::vector<std::string> calls;

  bool Discover() override {
    calls.push_back("discover");
    return discovered;
  }
  int ChooseGateway(std::string& lan) override {
    calls.push_back("gateway");
    // Filled in whatever gateway result is set, so a test of a refused gateway still gets an
    // address here.
    lan = lan_address;
    return gateway;
  }
  void FreeGateway() override { calls.push_back("free"); }
  int AddPortMapping(const std::string& port, const std::string& lan,
                     const std::string& description, const std::string& protocol,
                     const std::string& lease) override {
    calls.push_back("add " + port + " " + lan + " " + description + " " + protocol + " " + lease);
    return add_result;
  }
  std::string ExternalAddress() override {
    calls.push_back("external");
    return external_address;
  }
  int DeletePortMapping(const std::string& port, const std::string& protocol) override {
    calls.push_back("delete " + port + " " + protocol);
    return 0;
  }
  // Adds no entry, so asking for an error's text does not change the expected sequence.
  std::string ErrorText(int result) override { return "error " + std::to_string(result); }
};

}  // namespace qv::netplay::testing
