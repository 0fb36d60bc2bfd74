/*
 * Diverts SDL's controller device events into a mutex-guarded queue and wraps opened controllers
 * in heap objects found by instance id. StartGamepadSubsystem installs FilterEvent, which SDL runs
 * on the thread that pushes an event; it queues arrivals and departures, and TakeGamepadEvent
 * hands them out oldest first. An id from there goes to OpenGamepad, which looks up its present
 * device index and returns a Gamepad for CloseGamepad to free. Apart from the queue, nothing here
 * takes a lock of its own.
 */
#include "platform/sdl_gamepads.h"

#include <deque>
#include <mutex>

#include <SDL2/SDL.h>

namespace qv::platform {

// Made by OpenGamepad after SDL's open has succeeded, so `controller` is not null while the object
// lives.
struct Gamepad {
  SDL_GameController* controller = nullptr;
  JoystickInfo info;
};

namespace {

struct EventQueue {
  std::mutex mutex;  // a leaf: taken inside SDL's event push
  std::deque<GamepadEvent> events;
  // The filter found at the start, null when there was none; FilterEvent passes on to it the
  // events it does not take.
  SDL_EventFilter chained = nullptr;
  void* chained_data = nullptr;
};

EventQueue& Queue() {
  // Never deleted, so a filter call late in process exit still finds a live mutex.
  static auto* queue = new EventQueue();
  return *queue;
}

// Takes the controller device events off SDL's queue, so that the window thread's loop,
// which drops what it does not know, cannot lose them.
int SDLCALL FilterEvent(void* /*data*/, SDL_Event* event) {
  EventQueue& q = Queue();
  if (event->type == SDL_CONTROLLERDEVICEADDED || event->type == SDL_CONTROLLERDEVICEREMOVED) {
    GamepadEvent e;
    e.added = event->type == SDL_CONTROLLERDEVICEADDED;
    // An added event names a device index, which the next change may move.
    e.id = e.added ? SDL_JoystickGetDeviceInstanceID(event->cdevice.which) : event->cdevice.which;
    // Locked after the id query above, so no SDL call runs under this mutex.
    std::lock_guard<std::mutex> lock(q.mutex);
    q.events.push_back(e);
    // 0 tells SDL to drop the event; the 1 below keeps it.
    return 0;
  }
  return q.chained != nullptr ? q.chained(q.chained_data, event) : 1;
}

JoystickInfo InfoForIndex(int index) {
  JoystickInfo info;
  info.id = SDL_JoystickGetDeviceInstanceID(index);
  // SDL may have no name; has_name tells that from an empty one.
  if (const char* name = SDL_JoystickNameForIndex(index)) {
    info.has_name = true;
    info.name = name;
  }
  info.vendor = SDL_JoystickGetDeviceVendor(index);
  info.product = SDL_JoystickGetDeviceProduct(index);
  if (const char* path = SDL_JoystickPathForIndex(index)) {
    info.has_path = true;
    info.path = path;
  }
  info.is_gamepad = SDL_IsGameController(index) == SDL_TRUE;
  info.is_virtual = SDL_JoystickIsVirtual(index) == SDL_TRUE;
  return info;
}

// Device indices shift as devices come and go, so the result holds for immediate use; -1 when the
// id is not listed.
int IndexOf(int32_t id) {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

}  // namespace

void SetSdlHint(const char* name, const char* value) {
  SDL_SetHint(name, value);
}

bool SdlEnvironmentHas(const char* name) {
  return SDL_getenv(name) != nullptr;
}

bool StartGamepadSubsystem(std::string* error) {
  // Faces by position: the bottom button is A on every pad.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    *error = SDL_GetError();
    return false;
  }
  EventQueue& q = Queue();
  SDL_GetEventFilter(&q.chained, &q.chained_data);
  // On a second start SDL reports FilterEvent itself; chained to itself it would recurse without
  // end.
  if (q.chained == &FilterEvent) q.chained = nullptr;
  SDL_SetEventFilter(&FilterEvent, nullptr);
  return true;
}

SdlVersion LinkedSdlVersion() {
  SDL_version v;
  SDL_GetVersion(&v);
  return {v.major, v.minor, v.patch};
}

uint32_t SdlTicks() {
  return SDL_GetTicks();
}

void UpdateGamepads() {
  SDL_GameControllerUpdate();
}

bool TakeGamepadEvent(GamepadEvent* event) {
  EventQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.events.empty()) return false;
  *event = q.events.front();
  q.events.pop_front();
  return true;
}

std::vector<JoystickInfo> ListJoysticks() {
  std::vector<JoystickInfo> list;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) list.push_back(InfoForIndex(i));
  return list;
}

Gamepad* OpenGamepad(int32_t id, std::string* error) {
  const int index = IndexOf(id);
  if (index < 0) {
    *error = "no such controller";
    return nullptr;
  }
  SDL_GameController* controller = SDL_GameControllerOpen(index);
  if (controller == nullptr) {
    *error = SDL_GetError();
    return nullptr;
  }
  auto* pad = new Gamepad{controller, InfoForIndex(index)};
  // The opened pad's own answers, should the list have moved meanwhile.
  pad->info.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // The controller mapping's name replaces the joystick's, which stays when SDL gives none.
  if (const char* name = SDL_GameControllerName(controller)) {
    pad->info.has_name = true;
    pad->info.name = name;
  }
  return pad;
}

void CloseGamepad(Gamepad* pad) {
  if (pad == nullptr) return;
  SDL_GameControllerClose(pad->controller);
  delete pad;
}

const JoystickInfo& GamepadInfo(const Gamepad* pad) {
  return pad->info;
}

bool GamepadHasTriggers(Gamepad* pad) {
  // The left trigger's axis answers for both.
  return SDL_GameControllerHasAxis(pad->controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) == SDL_TRUE;
}

bool GamepadButtonDown(Gamepad* pad, int button) {
  return SDL_GameControllerGetButton(pad->controller,
                                     static_cast<SDL_GameControllerButton>(button)) != 0;
}

int16_t GamepadAxisValue(Gamepad* pad, int axis) {
  return SDL_GameControllerGetAxis(pad->controller, static_cast<SDL_GameControllerAxis>(axis));
}

void RumbleGamepad(Gamepad* pad, uint16_t low, uint16_t high) {
  // A duration of 0 sets no expiry; two zero strengths stop the motors.
  SDL_GameControllerRumble(pad->controller, low, high, 0);
}

}  // namespace qv::platform
