#pragma once
// Discord presence: a worker thread that finds the Discord desktop client through its
// local pipe and shows the game on the player's profile (details, optional state, time
// played since the start), sending a status only when it changes. Off unless
// discord.enabled is on and the settings or the descriptor give an application id.

#include <cstdint>
#include <string>

namespace qv::discord {

// Once, on the window thread: starts the detached worker when presence is wanted.
void Start();

// The worker's body: one pass every 2 s for the rest of the process's life.
[[noreturn]] void WorkerLoop(std::string application_id);

// Test hook: the worker's clocks and sleeps, read when it starts (null: the host's).
struct WorkerClock {
  int64_t (*steady_nanoseconds)();
  int64_t (*utc_seconds)();
  void (*sleep_milliseconds)(uint32_t milliseconds);
};
void SetWorkerClockForTest(const WorkerClock* clock);

}  // namespace qv::discord
