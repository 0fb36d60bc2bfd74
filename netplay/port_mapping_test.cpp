/*
 * Checks the port mapping from the router's answers to the log line, the session fields and the
 * calls made. Most of it runs against a recording fake, while the last test lets the real library
 * fail on a device whose description can't be fetched. The mapping record and the session belong
 * to the process and are not reset here, so the tests count on starting without a mapping.
 */
#include "netplay/port_mapping.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <miniupnpc/upnpdev.h>

#include "base/testing/log_capture.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/fake_upnp.h"
#include "netplay/upnp_library.h"

namespace qv::netplay::port_mapping_test {
namespace {

using testing::FakeUpnp;

constexpr uint16_t kPort = 47100;
// The one request expected in the fake's record: port, this PC's address, description, protocol
// and lease. Renewal must produce exactly the same text.
const std::string kAdd = "add 47100 192.168.1.20 Veskara online co-op UDP 14400";

// The fake outlives every exit handler: the leave may still call it.
FakeUpnp& InstallFake() {
  static FakeUpnp* const fake = new FakeUpnp;
  SetUpnpForTest(fake);
  return *fake;
}

// The fields up to `external` script the router's answers; from `calls` on they are what MapPort
// must have done, logged and left in the session.
struct Outcome {
  const char* name;
  bool discovered;
  int gateway;
  int add_result;
  const char* external;
  std::vector<std::string> calls;
  const char* line;
  bool made;
  const char* router_address;
  bool double_nat;
  // GoogleTest finds this by argument lookup and prints the case's name in a failure instead of
  // the object's raw bytes.
  friend void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.name; }
};

class PortMapping : public ::testing::TestWithParam<Outcome> {};

// One mapping per process: each outcome runs in a process of its own.
TEST_P(PortMapping, EachOutcomeIsLoggedAndKept) {
  const Outcome& o = GetParam();
  // Must exist before MapPort runs, or the line to be checked would be written before the capture
  // starts.
  const app::testing::LogCapture log;
  FakeUpnp& fake = InstallFake();
  fake.discovered = o.discovered;
  fake.gateway = o.gateway;
  fake.add_result = o.add_result;
  fake.external_address = o.external;
  MapPort(kPort);
  EXPECT_EQ(fake.calls, o.calls);
  // Some cases give only a part of the line, such as the one for gateway answer 2, which starts at
  // the UPnP number.
  EXPECT_TRUE(log.Has(o.line)) << log.Text();
  EXPECT_EQ(PortMappingMade(), o.made);
  Session& s = EnsureSession();
  EXPECT_EQ(s.router_address, o.router_address);
  EXPECT_EQ(s.double_nat, o.double_nat);

  // The leave gives back only a mapping that was made, once.
  fake.calls.clear();
  // RemovePortMapping would delete on each call; the single delete expected here rests on
  // SendLeave acting once per process. A second outcome in the same process would therefore see no
  // delete at all.
  SendLeave();
  SendLeave();
  EXPECT_EQ(fake.calls,
            o.made ? std::vector<std::string>{"delete 47100 UDP"} : std::vector<std::string>{});
}

// The cases follow MapPort's exits in order: no device, three unusable gateway answers, a refusal,
// then five mappings that were made. "free" is expected for answers 2 and 3 but not for 0, which
// holds no URLs. "external" is expected even after the refusal, because the address is asked for
// before the result is examined. The names become test name suffixes, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Router, PortMapping,
    ::testing::Values(
        Outcome{"NoRouter",
                false,
                0,
                0,
                "",
                {"discover"},
                "netplay: no router answered (UPnP): forward UDP port 47100 to this PC by hand",
                false,
                "",
                false},
        Outcome{"NoGateway",
                true,
                0,
                0,
                "",
                {"discover", "gateway"},
                "netplay: the router doesn't open ports by itself (UPnP 0): forward UDP port "
                "47100 to this PC by hand",
                false,
                "",
                false},
        Outcome{"NotConnected",
                true,
                2,
                0,
                "",
                {"discover", "gateway", "free"},
                "(UPnP 2): forward UDP port 47100 to this PC by hand",
                false,
                "",
                false},
        Outcome{"NotAGateway",
                true,
                3,
                0,
                "",
                {"discover", "gateway", "free"},
                "(UPnP 3): forward UDP port 47100 to this PC by hand",
                false,
                "",
                false},
        Outcome{"Refused",
                true,
                1,
                718,
                "198.51.100.4",
                {"discover", "gateway", kAdd, "external"},
                "netplay: the router refused to open UDP port 47100 (error 718): forward it by "
                "hand",
                false,
                "",
                false},
        Outcome{"Opened",
                true,
                1,
                0,
                "198.51.100.4",
                {"discover", "gateway", kAdd, "external"},
                "netplay: router port 47100 opened; player 2 joins 198.51.100.4:47100",
                true,
                "198.51.100.4:47100",
                false},
        Outcome{"OpenedWithoutAddress",
                true,
                1,
                0,
                "",
                {"discover", "gateway", kAdd, "external"},
                "netplay: router port 47100 opened; player 2 joins (this PC's internet "
                "address):47100",
                true,
                "",
                false},
        // A router whose own line is down says 0.0.0.0; that is no address either.
        Outcome{"LineDown",
                true,
                1,
                0,
                "0.0.0.0",
                {"discover", "gateway", kAdd, "external"},
                "player 2 joins (this PC's internet address):47100",
                true,
                "",
                false},
        Outcome{"NoIpv4",
                true,
                1,
                0,
                "fe80::1",
                {"discover", "gateway", kAdd, "external"},
                "player 2 joins (this PC's internet address):47100",
                true,
                "",
                false},
        Outcome{"SharedAddress",
                true,
                1,
                0,
                "100.64.1.2",
                {"discover", "gateway", kAdd, "external"},
                "netplay: the router's internet address 100.64.1.2 is private: another router "
                "or the internet provider's shared address is in front (player 2 may not get "
                "through)",
                true,
                "",
                true}),
    [](const ::testing::TestParamInfo<Outcome>& param) { return std::string(param.param.name); });

TEST(PortMappingRanges, PrivateAndSharedRanges) {
  const std::pair<uint32_t, bool> cases[] = {
      {0x0A000001, true},  {0x0B000001, false}, {0xAC100000, true},  {0xAC1FFFFF, true},
      {0xAC200000, false}, {0xAC0FFFFF, false}, {0xC0A80001, true},  {0xC0A90001, false},
      {0x64400000, true},  {0x647FFFFF, true},  {0x64800000, false}, {0x643FFFFF, false},
  };
  for (const auto& [ip, is_private] : cases) EXPECT_EQ(IsPrivateIpv4(ip), is_private) << ip;
}

TEST(PortMappingRenewal, RepeatsTheRequestWithTheKeptValues) {
  FakeUpnp& fake = InstallFake();
  RenewPortMapping();  // nothing made yet
  EXPECT_TRUE(fake.calls.empty());
  MapPort(kPort);
  fake.lan_address = "10.9.9.9";  // the kept address is the first answer's
  fake.calls.clear();
  RenewPortMapping();
  EXPECT_EQ(fake.calls, std::vector<std::string>{kAdd});
}

// The library from the gateway choice on, with a device list whose description cannot be
// fetched: a closed port on this PC.
class GivenDevices final : public MiniUpnpc {
 public:
  explicit GivenDevices(UPNPDev* devices) : devices_(devices) {}
  // Replaces only the network search, which would depend on the devices around the test PC. The
  // gateway choice that follows is the library's own.
  bool Discover() override {
    SetDevices(devices_);
    return true;
  }

 private:
  // The gateway choice frees the list, so one object serves a single MapPort call.
  UPNPDev* devices_;
};

// The 3 extra bytes are the terminators of three strings: the URL, the search target and an empty
// `usn`. With the 31-character URL used below, `st` starts 32 bytes into the buffer. calloc
// matters twice: the library releases nodes with free, and the zeroed memory ends the list after
// this node and terminates `usn`.
UPNPDev* DeviceAt(const std::string& url) {
  const std::string st = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
  // Laid out as the library lays its own lists: the strings in the node's buffer, freed
  // with it.
  auto* device =
      static_cast<UPNPDev*>(std::calloc(1, sizeof(UPNPDev) + url.size() + st.size() + 3));
  char* at = device->buffer;
  device->descURL = std::strcpy(at, url.c_str());
  at += url.size() + 1;
  device->st = std::strcpy(at, st.c_str());
  at += st.size() + 1;
  device->usn = at;
  return device;
}

// Nothing is expected to listen on port 1 of this PC, so the description can't be fetched and the
// library's answer must be 0. MapPort then takes its no-gateway exit, without adding or freeing
// anything.
TEST(PortMappingLibrary, AnUnreachableDescriptionIsNoGateway) {
  const app::testing::LogCapture log;
  static GivenDevices* const library =
      new GivenDevices(DeviceAt("http://127.0.0.1:1/rootDesc.xml"));
  SetUpnpForTest(library);
  MapPort(kPort);
  EXPECT_TRUE(
      log.Has("netplay: the router doesn't open ports by itself (UPnP 0): forward UDP "
              "port 47100 to this PC by hand"))
      << log.Text();
  EXPECT_FALSE(PortMappingMade());
}

}  // namespace
}  // namespace qv::netplay::port_mapping_test
