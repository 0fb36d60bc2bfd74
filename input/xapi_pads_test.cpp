// A pad plugged into the PC, seen by the game through the controller replacements while
// the window thread's loop takes SDL's events.

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "input/input.h"
#include "input/xapi.h"
#include "platform/testing/eventually.h"
#include "platform/testing/virtual_pads.h"
#include "platform/window_system.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::xapi::xapi_pads_test {
namespace {

using platform::testing::VirtualPad;

// The test needs a window for its event loop but no behaviour from it, so every message gets the
// default handling.
int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

// Runs a window loop on a thread of its own, as SDL's events need, and plants a gamepad record for
// the poller to write to. Host input starts only after the loop is known to run.
class PlayedPad : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    settings::ResetForTest();
    settings::Get().keyboard_enabled = false;  // these ports hold pads only
    platform::testing::UseDummyVideo();
    loop_ = std::thread([this] {
      platform::WindowSystem& ws = platform::Windows();
      window_ = ws.CreateWindow({"pads", &Procedure, 0, 0, 64, 64});
      // Raised after the window exists; SetUp waits for it before going on.
      running_.store(true);
      platform::Message message;
      while (ws.GetMessage(message) > 0) ws.DispatchMessage(message);
    });
    ASSERT_TRUE(qv::testing::Eventually([this] { return running_.load(); }));
    gamepad_ = PlantRecord<DeviceType>().address;
    // Every other address stays 0, so initialising finds no second device record to clear.
    ImageTable table;
    table.gamepad_type = gamepad_;
    SetImageTableForTest(table);
    input::Start();
  }
  // The loop runs on until the process ends, as the program's does: SDL keeps data of its
  // own for each thread that takes its events.
  void TearDown() override { loop_.detach(); }

  DeviceType Gamepad() { return env()[Guest<DeviceType>{gamepad_}]; }

  app::testing::LogCapture log_{1};
  // A std::thread that is still joinable when destroyed ends the program, so TearDown has to let
  // go of it.
  std::thread loop_;
  std::atomic<bool> running_{false};
  platform::Window* window_ = nullptr;
  u32 gamepad_ = 0;
};

TEST_F(PlayedPad, IsReadRumbledAndUnpluggedThroughTheReplacements) {
  // The poller is not skipped in this fixture, so this call starts the real one.
  EXPECT_EQ(CallChecked(Stdcall<hle_XInitDevices, Entry::kRuntime>, {0, 0}).eax, 0u);
  EXPECT_EQ(u32{Gamepad().connected()}, 0u);

  VirtualPad pad({"Played Pad", 0x045E, 0x02EA, true});
  // The poller alone notices it: nobody reads the pad yet.
  ASSERT_TRUE(qv::testing::Eventually([this] { return u32{Gamepad().connected()} == 1; }));
  EXPECT_TRUE(
      log_.Has("input: controller 1 plugged in: Played Pad (vendor 045E product 02EA, "
               "no path, virtual)"));
  EXPECT_TRUE(log_.Has("xapi: controller ports now 1\n"));

  const u32 handle = CallChecked(Stdcall<hle_XInputOpen, Entry::kRuntime>, {gamepad_, 0, 0, 0}).eax;
  pad.SetButton(platform::kButtonSouth, true);
  pad.SetAxis(platform::kAxisLeftX, -32768);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Four bytes of packet number and the 18-byte tail.
  const u32 state = Allocate(22);
  ASSERT_EQ(CallChecked(Stdcall<hle_XInputGetState, Entry::kRuntime>, {handle, state}).eax, 0u);
  auto s = env()[Guest<InputState>{state}];
  // The first read differs from the handle's empty starting state, which makes it packet 1.
  EXPECT_EQ(u32{s.packet()}, 1u);
  EXPECT_EQ(u8{s.gamepad()[2]}, 255);              // A
  // Offset 14 is 4 bytes of packet, 2 of buttons and 8 of analog values.
  EXPECT_EQ(env().Load<s16>(state + 14), -32768);  // left x
  EXPECT_EQ(env().Load<s16>(state + 16), -1);      // left y, centred

  // At half strength 40000 comes out as 20000, and 30001 as 15000 with the fraction dropped.
  settings::Get().input_vibration = 50;
  auto feedback = PlantRecord<Feedback>();
  env()[feedback].left_motor() = 40000;
  env()[feedback].right_motor() = 30001;
  EXPECT_EQ(
      CallChecked(Stdcall<hle_XInputSetState, Entry::kRuntime>, {handle, feedback.address}).eax,
      997u);
  EXPECT_EQ(pad.rumble_low(), 20000);
  EXPECT_EQ(pad.rumble_high(), 15000);
  // The same request again must not add a second log line, which the count below checks.
  CallChecked(Stdcall<hle_XInputSetState, Entry::kRuntime>, {handle, feedback.address});
  EXPECT_EQ(log_.Count("input: rumble on controller 1 (vibration 50%)"), 1u);

  pad.Unplug();
  ASSERT_TRUE(qv::testing::Eventually([this] { return u32{Gamepad().connected()} == 0; }));
  // Changed bits pile up, and nothing in this test clears them after the start, so bit 0 is still
  // set.
  EXPECT_EQ(u32{Gamepad().changed()} & 1, 1u);
  EXPECT_TRUE(log_.Has("input: controller 1 unplugged\n"));
  EXPECT_TRUE(log_.Has("xapi: controller ports now 0\n"));
  // The handle outlives the pad: the answer is not connected (1167), not invalid handle (6).
  EXPECT_EQ(CallChecked(Stdcall<hle_XInputGetState, Entry::kRuntime>, {handle, state}).eax, 1167u);
}

}  // namespace
}  // namespace qv::xapi::xapi_pads_test
