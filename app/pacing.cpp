/*
 * Turns each presented frame into a guest clock speed and a wait, through one pacer that the free
 * functions share. PaceFrame reads the settings and the keyboard anew each time, sets the speed,
 * then moves a deadline on by one interval and waits for it. The deadline advances from the
 * previous one, not from the current time, so a slightly late frame is made up by a shorter wait.
 */
#include "app/pacing.h"

#include <algorithm>

#include "base/log.h"
#include "base/settings/settings.h"
#include "menu/menu.h"
#include "netplay/netplay.h"
#include "platform/window_system.h"
#include "runtime/kernel/clock.h"

namespace qv::app {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kTimerMarginNs = 250'000;
constexpr int64_t kTimerFloorNs = 100'000;
constexpr uint32_t kTimerWaitMs = 50;
constexpr int64_t kSleepMarginNs = 2'000'000;
// Also catches negative settings: -1 becomes a huge unsigned number and is cut to 8.
constexpr uint32_t kMostSpeed = 8;

class Real final : public PacerWorld {
 public:
  bool F9Down() override { return platform::Windows().AsyncKeyDown(platform::kVkF9); }
  bool WindowFocused() override { return app::WindowFocused(); }
  bool GameShouldPause() override { return menu::GameShouldPause(); }
  bool OnlineGame() override { return netplay::IsPlaying(); }
  void SetClockSpeed(uint32_t speed) override { clock::SetSpeed(speed); }
};

// Made at first use and never deleted, so calls made while the process shuts down still find it.
FramePacer& ProcessPacer() {
  static auto* pacer = new FramePacer(platform::RealTime(), RealPacerWorld());
  return *pacer;
}

}  // namespace

PacerWorld& RealPacerWorld() {
  static auto* world = new Real();
  return *world;
}

void FramePacer::KeepStatistics() {
  const bool full = log::GetLevel() == log::Level::kFullDiagnostic;
  if (full) {
    const int64_t now = time_.Now();
    // The first frame at this log level has no earlier one to measure from. Starting at a gap of
    // zero keeps the time spent at another level out of the slowest figure.
    if (!statistics_kept_) {
      window_start_ = last_ = now;
      count_ = 0;
      slowest_ms_ = 0.0;
    }
    slowest_ms_ = std::max(slowest_ms_, static_cast<double>(now - last_) / 1'000'000.0);
    last_ = now;
    ++count_;
    if (now - window_start_ >= kSecondNs) {
      log::Write(log::Severity::kDebug, "frames: %d in %.2f s, slowest %.1f ms",
                 static_cast<int>(count_), static_cast<double>(now - window_start_) / 1e9,
                 slowest_ms_);
      window_start_ = now;
      count_ = 0;
      slowest_ms_ = 0.0;
    }
  }
  statistics_kept_ = full;
}

// Changes the wish and logs it; the speed follows at the next PaceFrame, which still holds it at 1
// while paused or online.
void FramePacer::ToggleFastForward() {
  const bool now = !toggle_.load();
  toggle_.exchange(now);
  log::Write(log::Severity::kAlways, "fast forward: %s", now ? "on" : "off");
}

void FramePacer::PaceFrame() {
  const settings::Settings& s = settings::Get();
  if (!started_) {
    deadline_ = time_.Now();
    previous_toggle_setting_ = s.system_fast_forward_toggle;
    started_ = true;
  }
  KeepStatistics();

  // Losing focus counts as releasing the key, so coming back with F9 held is a new press.
  const bool f9 = world_.WindowFocused() && world_.F9Down();
  const bool toggle_setting = s.system_fast_forward_toggle;
  // Reacts to the setting going from on to off, not to its being off, so a toggle made by
  // ToggleFastForward in hold mode survives.
  if (previous_toggle_setting_ && !toggle_setting && toggle_.load()) {
    toggle_.exchange(false);
    log::Write(log::Severity::kAlways, "fast forward: %s", "off");
  }
  previous_toggle_setting_ = toggle_setting;

  const bool pause = world_.GameShouldPause();
  if (toggle_setting && f9 && !previous_f9_ && !pause) ToggleFastForward();
  // Updated during a pause too: a key pressed in the menu and still held when it closes is no new
  // press.
  previous_f9_ = f9;

  uint32_t speed = 1;
  bool running = false;
  if (!pause && (toggle_.load() || (!toggle_setting && f9))) {
    if (!world_.OnlineGame()) {
      speed = std::min(static_cast<uint32_t>(s.system_fast_forward_speed), kMostSpeed);
      if (speed < 3) speed = 2;
    }
    if (speed >= 2) {
      if (!speed_noted_) {
        speed_noted_ = true;
        log::Write(log::Severity::kAlways, "fast forward: %ux (sound off while it runs)", speed);
      }
      running = true;
    }
  }
  world_.SetClockSpeed(speed);
  running_.exchange(running);

  const int64_t now = time_.Now();
  const uint32_t rate = speed * static_cast<uint32_t>(s.frame_rate_cap);
  // Without a cap there is nothing to divide by. Keeping the deadline at the present lets a cap
  // set later start from there.
  if (rate == 0) {
    deadline_ = now;
    return;
  }
  // A cap of 60 at speed 3 gives a rate of 180 and an interval of 5,555,555 ns.
  const int64_t interval = 1'000'000'000u / rate;
  deadline_ += interval;
  // At 60 fps a frame 10 ms late keeps its deadline and waits about 6.7 ms. After a 100 ms stall
  // the deadline is still over one interval behind, so it restarts from now instead of letting a
  // burst of frames through.
  if (deadline_ < now - interval) deadline_ = now;
  Wait(deadline_);
}

// Goes from coarse to fine: the timer up to 250 us before the deadline, 1 ms sleeps while more
// than 2 ms remain, then yields. If the timer is missing or fails, the sleeps take over.
void FramePacer::Wait(int64_t deadline) {
  if (!timer_made_) {
    timer_ = time_.MakeTimer();
    timer_made_ = true;
  }
  if (timer_) {
    for (;;) {
      const int64_t remaining = deadline - time_.Now() - kTimerMarginNs;
      if (remaining <= kTimerFloorNs) break;
      // The timer counts in units of 100 ns. The loop reads the clock again after a wake, so an
      // early one is waited out.
      if (!timer_->Set(remaining / 100)) break;
      if (!timer_->Wait(kTimerWaitMs)) break;
    }
  }
  while (time_.Now() + kSleepMarginNs < deadline) time_.SleepMilliseconds(1);
  while (time_.Now() < deadline) time_.Yield();
}

void PaceFrame() {
  ProcessPacer().PaceFrame();
}

bool FastForwardRunning() {
  return ProcessPacer().FastForwardRunning();
}

void ToggleFastForward() {
  ProcessPacer().ToggleFastForward();
}

bool GuestClockFast() {
  return clock::Speed() >= 2;
}

}  // namespace qv::app
