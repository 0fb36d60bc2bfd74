#pragma once
// The console's vertical blank, made by a host thread 60 times a second of guest time (more
// often under fast forward, never while paused, on virtual time in lockstep), and the
// pacing of the presenting thread against those blanks and against virtual time.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/host_time.h"
#include "runtime/guest.h"

namespace qv::d3d {

// What the game's vertical-blank callback is given.
struct VBlankData : GuestRecord<12> {
  auto vblank() const { return Field<u32, 0>(); }
  auto swap() const { return Field<u32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
};
using VBlankCallback = GuestFn<void(Guest<VBlankData>), Convention::kCdecl>;

// The host count of vertical blanks, never cleared; vblankCondition is notified on each.
extern std::mutex vblankMutex;
extern uint64_t vblankCount;
extern std::condition_variable& vblankCondition;

// The guest vertical-blank count at the last paced frame.
extern u32 lastPacedBlank;
// Lockstep pacing: the virtual time of the last frame's start (negative before the
// first), and a host and a virtual time taken together.
extern int64_t lockstepFrameStart;
extern int64_t lockstepHostAnchor;
extern int64_t lockstepVirtualAnchor;

// Host nanoseconds between blanks at guest clock speed 1..16.
int64_t VBlankPeriod(uint32_t speed);
constexpr int64_t kLockstepVBlankPeriod = 16'666'667;
constexpr int64_t kLockstepFramePeriod = 16'666'666;

// One blank after another on the thread's own context.
class VBlankTicker {
 public:
  VBlankTicker(X86Context& ctx, uint8_t* mem, platform::HostTime& time);

  // Waits for the next blank, then counts it, pulses the event for 1 ms and calls the
  // game's callback.
  void Tick();

  // The host and virtual time of the last blank.
  int64_t host_tick() const { return host_tick_; }
  int64_t virtual_tick() const { return virtual_tick_; }

 private:
  void SleepUntil(int64_t deadline);

  Env g_;
  platform::HostTime& time_;
  std::unique_ptr<platform::WaitableTimer> timer_;
  Guest<VBlankData> record_;
  bool lockstep_;
  int64_t host_tick_;
  int64_t virtual_tick_;
  u32 last_swap_ = 0;
};

// Body of the "vertical blank" thread; never returns.
void VerticalBlank(X86Context& ctx);
// Starts the thread at the first call; device creation calls it.
void StartVerticalBlank();

// Returns after the next blank or after `milliseconds`, whichever is first; true on a blank.
bool WaitVBlank(s32 milliseconds);

u32 hle_D3DDevice_BlockUntilVerticalBlank();

// The presenting thread's pacing after a swap, outside the device lock.
void LockstepFramePace(uint8_t* mem);

// Test hooks: the clock and sleeps of this unit (null restores the host's), and the
// pacing state as at start.
void SetVBlankTimeForTest(platform::HostTime* time);
void ResetVBlankForTest();

}  // namespace qv::d3d
