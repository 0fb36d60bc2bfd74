/*
 * Attaches gamepads that exist only inside SDL and drives them from a test. A pad opens itself on
 * construction, its setters store a value and then update SDL's joysticks, and rumble comes back
 * through a callback into atomics. SDL holds the pad's address as that callback's user data, so a
 * pad has to outlive its attachment, which the destructor sees to.
 */
#include "platform/testing/virtual_pads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace qv::platform::testing {

void UseDummyVideo() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
}

VirtualPad::VirtualPad(const VirtualPadSpec& spec) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = spec.triggers ? 6 : 4;
  desc.nbuttons = 15;
  desc.vendor_id = spec.vendor;
  desc.product_id = spec.product;
  desc.name = spec.name.c_str();
  desc.userdata = this;
  desc.Rumble = &VirtualPad::Rumble;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  EXPECT_GE(index, 0) << SDL_GetError();
  // EXPECT_GE does not stop the constructor. Returning here leaves joystick_ null, so plugged() is
  // false and Unplug has nothing to do.
  if (index < 0) return;
  id_ = SDL_JoystickGetDeviceInstanceID(index);
  joystick_ = SDL_JoystickOpen(index);
  EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  if (spec.triggers) {
    // A trigger at rest: the bottom of its joystick range.
    SetTrigger(4, 0);
    SetTrigger(5, 0);
  }
}

VirtualPad::~VirtualPad() {
  Unplug();
}

void VirtualPad::Unplug() {
  if (joystick_ == nullptr) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  joystick_ = nullptr;
  // Device indices shift as joysticks come and go, so the pad is found again by its instance id,
  // which does not.
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
}

void VirtualPad::SetButton(int button, bool down) {
  SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), button, down ? 1 : 0);
  Flush();
}

void VirtualPad::SetAxis(int axis, int16_t value) {
  SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis, value);
  Flush();
}

void VirtualPad::SetTrigger(int axis, int16_t value) {
  // The controller layer scales a trigger's whole joystick range down to 0 to 32767,
  // rounding down: the smallest joystick value that reads as `value`.
  const int32_t raw = (int32_t{value} * 65535 + 32766) / 32767 - 32768;
  // 0 becomes -32768 and 32767 becomes 65535 - 32768 = 32767, so the cast loses nothing.
  SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis,
                             static_cast<int16_t>(raw));
  Flush();
}

// The values reach the controller layer at its next update.
void VirtualPad::Flush() {
  SDL_JoystickUpdate();
}

int VirtualPad::Rumble(void* self, uint16_t low, uint16_t high) {
  auto* pad = static_cast<VirtualPad*>(self);
  pad->rumble_low_.store(low);
  pad->rumble_high_.store(high);
  // Counted last: a reader that sees the new count also sees this call's strengths, or later ones.
  pad->rumble_calls_.fetch_add(1);
  return 0;
}

}  // namespace qv::platform::testing
