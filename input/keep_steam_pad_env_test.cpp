// XBE_KEEP_STEAM_PAD keeps an XInput listing under Steam a pad of its own.

#include <gtest/gtest.h>

#include "input/input.h"

namespace qv::input::keep_steam_pad_env_test {
namespace {

TEST(KeepSteamPad, AnXInputListingUnderSteamIsNoVirtualPad) {
  SetHostFlagsForTest(true, true);
  Start();
  platform::JoystickInfo pad;
  pad.vendor = 0x045E;
  pad.has_path = true;
  pad.path = "XInput#0";
  EXPECT_FALSE(IsSteamVirtualPad(pad));
  pad.vendor = 0x28DE;
  pad.product = 0x11FF;
  EXPECT_TRUE(IsSteamVirtualPad(pad));
}

}  // namespace
}  // namespace qv::input::keep_steam_pad_env_test
