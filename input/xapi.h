#pragma once
// The console library's controller functions as the game calls them, with the two other
// library functions replaced beside them: four controller ports whose state comes from an
// online game, or from host input with the pad script and the replay on port 0.

#include <cstdint>

#include "base/pad_state.h"
#include "runtime/guest.h"

namespace qv::xapi {

// Where the translated image holds the replaced functions and the two device-type
// records. An address of 0 is one not located in the image: no row stands there.
struct ImageTable {
  u32 init_devices = 0;
  u32 input_open = 0;
  u32 input_close = 0;
  u32 input_get_state = 0;
  u32 input_set_state = 0;
  u32 mount_utility_drive = 0;
  u32 launch_new_image = 0;
  u32 gamepad_type = 0;  // the device type XInputOpen is given for gamepads
  u32 other_type = 0;    // the one more device type the game's front end watches
};

// This game's image.
const ImageTable& GameImageTable();
// The table the replacements use: the game image's, or a test's.
const ImageTable& CurrentImageTable();
void SetImageTableForTest(const ImageTable& table);

// The device-type record: which ports have a pad, and which changed.
struct DeviceType : GuestRecord<12> {
  auto connected() const { return Field<u32, 0>(); }
  auto changed() const { return Field<u32, 4>(); }
  auto previous() const { return Field<u32, 8>(); }
};

// What XInputGetState writes: the packet number, then the pad's 18-byte tail.
struct InputState : GuestRecord<22> {
  auto packet() const { return Field<u32, 0>(); }
  auto gamepad() const { return Field<u8[18], 4>(); }
};

struct Feedback : GuestRecord<70> {
  auto status() const { return Field<u32, 0>(); }
  auto event() const { return Field<u32, 4>(); }
  auto left_motor() const { return Field<u16, 66>(); }
  auto right_motor() const { return Field<u16, 68>(); }
};

u32 hle_XInitDevices(Env& g, u32 type_count, u32 types);
u32 hle_XInputOpen(Env& g, u32 type, u32 port, u32 slot, u32 polling);
u32 hle_XInputClose(Env& g, u32 handle);
u32 hle_XInputGetState(Env& g, u32 handle, Guest<InputState> state);
u32 hle_XInputSetState(Env& g, u32 handle, Guest<Feedback> feedback);
u32 hle_XMountUtilityDrive(Env& g, u32 format);
u32 hle_XLaunchNewImage(Env& g, u32 path, u32 launch_data);

// Recomputes the connected-ports mask and publishes it to the gamepad record.
void UpdatePorts();
void PortPollThread();
// The local player's pad for an online game: port 0 with the pad script, merged with
// port 1.
input::PadState* MergedPadState(input::PadState* out);
// Its merge step: a present port 1 ORs its buttons in, raises the analog bytes and takes
// each axis it holds further out; ties keep port 0.
void MergePad(input::PadState* out, const input::PadState& port1);

// Test hooks: the poller counts as started (none is), and the first-eight-calls line of
// XInputOpen counts again.
void SkipPollerForTest();
void ResetOpenLinesForTest();

}  // namespace qv::xapi
