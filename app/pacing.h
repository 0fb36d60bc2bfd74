#pragma once
// Frame pacing and fast forward: once per presented frame the pacer keeps frame
// statistics, sets the guest clock's speed from the F9 key and the fast-forward
// settings, and holds the frame until its deadline under a frame-rate cap.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/host_time.h"

namespace qv::app {

// What the pacer asks of the rest of the program.
class PacerWorld {
 public:
  virtual ~PacerWorld() = default;
  virtual bool F9Down() = 0;
  virtual bool WindowFocused() = 0;
  virtual bool GameShouldPause() = 0;
  virtual bool OnlineGame() = 0;
  virtual void SetClockSpeed(uint32_t speed) = 0;
};

// The keyboard, the menu, online co-op and the guest clock.
PacerWorld& RealPacerWorld();

class FramePacer final {
 public:
  FramePacer(platform::HostTime& time, PacerWorld& world) : time_(time), world_(world) {}

  // On the presenting thread, one at a time.
  void PaceFrame();
  bool FastForwardRunning() const { return running_.load(); }
  void ToggleFastForward();
  bool Toggle() const { return toggle_.load(); }
  int64_t deadline() const { return deadline_; }

 private:
  void KeepStatistics();
  void Wait(int64_t deadline);

  platform::HostTime& time_;
  PacerWorld& world_;
  std::atomic<bool> toggle_{false};
  std::atomic<bool> running_{false};

  // Presenting thread only.
  bool started_ = false;
  int64_t deadline_ = 0;
  bool timer_made_ = false;
  std::unique_ptr<platform::WaitableTimer> timer_;
  bool previous_f9_ = false;
  bool previous_toggle_setting_ = false;
  bool speed_noted_ = false;
  int64_t window_start_ = 0;
  int64_t last_ = 0;
  uint32_t count_ = 0;
  double slowest_ms_ = 0.0;
  bool statistics_kept_ = false;
};

// The process's pacer on the real clock.
void PaceFrame();
bool FastForwardRunning();
void ToggleFastForward();
// True while the guest clock runs at twice its speed or more.
bool GuestClockFast();

}  // namespace qv::app
