#pragma once
// SDL's game controllers behind small functions, for the input layer: the hints and the
// start of the game-controller subsystem only, its device events, the listed joysticks,
// open gamepads with their buttons, axes and rumble. Ids are SDL's instance ids. Every
// call but the start and the event queue is made under the input layer's own lock.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

struct SdlVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct JoystickInfo {
  int32_t id = -1;
  bool has_name = false;
  std::string name;
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool has_path = false;
  std::string path;
  bool is_gamepad = false;  // SDL has a mapping for it
  bool is_virtual = false;  // SDL's own virtual joystick
};

struct GamepadEvent {
  bool added = false;  // else removed
  int32_t id = -1;
};

// Button and axis numbers of SDL's game-controller layout.
enum GamepadButton : int {
  kButtonSouth = 0,
  kButtonEast = 1,
  kButtonWest = 2,
  kButtonNorth = 3,
  kButtonBack = 4,
  kButtonStart = 6,
  kButtonLeftStick = 7,
  kButtonRightStick = 8,
  kButtonLeftShoulder = 9,
  kButtonRightShoulder = 10,
  kButtonDpadUp = 11,
  kButtonDpadDown = 12,
  kButtonDpadLeft = 13,
  kButtonDpadRight = 14,
};
enum GamepadAxis : int {
  kAxisLeftX = 0,
  kAxisLeftY = 1,
  kAxisRightX = 2,
  kAxisRightY = 3,
  kAxisLeftTrigger = 4,
  kAxisRightTrigger = 5,
};

struct Gamepad;

void SetSdlHint(const char* name, const char* value);
// Through SDL's own environment query.
bool SdlEnvironmentHas(const char* name);
// Starts the game-controller subsystem alone (its faces by position, not by label) and
// moves its device events into a queue of this layer's own, whichever thread takes SDL's
// events; false with SDL's error text.
bool StartGamepadSubsystem(std::string* error);
SdlVersion LinkedSdlVersion();
uint32_t SdlTicks();
// SDL's controller update: reads the pads and notices devices coming and going; never
// SDL's whole event pump, which belongs to the window thread.
void UpdateGamepads();
// The oldest queued device event; false when none is left.
bool TakeGamepadEvent(GamepadEvent* event);

std::vector<JoystickInfo> ListJoysticks();
// Null with SDL's error text when the id is not listed or fails to open.
Gamepad* OpenGamepad(int32_t id, std::string* error);
void CloseGamepad(Gamepad* pad);
// As listed when it was opened.
const JoystickInfo& GamepadInfo(const Gamepad* pad);
bool GamepadHasTriggers(Gamepad* pad);
bool GamepadButtonDown(Gamepad* pad, int button);
int16_t GamepadAxisValue(Gamepad* pad, int axis);
// Held until the next call.
void RumbleGamepad(Gamepad* pad, uint16_t low, uint16_t high);

}  // namespace qv::platform
