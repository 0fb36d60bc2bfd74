#include "base/guest_clock_speed.h"

#include <atomic>

namespace qv::app {
namespace {

std::atomic<uint32_t> g_stand_in_speed{1};

uint32_t StandInSpeed() {
  return g_stand_in_speed.load();
}

void StandInSetSpeed(uint32_t speed) {
  g_stand_in_speed.store(speed);
}

std::atomic<uint32_t (*)()> g_speed{&StandInSpeed};
std::atomic<void (*)(uint32_t)> g_set_speed{&StandInSetSpeed};

}  // namespace

void SetGuestClockSpeedCalls(const GuestClockSpeedCalls& calls) {
  g_speed.store(calls.speed != nullptr ? calls.speed : &StandInSpeed);
  g_set_speed.store(calls.set_speed != nullptr ? calls.set_speed : &StandInSetSpeed);
}

uint32_t GuestClockSpeed() {
  return g_speed.load()();
}

void SetGuestClockSpeed(uint32_t speed) {
  g_set_speed.load()(speed);
}

}  // namespace qv::app
