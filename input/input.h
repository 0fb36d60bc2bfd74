#pragma once
// Game controllers through SDL: up to four open gamepads in four port slots (slot n feeds
// guest port n), each turned into the console's pad state with the player's button map,
// trigger threshold and stick dead zone, and the rumble sent back. ReadPad is the one
// pipeline through which the guest sees a port.

#include <cstdint>
#include <string>

#include "base/pad_state.h"
#include "platform/sdl_gamepads.h"

namespace qv::input {

// Once, by start-up, after the window and the menu exist.
void Start();

// Opens a listed gamepad into a port slot, unless Wine's double listings or Steam's
// virtual pad leave it out.
void AddController(int32_t id);

// Pumps SDL's controller events when due and reads the port's pad; absent when the port
// has no pad or is above 3. `map_analog` applies the controls map, else the default map.
void ReadSdlPad(PadState* out, uint32_t port, bool map_analog);
void ReadPadUnmapped(PadState* out, uint32_t port);
bool PortConnected(uint32_t port);
// The guest's view of a port.
void ReadPad(PadState* out, uint32_t port);
void SetRumble(uint32_t port, uint16_t left, uint16_t right);
// The controller list and each port's state, for the diagnostic snapshot.
void LogControllers();
bool IsSteamVirtualPad(const platform::JoystickInfo& pad);

// Keyboard play's share of a port (keyboard.h): the keys, buttons and mouse of the player
// the keyboard plays as, added to the port's state.
void KeyboardPad(uint32_t port, PadState* pad);
// keyboard.enabled, and keyboard.player is port + 1.
bool KeyboardPlaysPort(uint32_t port);

// Test hooks: the Wine and started-by-Steam answers Start takes instead of the host's,
// and a path for a joystick id, which SDL's virtual joysticks lack. Set before Start.
void SetHostFlagsForTest(bool wine, bool started_by_steam);
void SetJoystickPathForTest(int32_t id, const std::string& path);

}  // namespace qv::input
