#include "input/input.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/pad_input.h"
#include "base/log.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/testing/virtual_pads.h"

namespace qv::input::input_test {
namespace {

using platform::testing::VirtualPad;
using platform::testing::VirtualPadSpec;

// SDL reads pads at most once a millisecond: a read waits for the next tick.
PadState Read(uint32_t port, bool mapped = true) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  PadState pad;
  if (mapped) {
    ReadPad(&pad, port);
  } else {
    ReadPadUnmapped(&pad, port);
  }
  return pad;
}

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    settings::Get().keyboard_enabled = false;  // these ports hold pads only
    Start();
  }

  app::testing::LogCapture log_{1};
};

TEST_F(SdlPads, TriggersSticksAndTheButtonMapConvertAsSet) {
  VirtualPad pad;
  PadState p = Read(0);
  ASSERT_TRUE(p.present);
  EXPECT_TRUE(
      log_.Has("input: controller 1 plugged in: Test Pad (vendor 045E product 028E, no "
               "path, virtual)"));
  EXPECT_EQ(p.left_y, -1);  // the complement of a centred y

  settings::Settings& config = settings::Get();
  struct TriggerCase {
    int32_t threshold;
    int16_t raw;
    uint8_t reads;
  };
  for (const TriggerCase& c : std::vector<TriggerCase>{{20, 6400, 0},
                                                       {20, 32767, 255},
                                                       {0, 6400, 50},
                                                       {95, 29312, 0},
                                                       {90, 29312, 0},
                                                       {90, 32767, 255},
                                                       {20, 16384, 96}}) {
    config.input_trigger_threshold = c.threshold;
    pad.SetTrigger(platform::kAxisRightTrigger, c.raw);
    EXPECT_EQ(Read(0).analog[kRightTrigger], c.reads) << c.threshold << " " << c.raw;
  }
  config.input_trigger_threshold = 0;

  struct StickCase {
    int32_t dead_zone;
    int16_t x;
    int16_t y;
    int16_t out_x;
    int16_t out_y;
  };
  for (const StickCase& c : std::vector<StickCase>{{10, 3000, 0, 0, -1},
                                                   {10, 32767, 0, 32767, -1},
                                                   {0, 3000, 0, 3000, -1},
                                                   {100, 3000, 0, 3000, -1},
                                                   {0, 0, -32768, 0, 32767},
                                                   {0, 0, 32767, 0, -32768},
                                                   {50, 0, 20000, 0, -7234}}) {
    config.input_stick_deadzone = c.dead_zone;
    pad.SetAxis(platform::kAxisLeftX, c.x);
    pad.SetAxis(platform::kAxisLeftY, c.y);
    const PadState s = Read(0);
    EXPECT_EQ(s.left_x, c.out_x) << c.dead_zone << " (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(s.left_y, c.out_y) << c.dead_zone << " (" << c.x << ", " << c.y << ")";
  }
  config.input_stick_deadzone = 0;

  // Black played by the left stick click: the click itself no longer shows.
  pad.SetButton(platform::kButtonLeftStick, true);
  config.controls[kBlack] = 8;
  p = Read(0);
  EXPECT_EQ(p.analog[kBlack], 255);
  EXPECT_EQ(p.buttons & kLeftStickClick, 0);
  // Without the map the click stays and Black reads the right shoulder, White the left.
  pad.SetButton(platform::kButtonRightShoulder, true);
  p = Read(0, false);
  EXPECT_EQ(p.buttons & kLeftStickClick, kLeftStickClick);
  EXPECT_EQ(p.analog[kBlack], 255);
  EXPECT_EQ(p.analog[kWhite], 0);
  EXPECT_TRUE(log_.Has("input: controller 1 first right shoulder (Black) press"));

  // Digital buttons in their bits; face buttons by position.
  pad.SetButton(platform::kButtonStart, true);
  pad.SetButton(platform::kButtonDpadLeft, true);
  pad.SetButton(platform::kButtonSouth, true);
  config.controls[kBlack] = 11;  // above 10 reads as nothing
  p = Read(0);
  EXPECT_EQ(p.buttons, kStart | kDpadLeft | kLeftStickClick);
  EXPECT_EQ(p.analog[kA], 255);
  EXPECT_EQ(p.analog[kBlack], 0);
}

TEST_F(SdlPads, PadsKeepTheirPortsAndAFifthIsNotOpened) {
  std::vector<std::unique_ptr<VirtualPad>> pads;
  for (int i = 0; i < 5; ++i) pads.push_back(std::make_unique<VirtualPad>());
  for (uint32_t port = 0; port < 4; ++port) EXPECT_TRUE(Read(port).present) << port;
  EXPECT_FALSE(Read(4).present);
  EXPECT_FALSE(log_.Has("input: controller 5"));

  pads[1]->Unplug();
  EXPECT_FALSE(Read(1).present);
  EXPECT_TRUE(log_.Has("input: controller 2 unplugged"));
  EXPECT_TRUE(Read(2).present);  // no renumbering
  // The pad that found no room stays out until a new one arrives.
  EXPECT_FALSE(Read(1).present);
  VirtualPad next;
  EXPECT_TRUE(Read(1).present);
  EXPECT_EQ(log_.Count("input: controller 2 plugged in"), 2u);
}

TEST_F(SdlPads, RumbleIsScaledAndLoggedOnce) {
  VirtualPad pad;
  ASSERT_TRUE(Read(0).present);
  settings::Get().input_vibration = 50;
  SetRumble(0, 40000, 1001);
  EXPECT_EQ(pad.rumble_low(), 20000);
  EXPECT_EQ(pad.rumble_high(), 500);
  SetRumble(0, 0, 0);
  EXPECT_EQ(pad.rumble_low(), 0);
  SetRumble(0, 2, 2);
  EXPECT_EQ(log_.Count("input: rumble on controller 1 (vibration 50%)"), 1u);
  SetRumble(3, 100, 100);  // no pad there: nothing happens
}

TEST_F(SdlPads, ThePressLogNamesChangesAboveNormal) {
  VirtualPad pad;
  Read(0);
  EXPECT_TRUE(log_.Has("input: port 1 connected\n"));
  pad.SetButton(platform::kButtonSouth, true);
  pad.SetButton(platform::kButtonDpadUp, true);
  Read(0);
  EXPECT_TRUE(log_.Has("input: port 1 pressed Up A\n"));
  pad.SetButton(platform::kButtonDpadUp, false);
  pad.SetTrigger(platform::kAxisLeftTrigger, 32767);
  Read(0);
  EXPECT_TRUE(log_.Has("input: port 1 pressed LT released Up\n"));
  Read(0);
  EXPECT_EQ(log_.Count("input: port 1 pressed"), 2u);

  // A change of level starts over; at Normal nothing is logged.
  log::SetLevel(2);
  Read(0);
  EXPECT_EQ(log_.Count("input: port 1 connected\n"), 2u);
  EXPECT_TRUE(log_.Has("input: port 1 pressed A LT\n"));
  log::SetLevel(0);
  pad.SetButton(platform::kButtonSouth, false);
  Read(0);
  EXPECT_FALSE(log_.Has("released A"));
}

TEST_F(SdlPads, TheBackgroundGateClearsThePadButKeepsItPresent) {
  VirtualPad pad;
  pad.SetButton(platform::kButtonSouth, true);
  pad.SetAxis(platform::kAxisRightX, 30000);
  settings::Get().window_background_input = false;
  // Without the shell's answer the window counts as in front.
  EXPECT_EQ(Read(0).analog[kA], 255);

  hooks::SetPadInput({[] { return false; }, nullptr, nullptr});
  PadState p = Read(0);
  EXPECT_TRUE(p.present);
  EXPECT_EQ(p.analog[kA], 0);
  EXPECT_EQ(p.right_x, 0);
  settings::Get().window_background_input = true;
  EXPECT_EQ(Read(0).analog[kA], 255);
}

TEST_F(SdlPads, TheControllerListShowsPadsAndWhatTheGameRead) {
  VirtualPad pad;
  pad.SetButton(platform::kButtonNorth, true);
  Read(0);
  LogControllers();
  EXPECT_TRUE(log_.Has("  controllers:\n"));
  EXPECT_TRUE(log_.Has("    Test Pad (045E:028E) no path, a gamepad; port 1\n"));
  EXPECT_TRUE(
      log_.Has("    port 1: pad buttons 0000 A0 B0 X0 Y255 Bk0 W0 LT0 RT0 L(0,-1) R(0,-1); "
               "the game last read 0000 A0 B0 X0 Y255 Bk0 W0 LT0 RT0 L(0,-1) R(0,-1)\n"));
  EXPECT_FALSE(log_.Has("    port 2"));
}

TEST(SdlPadsUnstarted, TheControllerListSaysSdlDidNotStart) {
  app::testing::LogCapture log;
  settings::Get().keyboard_enabled = false;  // port 1 holds no pad
  LogControllers();
  EXPECT_TRUE(log.Has("  controllers: SDL didn't start\n"));
  EXPECT_TRUE(log.Has("    none listed\n"));
  PadState pad;
  ReadPad(&pad, 0);
  EXPECT_FALSE(pad.present);
}

// Under Wine the same pad can be listed through XInput and through another back end.
class WinePads : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    settings::Get().keyboard_enabled = false;  // these ports hold pads only
    SetHostFlagsForTest(true, true);
    Start();
  }

  // Plugs a pad in with the path it is listed under; read so that it is taken in.
  std::unique_ptr<VirtualPad> Plug(const VirtualPadSpec& spec, const std::string& path) {
    auto pad = std::make_unique<VirtualPad>(spec);
    if (!path.empty()) SetJoystickPathForTest(pad->id(), path);
    Read(0);
    return pad;
  }

  app::testing::LogCapture log_{1};
};

TEST_F(WinePads, AnXInputListingReplacesTheOtherOrIsLeftOut) {
  EXPECT_TRUE(log_.Has("input: SDL 2."));
  EXPECT_TRUE(log_.Has(" (Wine/Proton, started by Steam; WGI off, DirectInput on)\n"));
  const VirtualPadSpec same{"Pad", 0x046D, 0xC21D, true};

  // The other back end first: the XInput listing takes its port.
  auto hid = Plug(same, "/dev/hidraw3");
  auto xinput = Plug(same, "XInput#0");
  EXPECT_TRUE(
      log_.Has("input: controller 1 is the same pad as the XInput one now listed: "
               "replaced (Wine)\n"));
  EXPECT_TRUE(
      log_.Has("input: controller 1 plugged in: Pad (vendor 046D product C21D, XInput#0, "
               "virtual)\n"));
  EXPECT_FALSE(Read(1).present);

  // The XInput one first: a later listing through another back end is left out.
  auto again = Plug(same, "/dev/hidraw4");
  EXPECT_TRUE(
      log_.Has("input: /dev/hidraw4 left out: the same pad as an XInput controller "
               "already in (Wine)\n"));
  EXPECT_FALSE(Read(1).present);
}

TEST_F(WinePads, SteamsVirtualPadDisplacesThePhysicalValvePadUntilItGoes) {
  auto valve = Plug({"Steam Deck", 0x28DE, 0x1205, true}, "/dev/hidraw0");
  ASSERT_TRUE(Read(0).present);
  auto steam = Plug({"Steam Virtual Gamepad", 0x28DE, 0x11FF, true}, "");
  EXPECT_TRUE(log_.Has("input: controller 1 (Steam Deck) gives way to Steam's virtual pad\n"));
  EXPECT_TRUE(log_.Has("input: controller 2 plugged in: Steam Virtual Gamepad"));
  EXPECT_FALSE(Read(0).present);

  // While the virtual pad stands, the physical one is left out.
  auto second = Plug({"Steam Controller", 0x28DE, 0x1102, true}, "");
  EXPECT_TRUE(
      log_.Has("input: Steam Controller left out: Steam Input gives it as its virtual pad"));

  steam->Unplug();
  Read(0);
  EXPECT_TRUE(log_.Has("input: controller 2 unplugged"));
  EXPECT_TRUE(Read(0).present);  // a physical Valve pad is back
  EXPECT_TRUE(log_.Has("input: controller 1 plugged in: Steam"));
}

TEST(SteamVirtualPad, IsKnownByItsIdsOrAsAnXInputListingUnderSteam) {
  SetHostFlagsForTest(false, true);
  Start();
  platform::JoystickInfo pad;
  pad.vendor = 0x28DE;
  pad.product = 0x11FF;
  EXPECT_TRUE(IsSteamVirtualPad(pad));
  pad.vendor = 0x045E;
  pad.has_path = true;
  pad.path = "XInput#1";
  EXPECT_TRUE(IsSteamVirtualPad(pad));
  pad.path = "xinput#1";
  EXPECT_FALSE(IsSteamVirtualPad(pad));
}

}  // namespace
}  // namespace qv::input::input_test
