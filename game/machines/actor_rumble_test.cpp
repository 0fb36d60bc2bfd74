// The pad rumble: the option word, the blocking word and the port search of a request, the
// count, the speeds' products and clamps, the ports left alone and a pending request, the
// switch-off of all ports, and a request through the controller replacement.

#include "game/machines/actor_rumble.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "input/xapi.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::actor_rumble_test {
namespace {

using testing::Fake;

constexpr u32 kStart = sym::game::StartRumble.address;
constexpr u32 kStopAll = sym::game::StopAllRumble.address;

// Plants a pad manager on port 0 and four idle ports, and fakes the three calls that a request
// makes on its way. Port n has the handle 0x5000 + n, so a fake can work out the port from the
// handle it is given.
class ActorRumble : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    pads = PlantRecord<PadManager>().address;
    env()[CurrentShell(env())].pad_manager() = Guest<PadManager>{pads};
    Screen().port() = 0;
    for (u32 port = 0; port < 4; ++port) {
      Slot(port).handle() = 0x5000 + port;
      Record(port).status() = 0;
    }
    InstallFakes();
  }
  void TearDown() override {
    devices.reset();
    capabilities.reset();
    port_test.reset();
    GameFixture::TearDown();
  }

  PadManager Screen() { return env()[Guest<PadManager>{pads}]; }
  PadSlot Slot(u32 port) { return env()[Guest<PadSlot>{kPadTable + 16 * port}]; }
  PadRumbleRecord Record(u32 port) {
    return env()[Guest<PadRumbleRecord>{kPadRumbleRecords + 220 * port}];
  }

  std::vector<u32> searched;
  // One bit per port: 0xF has all four connected.
  u32 connected = 0xF;
  // The port that the search finds open; 4 is outside the searched range, so none answers.
  u32 open_port = 4;
  u32 pads = 0;
  using Stdcall1 = Fake<u32(u32), Convention::kStdcall>;
  using Stdcall2 = Fake<u32(u32, u32), Convention::kStdcall>;
  using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
  std::unique_ptr<Stdcall1> devices;
  std::unique_ptr<Stdcall2> capabilities;
  std::unique_ptr<Method1> port_test;

  void InstallFakes() {
    devices = std::make_unique<Stdcall1>(sym::game::SdkXGetDevices.address, [this](u32 type) {
      EXPECT_EQ(type, kGamepadDeviceType);
      return connected;
    });
    // Runs in the middle of SetPadRumble, so it can check that the handle was already in the
    // record when the capabilities were asked for.
    capabilities = std::make_unique<Stdcall2>(
        sym::game::SdkXInputGetCapabilities.address, [this](u32 handle, u32 block) {
          const u32 port = handle - 0x5000;
          EXPECT_EQ(block, kPadRumbleRecords + 220 * port + 70);
          EXPECT_EQ(Record(port).handle(), handle) << "the handle is copied first";
          return 0u;
        });
    port_test = std::make_unique<Method1>(sym::game::InputPortConnected.address,
                                          [this](u32 screen, u32 port) {
                                            EXPECT_EQ(screen, pads);
                                            // Keeps the order of the ports asked, which shows that
                                            // the search stops at the first open one.
                                            searched.push_back(port);
                                            return port == open_port ? 1u : 0u;
                                          });
  }
};

// Takes a request from the guest entry to the port's record for each option, mode, port and
// strength below.
TEST_F(ActorRumble, StartRumbleRequestsOnThePlayersPort) {
  struct Case {
    const char* what;
    s16 option;
    u32 blocked;
    u8 port;
    u32 open;
    u32 a, b, count;
    std::vector<u32> searched;
    // The port whose record must change; in the cases without a request it is not looked at.
    u32 port_hit;
    u16 left, right;
    u32 requests;
  };
  // 100 and 50 give 100 * 300 = 30000 and 50 * 150 = 7500. In the wrapping case, 0x3D70A3D8 * 300
  // passes 32 bits and leaves 288. Port 255 is -1 as a signed byte and starts the search, while
  // 200 is -56 and is clamped to port 0. A count of 0 still makes one request.
  const Case cases[] = {
      {"the common request", 0, 0, 1, 4, 100, 50, 0, {}, 1, 30000, 7500, 1},
      {"option 1: nothing", 1, 0, 1, 4, 100, 50, 0, {}, 0, 0, 0, 0},
      {"blocked: nothing", 0, 1, 1, 4, 100, 50, 0, {}, 0, 0, 0, 0},
      {"count 1", 0, 0, 2, 4, 70, 50, 1, {}, 2, 21000, 7500, 1},
      {"count 3", 0, 0, 2, 4, 70, 50, 3, {}, 2, 21000, 7500, 3},
      {"clamped above", 0, 0, 0, 4, 219, 437, 0, {}, 0, 65535, 65535, 1},
      {"negative products", 0, 0, 0, 4, 0xFFFFFFFF, 0x80000000, 0, {}, 0, 0, 0, 1},
      {"wrapping product", 0, 0, 0, 4, 0x3D70A3D8, 1, 0, {}, 0, 288, 150, 1},
      {"searched, port 2 open", 0, 0, 255, 2, 100, 50, 0, {0, 1, 2}, 2, 30000, 7500, 1},
      {"searched, none open: port 3", 0, 0, 255, 4, 100, 50, 0, {0, 1, 2, 3}, 3, 30000, 7500, 1},
      {"port 200 is negative: port 0", 0, 0, 200, 4, 100, 50, 0, {}, 0, 30000, 7500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env()[kRumbleOption] = c.option;
    Screen().mode() = static_cast<s32>(c.blocked);
    Screen().port() = static_cast<s8>(c.port);
    open_port = c.open;
    searched.clear();
    // Cleared for each case, so that a nonzero handle afterwards marks a port that was touched.
    for (u32 port = 0; port < 4; ++port) {
      Record(port).left() = 0;
      Record(port).right() = 0;
      Record(port).handle() = 0;
    }
    // The fake counts over the whole test, so each case compares against the count before it.
    const size_t before = capabilities->calls().size();
    CallCdecl<void>(kStart, c.a, c.b, c.count);
    EXPECT_EQ(searched, c.searched);
    // The capabilities are asked for once per request that reaches a usable port, which makes this
    // the number of requests.
    EXPECT_EQ(capabilities->calls().size() - before, c.requests);
    if (c.requests == 0) continue;
    EXPECT_EQ(Record(c.port_hit).left(), c.left);
    EXPECT_EQ(Record(c.port_hit).right(), c.right);
    for (u32 port = 0; port < 4; ++port) {
      if (port != c.port_hit) {
        EXPECT_EQ(Record(port).handle(), 0u) << port;
      }
    }
  }
}

// The fake moves the assigned port on by one during each request. Reading the port only once would
// give 1, 1, 1 instead of 1, 2, 3.
TEST_F(ActorRumble, StartRumbleRereadsTheAssignedPortBeforeEachRequest) {
  Screen().port() = 1;
  std::vector<u32> ports;
  Fake<u32(u32, u32), Convention::kStdcall> moving(
      sym::game::SdkXInputGetCapabilities.address, [&](u32 handle, u32) {
        ports.push_back(handle - 0x5000);
        Screen().port() = static_cast<s8>(handle - 0x5000 + 1);
        return 0u;
      });
  CallCdecl<void>(kStart, 100u, 50u, 3u);
  EXPECT_EQ(ports, (std::vector<u32>{1, 2, 3}));
}

// Goes through the three early returns of SetPadRumble: a port not connected, one without a
// handle, and one with a request in flight.
TEST_F(ActorRumble, SetPadRumbleLeavesPortsAloneAndDropsAPendingRequest) {
  Screen().port() = 1;
  // Not connected: the record is not touched.
  connected = 0xD;
  CallCdecl<void>(kStart, 100u, 50u, 0u);
  EXPECT_EQ(Record(1).handle(), 0u);
  EXPECT_TRUE(capabilities->calls().empty());
  // No handle: the same.
  connected = 0xF;
  // The port is connected again, so the empty handle alone has to stop the request.
  Slot(1).handle() = 0;
  CallCdecl<void>(kStart, 100u, 50u, 0u);
  EXPECT_EQ(Record(1).handle(), 0u);
  EXPECT_TRUE(capabilities->calls().empty());
  // Pending: the speeds stay, the handle and the capabilities are refreshed.
  Slot(1).handle() = 0x5001;
  Record(1).status() = PadRumbleRecord::kPending;
  // Values that the request for 30000 and 7500 would overwrite if it were not dropped.
  Record(1).left() = 11;
  Record(1).right() = 22;
  CallCdecl<void>(kStart, 100u, 50u, 0u);
  EXPECT_EQ(Record(1).handle(), 0x5001u);
  EXPECT_EQ(capabilities->calls().size(), 1u);
  EXPECT_EQ(Record(1).left(), 11u);
  EXPECT_EQ(Record(1).right(), 22u);
  EXPECT_EQ(Record(1).status(), PadRumbleRecord::kPending);
}

// Port 2 is pending, so it keeps its speeds of 9 while the other three drop to 0. It still counts
// among the four capability calls, because those come before the pending test.
TEST_F(ActorRumble, StopAllRumbleVisitsPortsZeroToThree) {
  for (u32 port = 0; port < 4; ++port) {
    Record(port).left() = 9;
    Record(port).right() = 9;
  }
  Record(2).status() = PadRumbleRecord::kPending;
  CallCdecl<void>(kStopAll);
  ASSERT_EQ(capabilities->calls().size(), 4u);
  for (u32 port = 0; port < 4; ++port) {
    EXPECT_EQ(std::get<0>(capabilities->calls()[port].args), 0x5000 + port);
    EXPECT_EQ(Record(port).left(), port == 2 ? 9u : 0u) << port;
  }
}

// Opens a pad through the replacement and uses its handle, so the request passes through the real
// hle_XInputSetState and its result shows in the record and the log.
TEST_F(ActorRumble, StartRumbleReachesTheControllerReplacement) {
  app::testing::LogCapture log{1};
  const u32 gamepad = PlantRecord<xapi::DeviceType>().address;
  xapi::ImageTable table;
  // The replacement has to know the planted device type as the gamepad's before a pad can be
  // opened with it.
  table.gamepad_type = gamepad;
  xapi::SetImageTableForTest(table);
  xapi::SkipPollerForTest();
  Env g = env();
  const u32 handle = xapi::hle_XInputOpen(g, gamepad, 0, 0, 0);
  ASSERT_NE(handle, 0u);
  Slot(0).handle() = handle;
  Screen().port() = 0;
  // Stands in for the fixture's fake, which expects handles from 0x5000 on and would fail on the
  // one opened here.
  Fake<u32(u32, u32), Convention::kStdcall> any_capabilities(
      sym::game::SdkXInputGetCapabilities.address, [](u32, u32) { return 0u; });
  CallCdecl<void>(kStart, 100u, 50u, 0u);
  EXPECT_EQ(Record(0).left(), 30000u);
  EXPECT_EQ(Record(0).right(), 7500u);
  EXPECT_EQ(Record(0).status(), 0u) << "the replacement completed the request";
  EXPECT_TRUE(log.Has("input: rumble on controller 1 (vibration 100%)"));
}

}  // namespace
}  // namespace qv::game::actor_rumble_test
