/*
 * Keeps a table of open SDL gamepads behind one mutex and builds the guest's pad state from it. A
 * read first runs Pump, which turns queued plug events into slot changes through AddLocked and
 * Empty, then ReadSlot converts the buttons, triggers and sticks. ReadPad carries on with that
 * mutex released: focus check, hooks, camera inversion and keyboard, after which the result is
 * logged and kept for LogControllers. Under Wine, AddLocked also settles which of several listings
 * of one pad holds a slot. Until Start succeeds, reads don't pump events.
 */
#include "input/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/game/game_info.h"
#include "base/hooks/pad_input.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "platform/system_info.h"

namespace qv::input {
namespace {

constexpr uint32_t kPorts = 4;
constexpr uint16_t kValve = 0x28DE;
constexpr uint16_t kSteamVirtualProduct = 0x11FF;
// Index of the ReadSlot source that nothing fills, so a control mapped to 10 always reads 0.
constexpr int kSourceNone = 10;
constexpr int kSourceLeftStick = 8;
constexpr int kSourceRightStick = 9;
// In raw axis units, about 12% of 32767. The first-press line tests this and not the player's
// threshold, so it appears even for a pull that the threshold turns into 0.
constexpr int16_t kFirstPressTrigger = 4000;

// SDL buttons of the digital bits 0 to 7, and of the sources 0 to 5.
constexpr std::array<int, 8> kButtonBits = {
    platform::kButtonDpadUp,    platform::kButtonDpadDown,  platform::kButtonDpadLeft,
    platform::kButtonDpadRight, platform::kButtonStart,     platform::kButtonBack,
    platform::kButtonLeftStick, platform::kButtonRightStick};
constexpr std::array<int, 6> kButtonSources = {
    platform::kButtonSouth, platform::kButtonEast,         platform::kButtonWest,
    platform::kButtonNorth, platform::kButtonLeftShoulder, platform::kButtonRightShoulder};

// Indexed by the bits of LogPresses' mask: 0 to 7 are the digital buttons, 8 to 15 the entries of
// PadState::analog in order.
constexpr std::array<const char*, 16> kPressNames = {
    "Up", "Down", "Left", "Right", "Start", "Back",  "LS", "RS",
    "A",  "B",    "X",    "Y",     "Black", "White", "LT", "RT"};
// In the order of the pressed array in ReadSlot.
constexpr std::array<const char*, 4> kFirstPressNames = {
    "left trigger", "right trigger", "left shoulder (White)", "right shoulder (Black)"};

// A null pad marks a free slot. The info counts only while pad is set, so searches test pad before
// they compare ids or vendors.
struct Slot {
  platform::Gamepad* pad = nullptr;
  platform::JoystickInfo info;  // with a test path, if any
};

// The public functions lock the mutex and the helpers that take an InputState expect it held. It
// isn't recursive, so a helper must not call back into a function that locks it.
struct InputState {
  std::mutex mutex;
  std::array<Slot, kPorts> slots;
  bool wine = false;
  bool started_by_steam = false;
  bool sdl_started = false;
  // Empty until the first pump, so that one runs even at tick 0.
  std::optional<uint32_t> last_pump_tick;
  // Belongs to the port and not to the Slot, so a replugged pad doesn't log its first presses
  // again.
  std::array<std::array<bool, 4>, kPorts> first_press_seen{};
  std::optional<std::pair<bool, bool>> flags_for_test;
  std::map<int32_t, std::string> paths_for_test;
};

// Never destroyed, so it stays usable while other statics are torn down at exit.
InputState& State() {
  static auto* state = new InputState();
  return *state;
}

// What LogPresses last reported for each port, so that it writes only changes.
struct PressLog {
  std::mutex mutex;
  int32_t level = -1;
  std::array<uint16_t, kPorts> masks{};
  std::array<bool, kPorts> present{};
};

PressLog& Presses() {
  static auto* log = new PressLog();
  return *log;
}

// The final state ReadPad gave for each port, after hooks and keyboard; a port not read yet stays
// at the default.
struct GameReads {
  std::mutex mutex;
  std::array<PadState, kPorts> last{};
};

GameReads& Reads() {
  static auto* reads = new GameReads();
  return *reads;
}

log::LineBudget g_rumble_lines{1};

// The environment is read once, at the first call. Only the variable's presence counts, so a value
// of 0 keeps the pad too.
bool KeepSteamPad() {
  static const bool keep = std::getenv("XBE_KEEP_STEAM_PAD") != nullptr;
  return keep;
}

// Matches by case-sensitive prefix, so "XInput#0" passes; a path shorter than six characters just
// compares unequal.
bool IsXInputPath(const platform::JoystickInfo& info) {
  return info.has_path && info.path.compare(0, 6, "XInput") == 0;
}

// The result may point into info, so it is good only while info lives and its path is unchanged.
const char* PathOr(const platform::JoystickInfo& info, const char* none) {
  return info.has_path ? info.path.c_str() : none;
}

// The joystick as SDL lists it, with the path a test gave it.
std::optional<platform::JoystickInfo> Listed(InputState& s, int32_t id) {
  for (platform::JoystickInfo& info : platform::ListJoysticks()) {
    if (info.id != id) continue;
    if (auto it = s.paths_for_test.find(id); it != s.paths_for_test.end()) {
      info.has_path = true;
      info.path = it->second;
    }
    return info;
  }
  return std::nullopt;
}

// Clears the info along with the handle; a caller that still needs the name or id has to copy it
// first.
void Empty(Slot& slot) {
  platform::CloseGamepad(slot.pad);
  slot = Slot();
}

bool HoldsSteamVirtualPad(const InputState& s) {
  return std::any_of(s.slots.begin(), s.slots.end(), [](const Slot& slot) {
    return slot.pad != nullptr && IsSteamVirtualPad(slot.info);
  });
}

bool IsPhysicalValvePad(const platform::JoystickInfo& info) {
  return info.vendor == kValve && info.product != kSteamVirtualProduct;
}

void AddLocked(InputState& s, int32_t id);

// Runs once per tick value, so several port reads within one tick share a single update. Added
// pads go through AddLocked; a removal frees the slot whose info has the event's id, and a pad
// that was never given a slot is ignored.
void Pump(InputState& s) {
  const uint32_t tick = platform::SdlTicks();
  if (s.last_pump_tick == tick) return;
  s.last_pump_tick = tick;
  platform::UpdateGamepads();
  platform::GamepadEvent event;
  while (platform::TakeGamepadEvent(&event)) {
    if (event.added) {
      AddLocked(s, event.id);
      continue;
    }
    // Has to be noted before Empty, which wipes the info that tells a virtual pad from others.
    bool steam_pad_went = false;
    for (uint32_t port = 0; port < kPorts; ++port) {
      Slot& slot = s.slots[port];
      if (slot.pad == nullptr || slot.info.id != event.id) continue;
      steam_pad_went = steam_pad_went || IsSteamVirtualPad(slot.info);
      Empty(slot);
      log::Write(log::Severity::kInfo, "input: controller %u unplugged", port + 1);
    }
    // The physical Valve pads that gave way to Steam's virtual one come back.
    if (s.wine && steam_pad_went && !HoldsSteamVirtualPad(s)) {
      // The removed id is skipped in case the list still holds it. Pads already in a slot are
      // harmless here, as AddLocked returns early for them.
      for (const platform::JoystickInfo& info : platform::ListJoysticks()) {
        if (info.is_gamepad && info.vendor == kValve && info.id != event.id) AddLocked(s, info.id);
      }
    }
  }
}

// Chooses a slot, opens the pad into it and logs the outcome. A repeated id returns at once, so an
// added event for a pad that Start already opened changes nothing.
void AddLocked(InputState& s, int32_t id) {
  for (const Slot& slot : s.slots) {
    if (slot.pad != nullptr && slot.info.id == id) return;
  }
  std::optional<platform::JoystickInfo> listed = Listed(s, id);
  // A joystick that has gone from the list leaves default info with only the id set; it still
  // reaches the log below, as a failed open.
  platform::JoystickInfo info = listed.value_or(platform::JoystickInfo());
  info.id = id;

  std::optional<uint32_t> chosen;
  if (s.wine) {
    if (IsPhysicalValvePad(info) && HoldsSteamVirtualPad(s)) {
      log::Write(log::Severity::kAlways,
                 "input: %s left out: Steam Input gives it as its virtual pad (Wine/Proton; if "
                 "Steam Input is off for the game, set XBE_KEEP_STEAM_PAD=1 to keep it)",
                 info.has_name ? info.name.c_str() : "a Steam controller");
      return;
    }
    const bool xinput = IsXInputPath(info);
    // Wine can list one pad both through XInput and through another driver. Open slots with the
    // same vendor and product are counted by kind, so that two identical pads can still be told
    // from one pad listed twice.
    int others = 0;
    int xinputs = 0;
    std::optional<uint32_t> first_other;
    for (uint32_t port = 0; port < kPorts; ++port) {
      const Slot& slot = s.slots[port];
      if (slot.pad == nullptr || slot.info.vendor != info.vendor ||
          slot.info.product != info.product)
        continue;
      if (IsXInputPath(slot.info)) {
        ++xinputs;
      } else {
        ++others;
        if (!first_other) first_other = port;
      }
    }
    // Each XInput entry accounts for one other listing. With one XInput pad in and no other, 0 < 1
    // leaves the newcomer out; with one of each, 1 < 1 is false and it is taken as a second pad.
    if (others < xinputs && !xinput) {
      log::Write(log::Severity::kAlways,
                 "input: %s left out: the same pad as an XInput controller already in (Wine)",
                 PathOr(info, "a pad"));
      return;
    }
    // The reverse order: the other listing came first. The XInput one takes over its port, so the
    // player's port number doesn't change, and with two such pads the lowest port is replaced
    // first.
    if (xinput && others > 0) {
      log::Write(log::Severity::kAlways,
                 "input: controller %u is the same pad as the XInput one now listed: replaced "
                 "(Wine)",
                 *first_other + 1);
      Empty(s.slots[*first_other]);
      chosen = first_other;
    }
  }
  if (!chosen) {
    for (uint32_t port = 0; port < kPorts && !chosen; ++port) {
      if (s.slots[port].pad == nullptr) chosen = port;
    }
  }
  // With all four slots taken, the pad is dropped without a log line.
  if (!chosen) return;

  Slot& slot = s.slots[*chosen];
  std::string error;
  // On failure pad stays null, so the slot remains free for the next controller.
  slot.pad = listed ? platform::OpenGamepad(id, &error) : nullptr;
  if (!listed) error = "no such controller";
  const char* kind = "no trigger axes";
  if (slot.pad != nullptr) {
    slot.info = platform::GamepadInfo(slot.pad);
    // The path comes from the listing, since that is where a test path was put in; the XInput
    // checks on open slots rely on it.
    slot.info.has_path = info.has_path;
    slot.info.path = info.path;
    if (slot.info.is_virtual) {
      kind = "virtual";
    } else if (platform::GamepadHasTriggers(slot.pad)) {
      kind = "has triggers";
    }
  }

  // Runs only after the virtual pad has opened; one that fails to open pushes no physical pad out.
  if (s.wine && slot.pad != nullptr && IsSteamVirtualPad(slot.info)) {
    for (uint32_t port = 0; port < kPorts; ++port) {
      Slot& other = s.slots[port];
      if (port == *chosen || other.pad == nullptr || !IsPhysicalValvePad(other.info)) continue;
      // A copy, because Empty resets other.info before the log line uses the name.
      const std::string name = other.info.name;
      Empty(other);
      log::Write(log::Severity::kAlways,
                 "input: controller %u (%s) gives way to Steam's virtual pad", port + 1,
                 name.c_str());
    }
  }

  const bool opened = slot.pad != nullptr;
  log::Write(log::Severity::kAlways,
             "input: controller %u %s: %s (vendor %04X product %04X, %s, %s)", *chosen + 1,
             opened ? "plugged in" : "failed to open",
             opened ? slot.info.name.c_str() : error.c_str(), opened ? slot.info.vendor : 0,
             opened ? slot.info.product : 0, PathOr(opened ? slot.info : info, "no path"), kind);
}

// Maps 0 to 32767 onto 0 to 255 by dropping seven bits; negative input gives 0. A threshold of 0
// or less leaves that value as it is.
uint8_t TriggerValue(int16_t raw, int32_t threshold) {
  int32_t v = raw > 0 ? raw >> 7 : 0;
  if (threshold > 0) {
    // The percentage becomes a cut-off h, and what lies above it is stretched back to 0 to 255. At
    // 30, h is 76: 76 gives 0, 128 gives 52 * 255 / 179 = 74, and 255 stays 255. The cap of 90
    // keeps 255 - h well above zero in the division.
    const int32_t h = std::min(threshold, 90) * 255 / 100;
    v = v <= h ? 0 : std::min(255, (v - h) * 255 / (255 - h));
  }
  return static_cast<uint8_t>(v);
}

// The clamp is needed because a diagonal can go past full scale: both axes at 32767 with a dead
// zone of 20 scale by about 1.07.
int16_t ScaleAxis(float axis, float s) {
  const long scaled = std::lround(axis * s * 32767.0f);
  return static_cast<int16_t>(std::clamp<long>(scaled, -32768, 32767));
}

// Radial, in single precision as the pads' own drivers compute.
void ApplyDeadZone(int16_t& raw_x, int16_t& raw_y, int32_t dead_zone) {
  // Values outside 1 to 99 switch the dead zone off; 100 would make 1 - d zero below.
  if (dead_zone < 1 || dead_zone > 99) return;
  const float d = static_cast<float>(dead_zone) / 100.0f;
  const float x = static_cast<float>(raw_x) / 32767.0f;
  const float y = static_cast<float>(raw_y) / 32767.0f;
  const float m = std::sqrt(x * x + y * y);
  // Also catches a centred stick, so the division by m further down never sees zero.
  if (m <= d) {
    raw_x = 0;
    raw_y = 0;
    return;
  }
  // Rescales the length so that it starts from 0 at the edge of the zone, and keeps the direction.
  // With a dead zone of 20, a raw x of 16384 and y of 0 has length 0.5 and comes out as 12288,
  // that is 0.375 of full scale.
  const float s = (m - d) / (1.0f - d) / m;
  raw_x = ScaleAxis(x, s);
  raw_y = ScaleAxis(y, s);
}

// Equals -v - 1, so 0 becomes -1 and applying it twice gives the first value back.
int16_t Complement(int16_t v) {
  return static_cast<int16_t>(~v);
}

// Needs an open pad in the slot and a freshly reset out, as the button bits are only ever added to
// it.
void ReadSlot(InputState& s, uint32_t port, bool map_analog, PadState* out) {
  Slot& slot = s.slots[port];
  platform::Gamepad* pad = slot.pad;
  const settings::Settings& config = settings::Get();
  out->present = true;
  for (int i = 0; i < 8; ++i) {
    if (platform::GamepadButtonDown(pad, kButtonBits[i])) out->buttons |= uint16_t(1u << i);
  }
  // Indexed by the numbers the controls map uses: 0 to 5 are the face and shoulder buttons, 6 and
  // 7 the triggers, 8 and 9 the stick clicks, and 10 stays 0.
  std::array<uint8_t, 11> sources{};
  for (int i = 0; i < 6; ++i)
    sources[i] = platform::GamepadButtonDown(pad, kButtonSources[i]) ? 255 : 0;
  const int16_t left_trigger = platform::GamepadAxisValue(pad, platform::kAxisLeftTrigger);
  const int16_t right_trigger = platform::GamepadAxisValue(pad, platform::kAxisRightTrigger);
  sources[6] = TriggerValue(left_trigger, config.input_trigger_threshold);
  sources[7] = TriggerValue(right_trigger, config.input_trigger_threshold);
  sources[kSourceLeftStick] = (out->buttons & kLeftStickClick) ? 255 : 0;
  sources[kSourceRightStick] = (out->buttons & kRightStickClick) ? 255 : 0;

  if (map_analog) {
    bool left_click_used = false;
    bool right_click_used = false;
    for (int k = 0; k < 8; ++k) {
      // Clamped because it indexes sources: -1 reads as source 0 and 99 as none.
      const int source = std::clamp(config.controls[k], 0, kSourceNone);
      out->analog[k] = sources[source];
      left_click_used = left_click_used || source == kSourceLeftStick;
      right_click_used = right_click_used || source == kSourceRightStick;
    }
    // A stick click that plays an analog button no longer clicks.
    if (left_click_used) out->buttons &= ~kLeftStickClick;
    if (right_click_used) out->buttons &= ~kRightStickClick;
  } else {
    for (int k = 0; k < 4; ++k) out->analog[k] = sources[k];
    // Crossed over on purpose of the layout: source 5, the right shoulder, plays Black and source
    // 4, the left one, plays White.
    out->analog[kBlack] = sources[5];
    out->analog[kWhite] = sources[4];
    out->analog[kLeftTrigger] = sources[6];
    out->analog[kRightTrigger] = sources[7];
  }

  const std::array<bool, 4> pressed = {left_trigger > kFirstPressTrigger,
                                       right_trigger > kFirstPressTrigger, sources[4] != 0,
                                       sources[5] != 0};
  for (int kind = 0; kind < 4; ++kind) {
    if (!pressed[kind] || s.first_press_seen[port][kind]) continue;
    s.first_press_seen[port][kind] = true;
    log::Write(log::Severity::kAlways,
               "input: controller %u first %s press (triggers read %d and %d of 32767)", port + 1,
               kFirstPressNames[kind], left_trigger, right_trigger);
  }

  int16_t lx = platform::GamepadAxisValue(pad, platform::kAxisLeftX);
  int16_t ly = platform::GamepadAxisValue(pad, platform::kAxisLeftY);
  int16_t rx = platform::GamepadAxisValue(pad, platform::kAxisRightX);
  int16_t ry = platform::GamepadAxisValue(pad, platform::kAxisRightY);
  ApplyDeadZone(lx, ly, config.input_stick_deadzone);
  ApplyDeadZone(rx, ry, config.input_stick_deadzone);
  // SDL's y grows downwards; the complement turns -32768 into 32767 without overflow.
  out->left_x = lx;
  out->left_y = Complement(ly);
  out->right_x = rx;
  out->right_y = Complement(ry);
}

// Packs digital and analog buttons into one 16-bit mask and compares it with the last one logged
// for the port, so a held button gives one line and not one per read.
void LogPresses(uint32_t port, const PadState& pad) {
  const log::Level level = log::GetLevel();
  if (level == log::Level::kNormal || port >= kPorts) return;
  uint16_t mask = pad.buttons & 0xFF;
  for (int i = 0; i < 8; ++i) {
    // An analog button counts as pressed from 33 of 255 upwards.
    if (pad.analog[i] > 32) mask |= uint16_t(1u << (8 + i));
  }
  PressLog& p = Presses();
  std::lock_guard<std::mutex> lock(p.mutex);
  // A new log level forgets the old masks, so buttons still held are reported again as pressed.
  if (p.level != static_cast<int32_t>(level)) {
    p.masks.fill(0);
    p.present.fill(false);
    p.level = static_cast<int32_t>(level);
  }
  if (pad.present != p.present[port]) {
    p.present[port] = pad.present;
    log::Write(log::Severity::kInfo, "input: port %u %s", port + 1,
               pad.present ? "connected" : "disconnected");
  }
  if (mask == p.masks[port]) return;
  auto names = [](uint16_t bits, const char* lead) {
    if (bits == 0) return std::string();
    std::string text = lead;
    bool first = true;
    for (int i = 0; i < 16; ++i) {
      if ((bits & (1u << i)) == 0) continue;
      if (!first) text += ' ';
      text += kPressNames[i];
      first = false;
    }
    return text;
  };
  // From a mask of 0x0101 to 0x0201, the bits new in mask give "pressed B" and the bits gone from
  // it give "released A"; bit 0 is in both and isn't named.
  const std::string pressed = names(mask & ~p.masks[port], " pressed ");
  const std::string released = names(p.masks[port] & ~mask, " released ");
  log::Write(log::Severity::kInfo, "input: port %u%s%s", port + 1, pressed.c_str(),
             released.c_str());
  p.masks[port] = mask;
}

std::string PadText(const PadState& p) {
  char text[160];
  std::snprintf(text, sizeof text, "%04X A%u B%u X%u Y%u Bk%u W%u LT%u RT%u L(%d,%d) R(%d,%d)",
                p.buttons, p.analog[0], p.analog[1], p.analog[2], p.analog[3], p.analog[4],
                p.analog[5], p.analog[6], p.analog[7], p.left_x, p.left_y, p.right_x, p.right_y);
  return text;
}

}  // namespace

void Start() {
  InputState& s = State();
  platform::SetSdlHint("SDL_JOYSTICK_THREAD", "1");
  platform::SetSdlHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  bool wine = platform::RunningUnderWine();
  bool steam = platform::SdlEnvironmentHas("SteamVirtualGamepadInfo") ||
               platform::SdlEnvironmentHas("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD");
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces both host answers at once, before the hints and the slot rules use them.
    if (s.flags_for_test) std::tie(wine, steam) = *s.flags_for_test;
    s.wine = wine;
    s.started_by_steam = steam;
  }
  // The driver hints must be set before StartGamepadSubsystem, since SDL picks its joystick
  // drivers while it starts.
  platform::SetSdlHint("SDL_JOYSTICK_WGI", wine ? "0" : "1");
  platform::SetSdlHint("SDL_JOYSTICK_RAWINPUT", "0");
  platform::SetSdlHint("SDL_XINPUT_ENABLED", "1");
  platform::SetSdlHint("SDL_JOYSTICK_DIRECTINPUT", "1");
  std::string error;
  if (!platform::StartGamepadSubsystem(&error)) {
    log::Write(log::Severity::kError, "input: SDL failed to start, no controllers: %s",
               error.c_str());
    return;
  }
  const platform::SdlVersion v = platform::LinkedSdlVersion();
  const char* suffix = !wine   ? ""
                       : steam ? " (Wine/Proton, started by Steam; WGI off, DirectInput on)"
                               : " (Wine/Proton; WGI off, DirectInput on)";
  log::Write(log::Severity::kAlways, "input: SDL %d.%d.%d%s", v.major, v.minor, v.patch, suffix);
  std::lock_guard<std::mutex> lock(s.mutex);
  // Set only after a successful start; ReadSdlPad tests it before it touches SDL's event queue.
  s.sdl_started = true;
  for (const platform::JoystickInfo& info : platform::ListJoysticks()) {
    if (info.is_gamepad) AddLocked(s, info.id);
  }
}

void AddController(int32_t id) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  AddLocked(s, id);
}

// Two tests: Steam's own vendor and product ids, or, when Steam started the program, an XInput
// path with a vendor other than Valve's. XBE_KEEP_STEAM_PAD turns off only the second, so a pad
// with the virtual ids still counts.
bool IsSteamVirtualPad(const platform::JoystickInfo& pad) {
  if (pad.vendor == kValve && pad.product == kSteamVirtualProduct) return true;
  return !KeepSteamPad() && State().started_by_steam && IsXInputPath(pad) && pad.vendor != kValve;
}

void ReadSdlPad(PadState* out, uint32_t port, bool map_analog) {
  *out = PadState();
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Pumping comes before the slot check, because it can fill or empty this very port.
  if (s.sdl_started) Pump(s);
  if (port >= kPorts || s.slots[port].pad == nullptr) return;
  ReadSlot(s, port, map_analog, out);
}

void ReadPadUnmapped(PadState* out, uint32_t port) {
  ReadSdlPad(out, port, false);
}

bool PortConnected(uint32_t port) {
  // Through a read, so that the port poller notices pads going even while nobody reads.
  PadState pad;
  ReadPadUnmapped(&pad, port);
  return pad.present || KeyboardPlaysPort(port);
}

// The order matters: later steps see what earlier ones changed. The game's hook works on the stick
// before camera inversion, and the log and the kept copy show exactly what the guest gets.
void ReadPad(PadState* out, uint32_t port) {
  ReadSdlPad(out, port, true);
  const settings::Settings& config = settings::Get();
  const hooks::PadInput& hooks = hooks::GetPadInput();
  const bool focused = hooks.window_focused == nullptr || hooks.window_focused();
  if (!config.window_background_input && !focused) {
    // Only the input is blanked without focus. Presence is kept, so the guest doesn't see the pad
    // unplugged when the player switches windows.
    const bool present = out->present;
    *out = PadState();
    out->present = present;
  }
  if (hooks.filter_pad != nullptr) hooks.filter_pad(port, out);
  const GameInfo& game = GetGameInfo();
  if (game.pad != nullptr) game.pad(static_cast<int>(port), out);
  if (game.camera_inversion) {
    if (config.input_invert_camera_y) out->right_y = Complement(out->right_y);
    if (config.input_invert_camera_x) out->right_x = Complement(out->right_x);
  }
  // Added last, so neither the focus blanking nor the camera inversion touches what the keyboard
  // contributes.
  KeyboardPad(port, out);
  LogPresses(port, *out);
  if (port < kPorts) {
    GameReads& reads = Reads();
    std::lock_guard<std::mutex> lock(reads.mutex);
    reads.last[port] = *out;
  }
}

// The game's hook may change both strengths before the player's vibration percentage is applied.
void SetRumble(uint32_t port, uint16_t left, uint16_t right) {
  const GameInfo& game = GetGameInfo();
  if (game.rumble != nullptr) game.rumble(static_cast<int>(port), &left, &right);
  const uint32_t v = static_cast<uint32_t>(std::clamp(settings::Get().input_vibration, 0, 100));
  // The product is computed in 32 bits, where 65535 * 100 fits; at 50 percent, 65535 becomes
  // 32767.
  left = static_cast<uint16_t>(left * v / 100);
  right = static_cast<uint16_t>(right * v / 100);
  // The strength is tested first, so requests that come to zero don't use up the line budget.
  // Zeros are still sent to the pad below, which stops its motors.
  if ((left >= 1 || right >= 1) && g_rumble_lines.Take()) {
    log::Write(log::Severity::kAlways, "input: rumble on controller %u (vibration %u%%)", port + 1,
               v);
  }
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (port < kPorts && s.slots[port].pad != nullptr)
    platform::RumbleGamepad(s.slots[port].pad, left, right);
}

void LogControllers() {
  InputState& s = State();
  bool started;
  bool wine;
  // Lines are collected under the lock and written after it is released.
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    started = s.sdl_started;
    wine = s.wine;
    if (started) {
      for (platform::JoystickInfo& info : platform::ListJoysticks()) {
        if (auto path = s.paths_for_test.find(info.id); path != s.paths_for_test.end()) {
          info.has_path = true;
          info.path = path->second;
        }
        std::string where = "on no port";
        for (uint32_t port = 0; port < kPorts; ++port) {
          if (s.slots[port].pad != nullptr && s.slots[port].info.id == info.id)
            where = "port " + std::to_string(port + 1);
        }
        char line[512];
        std::snprintf(line, sizeof line, "    %s (%04X:%04X) %s, %s; %s",
                      info.has_name ? info.name.c_str() : "?", info.vendor, info.product,
                      PathOr(info, "no path"),
                      info.is_gamepad ? "a gamepad" : "not a gamepad to SDL (no mapping)",
                      where.c_str());
        lines.push_back(line);
      }
    }
  }
  log::Write(log::Severity::kAlways, "  controllers:%s%s", started ? "" : " SDL didn't start",
             wine ? " (Wine/Proton)" : "");
  if (lines.empty()) lines.push_back("    none listed");
  for (const std::string& line : lines) log::Write(log::Severity::kAlways, "%s", line.c_str());
  for (uint32_t port = 0; port < kPorts; ++port) {
    PadState pad;
    // Takes the state mutex itself, so it has to stay outside the locked block above. It also
    // pumps events, so a port can already differ from the list just printed.
    ReadPadUnmapped(&pad, port);
    PadState read;
    {
      GameReads& reads = Reads();
      std::lock_guard<std::mutex> lock(reads.mutex);
      read = reads.last[port];
    }
    const bool keyboard = KeyboardPlaysPort(port);
    if (!pad.present && !read.present && !keyboard) continue;
    log::Write(log::Severity::kAlways, "    port %u%s: pad buttons %s; the game last read %s",
               port + 1, keyboard ? " (keyboard plays here)" : "", PadText(pad).c_str(),
               PadText(read).c_str());
  }
}

void SetHostFlagsForTest(bool wine, bool started_by_steam) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.flags_for_test = std::make_pair(wine, started_by_steam);
}

void SetJoystickPathForTest(int32_t id, const std::string& path) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.paths_for_test[id] = path;
}

}  // namespace qv::input
