/*
 * Checks the controller replacements by calling them through their guest adapters and reading the
 * results back from guest memory. The fixture plants two device-type records, points the image
 * table at them and keeps the poller from starting, so port masks change only when a test asks.
 * Pads come from a script on a clock that the tests set by hand, or from the online flag, so no
 * hardware is needed. The merge step and the registered rows are tested without the fixture.
 */
#include "input/xapi.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "boot/fs/device_map.h"
#include "input/input.h"
#include "input/pad_script.h"
#include "netplay/netplay.h"
#include "runtime/kernel/objects.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::xapi::xapi_test {
namespace {

// A device type that the fixture's table does not hold.
constexpr u32 kOtherType = 0x1234;

// The script's clock in seconds. It stands still until a test moves it, so reads in a row see the
// same moment.
double g_now = 0;
double Now() {
  return g_now;
}

// A script press of analog A over [start, end) seconds.
PadPress PressA(double start, double end, int16_t x = 0) {
  PadPress p;
  p.start = start;
  p.end = end;
  p.analog_index = input::kA;
  // A direction, not an axis value: 1 reads back as 32767 and -1 as -32767.
  p.left_x_direction = x;
  return p;
}

class Xapi : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    settings::Get().keyboard_enabled = false;  // these ports hold pads only
    gamepad_ = PlantRecord<DeviceType>().address;
    other_ = PlantRecord<DeviceType>().address;
    ImageTable table;
    table.gamepad_type = gamepad_;
    table.other_type = other_;
    SetImageTableForTest(table);
    // The once flag lasts for the whole process, so a poller started by one test would go on
    // updating the records under the later ones.
    SkipPollerForTest();
    SetPadScriptClockForTest(&Now);
    g_now = 0;
  }

  // Type 0 stands for the planted gamepad type, so a real type of 0 can't be passed through this
  // helper.
  u32 Open(u32 port, u32 type = 0) {
    return CallChecked(Stdcall<hle_XInputOpen, Entry::kRuntime>,
                       {type == 0 ? gamepad_ : type, port, 0, 0})
        .eax;
  }
  u32 GetState(u32 handle, u32 state) {
    return CallChecked(Stdcall<hle_XInputGetState, Entry::kRuntime>, {handle, state}).eax;
  }
  u32 SetState(u32 handle, u32 feedback) {
    return CallChecked(Stdcall<hle_XInputSetState, Entry::kRuntime>, {handle, feedback}).eax;
  }
  DeviceType Gamepad() { return env()[Guest<DeviceType>{gamepad_}]; }

  app::testing::LogCapture log_{1};
  u32 gamepad_ = 0;
  u32 other_ = 0;
};

TEST_F(Xapi, ReplacementsAnswerAsTheConsoleDid) {
  // Both records are cleared first, whatever they held.
  for (u32 record : {gamepad_, other_}) {
    // All three words start full of ones, so a field that initialising missed would show.
    for (u32 word = 0; word < 3; ++word) env().Store<u32>(record + 4 * word, 0xFFFFFFFF);
  }
  EXPECT_EQ(CallChecked(Stdcall<hle_XInitDevices, Entry::kRuntime>, {1, 0}).eax, 0u);
  for (u32 record : {gamepad_, other_}) {
    auto r = env()[Guest<DeviceType>{record}];
    // The OR is 0 only when all three fields are.
    EXPECT_EQ(u32{r.connected()} | r.changed() | r.previous(), 0u);
  }

  // Two refusals: a type that is not the gamepad's, and port 4, one past the last.
  EXPECT_EQ(Open(0, kOtherType), 0u);
  EXPECT_EQ(Open(4), 0u);
  const u32 handle = Open(3);  // nothing plugged in: still a handle
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(handle % 16, 0u);
  // The line is written before the arguments are checked, so the two refused opens count along
  // with the good one.
  EXPECT_EQ(log_.Count("xapi: XInputOpen type "), 3u);
  EXPECT_TRUE(log_.Has("xapi: XInputOpen type 00001234 port 0\n"));
  // Seven more make ten calls, but the budget ends the lines at eight.
  for (int i = 0; i < 7; ++i) Open(9);
  EXPECT_EQ(log_.Count("xapi: XInputOpen type "), 8u);  // the first eight of the run

  const u32 state = Allocate(22);
  // The pattern shows later that neither failing read wrote a byte.
  std::memset(mem + state, 0xAB, 22);
  EXPECT_EQ(GetState(handle, state), 1167u);
  // The next aligned address was never handed out as a handle, so it is invalid (6), while the
  // open handle on an empty port is not connected (1167).
  EXPECT_EQ(GetState(handle + 16, state), 6u);
  const std::vector<uint8_t> untouched(22, 0xAB);
  EXPECT_EQ(std::memcmp(mem + state, untouched.data(), 22), 0);

  const u32 feedback = PlantRecord<Feedback>().address;
  EXPECT_EQ(SetState(handle + 16, feedback), 6u);
  // Rumble on an empty port is still accepted as pending; only an unknown handle is refused.
  EXPECT_EQ(SetState(handle, feedback), 997u);

  EXPECT_EQ(CallChecked(Stdcall<hle_XInputClose, Entry::kRuntime>, {handle}).eax, 0u);
  EXPECT_EQ(GetState(handle, state), 6u);
  // Closing a handle that is already closed reports success too.
  EXPECT_EQ(CallChecked(Stdcall<hle_XInputClose, Entry::kRuntime>, {handle}).eax, 0u);

  EXPECT_EQ(CallChecked(Stdcall<hle_XMountUtilityDrive, Entry::kRuntime>, {0}).eax, 1u);
  EXPECT_EQ(fs::LookupSymbolicLink("\\??\\Z:"),
            fs::NormalizePath("\\Device\\Harddisk0\\Partition5"));

  const u32 path = PlantString("\\Device\\CdRom0\\other.xbe");
  EXPECT_EQ(CallChecked(Stdcall<hle_XLaunchNewImage, Entry::kRuntimeNoGate>, {path, 0}).eax, 2u);
  EXPECT_TRUE(
      log_.Has("xapi: launch of \\Device\\CdRom0\\other.xbe refused, it is not recompiled"));
  // A null path, the dashboard, is refused the same way.
  EXPECT_EQ(CallChecked(Stdcall<hle_XLaunchNewImage, Entry::kRuntimeNoGate>, {0, 0}).eax, 2u);
}

TEST_F(Xapi, PacketNumbersFollowChangesOfThePad) {
  // Two presses with a gap between them, the second with the stick pushed right.
  SetPadScriptForTest({PressA(0, 1), PressA(2, 3, 1)});
  const u32 handle = Open(0);
  const u32 state = Allocate(22);
  auto s = env()[Guest<InputState>{state}];

  ASSERT_EQ(GetState(handle, state), 0u);
  EXPECT_EQ(u32{s.packet()}, 1u);
  EXPECT_EQ(u8{s.gamepad()[2]}, 255);  // analog A, after the two button bytes
  ASSERT_EQ(GetState(handle, state), 0u);
  // Nothing changed between the two reads, so the number stays.
  EXPECT_EQ(u32{s.packet()}, 1u);

  // The gap between the presses: the script keeps the pad present, so the read succeeds and the
  // release counts as a change.
  g_now = 1.5;  // A released, the pad still present
  ASSERT_EQ(GetState(handle, state), 0u);
  EXPECT_EQ(u32{s.packet()}, 2u);
  EXPECT_EQ(u8{s.gamepad()[2]}, 0);

  g_now = 2.5;  // A and the left stick fully right
  ASSERT_EQ(GetState(handle, state), 0u);
  EXPECT_EQ(u32{s.packet()}, 3u);
  // Two button bytes, eight analog bytes and four axes of two bytes, low byte first. FF 7F at
  // offset 10 is left x at 32767.
  const uint8_t tail[18] = {0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(mem + state + 4, tail, 18), 0);

  // Another handle on the same port starts at packet 1.
  ASSERT_EQ(GetState(Open(0), state), 0u);
  EXPECT_EQ(u32{s.packet()}, 1u);
}

TEST_F(Xapi, PortsPublishTheirMaskWithTheChangedBits) {
  // A value of its own in the third field, to show that an update leaves it alone.
  env()[Guest<DeviceType>{gamepad_}].previous() = 7;
  UpdatePorts();
  EXPECT_EQ(u32{Gamepad().connected()}, 0u);
  // The mask was 0 and is 0 again, so the update returns before it logs.
  EXPECT_FALSE(log_.Has("xapi: controller ports now"));

  // A script with a press connects port 0.
  SetPadScriptForTest({PressA(5, 6)});
  UpdatePorts();
  // The press is due at 5 seconds and the clock is at 0: having a script is enough, whether or not
  // a press is under way.
  EXPECT_EQ(u32{Gamepad().connected()}, 1u);
  EXPECT_EQ(u32{Gamepad().changed()}, 1u);
  EXPECT_EQ(u32{Gamepad().previous()}, 7u);
  EXPECT_TRUE(log_.Has("xapi: controller ports now 1\n"));

  // An online game shows ports 0 and 1 whatever is plugged in.
  netplay::SetPlayingForTest(true);
  UpdatePorts();
  EXPECT_EQ(u32{Gamepad().connected()}, 3u);
  // Going from 1 to 3 changes bit 2 only; the 1 is left from the update before.
  EXPECT_EQ(u32{Gamepad().changed()}, 3u);
  EXPECT_TRUE(log_.Has("xapi: controller ports now 3\n"));
}

TEST_F(Xapi, OnlineRumbleReachesOnlyTheLocalPadButEveryRequestCompletes) {
  netplay::SetPlayingForTest(true);
  // The local player has port 0 here, so port 1 belongs to the partner.
  const u32 partner = Open(1);
  const u32 local = Open(0);
  // A real kernel event, so that the signal can be read from the object itself.
  auto event = std::make_shared<kernel::Object>(kernel::ObjectKind::kEvent);
  const u32 event_handle = kernel::InsertHandle(event);
  auto feedback = PlantRecord<Feedback>();
  auto f = env()[feedback];
  // Starts as pending, so the 0 checked below must have been written by the call.
  f.status() = 997;
  f.event() = event_handle;
  f.left_motor() = 1000;
  f.right_motor() = 2000;

  EXPECT_EQ(SetState(partner, feedback.address), 997u);
  // Although nothing rumbles for the partner's port, status and event are completed, so a game
  // that waits on them goes on.
  EXPECT_EQ(u32{f.status()}, 0u);
  EXPECT_EQ(event->signal_state, 1);
  EXPECT_FALSE(log_.Has("input: rumble on controller"));

  EXPECT_EQ(SetState(local, feedback.address), 997u);
  // The log counts controllers from 1, so this is host port 0.
  EXPECT_TRUE(log_.Has("input: rumble on controller 1 (vibration 100%)"));

  // The partner's pad comes from the session: absent here, so nothing is written.
  const u32 state = Allocate(22);
  EXPECT_EQ(GetState(partner, state), 1167u);
}

TEST_F(Xapi, MergedPadIsPortZeroWithTheScript) {
  // Port 1 is empty here.
  SetPadScriptForTest({PressA(0, 1, -1)});
  input::PadState out;
  MergedPadState(&out);
  EXPECT_TRUE(out.present);
  EXPECT_EQ(out.analog[input::kA], 255);
  // Full left is the mirror of full right, one short of the lowest int16_t.
  EXPECT_EQ(out.left_x, -32767);
}

TEST(XapiMerge, TheWiderAxisWinsAndTiesKeepPortZero) {
  struct Case {
    int16_t port0;
    int16_t port1;
    int16_t merged;
  };
  // In turn: equal magnitudes keep port 0; one step more wins; 32768 beats 32767 although the sign
  // differs; and port 0 keeps its own -32768 against 32767.
  for (const Case& c : std::vector<Case>{{-20000, 20000, -20000},
                                         {-20000, 20001, 20001},
                                         {32767, -32768, -32768},
                                         {-32768, 32767, -32768}}) {
    input::PadState out;
    out.left_x = c.port0;
    input::PadState p1;
    p1.present = true;
    p1.left_x = c.port1;
    MergePad(&out, p1);
    EXPECT_EQ(out.left_x, c.merged) << c.port0 << " and " << c.port1;
    // Port 0 was absent before the merge, so a present port 1 alone makes the result present.
    EXPECT_TRUE(out.present);
  }
  input::PadState out;
  out.buttons = input::kStart;
  out.analog[input::kA] = 200;
  input::PadState p1;
  p1.present = true;
  p1.buttons = input::kBack;
  // Sets A to 100 and B to 50. A keeps port 0's larger 200 and B rises from 0 to 50.
  p1.analog = {100, 50};
  MergePad(&out, p1);
  EXPECT_EQ(out.buttons, input::kStart | input::kBack);
  EXPECT_EQ(out.analog[input::kA], 200);
  EXPECT_EQ(out.analog[input::kB], 50);

  // An absent port 1 changes nothing.
  input::PadState alone;
  MergePad(&alone, input::PadState());
  EXPECT_FALSE(alone.present);
}

u32 g_launch_calls = 0;
void FakeImageLaunch(X86Context& ctx, uint8_t* /*mem*/) {
  ++g_launch_calls;
  // A value no path of the replacement returns by itself, so 77 can only have come from this
  // function.
  ctx.eax = 77;
  // Pops the return address and two arguments of four bytes each, as a stdcall function does.
  ctx.esp += 12;
}

TEST_F(Xapi, ALaunchOfATranslatedImageRunsTheImagesOwnLaunch) {
  constexpr u32 kLaunch = 0x00FE0000;
  // Starts from the fixture's table, so the planted device types stay in place.
  ImageTable table = CurrentImageTable();
  table.launch_new_image = kLaunch;
  SetImageTableForTest(table);
  const dispatch::RegisterRows fake{dispatch::Row(kLaunch, &FakeImageLaunch, "image launch")};
  // This path has to count as a recompiled image, or the launch would be refused before the row is
  // looked for.
  const u32 path = PlantString("D:\\default.xbe");
  EXPECT_EQ(CallChecked(Stdcall<hle_XLaunchNewImage, Entry::kRuntimeNoGate>, {path, 0}).eax, 77u);
  EXPECT_EQ(g_launch_calls, 1u);
  EXPECT_FALSE(log_.Has("refused"));
}

// Needs no guest memory: the rows were registered before main, from the game image's own table.
TEST(XapiRows, TheImageTableRegistersEveryKnownReplacement) {
  const ImageTable& t = GameImageTable();
  EXPECT_EQ(t.gamepad_type, 0x2A98F4u);
  // The entries with a known address. Those at 0 get no row, so they are not looked for.
  const std::vector<std::pair<u32, std::string>> expected = {
      {t.init_devices, "xapi::hle_XInitDevices"},
      {t.input_open, "xapi::hle_XInputOpen"},
      {t.input_get_state, "xapi::hle_XInputGetState"},
      {t.launch_new_image, "xapi::hle_XLaunchNewImage"}};
  for (const auto& [address, name] : expected) {
    bool found = false;
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      // The kind is compared as well, since a translated function may stand at the same address.
      found = found || (row.address == address && row.name == name &&
                        row.kind == dispatch::RowKind::kReplacement);
    }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace qv::xapi::xapi_test
