#pragma once
// The guest clock's speed as fast forward changes it: a whole multiple of normal
// speed. Until the guest clock is built, a stand-in keeps the value; the clock
// installs its own pair of calls in its place.

#include <cstdint>

namespace qv::app {

struct GuestClockSpeedCalls {
  uint32_t (*speed)() = nullptr;
  void (*set_speed)(uint32_t speed) = nullptr;
};

// Null members restore the stand-in.
void SetGuestClockSpeedCalls(const GuestClockSpeedCalls& calls);

uint32_t GuestClockSpeed();
void SetGuestClockSpeed(uint32_t speed);

}  // namespace qv::app
