/*
 * Runs a host thread that stands in for the display's vertical blank and paces frames against it.
 * Each tick raises the host and guest counts, signals the guest's event, calls its callback, wakes
 * host waiters, and resets the event after a short hold. Time comes from the host clock or, for
 * lockstep participants, from a virtual clock. Frame pacing waits on the guest count when a
 * divider is set, and in lockstep mode also holds virtual time back to host time.
 */
#include "d3d/vertical_blank.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "base/hooks/swap.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/frame_hooks.h"
#include "d3d/library_data.h"
#include "runtime/allocators.h"
#include "runtime/cpu.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::d3d {

// Guards vblankCount and pairs with vblankCondition; guest code is called without it.
std::mutex vblankMutex;
uint64_t vblankCount = 0;
// Never destroyed: the thread may still notify it while the process ends.
std::condition_variable& vblankCondition = *new std::condition_variable;

// The guest blank count at which the last frame was let through.
u32 lastPacedBlank = 0;
// Virtual start time of the last frame; negative until a first frame sets it.
int64_t lockstepFrameStart = -1;
// Host and virtual time taken at the same moment, so the progress of the two clocks since then can
// be compared.
int64_t lockstepHostAnchor = 0;
int64_t lockstepVirtualAnchor = 0;

namespace {

constexpr int64_t kHoldNs = 1'000'000;
constexpr int64_t kDividerGiveUpNs = 100'000'000;
constexpr int64_t kBlockLockstepNs = 16'000'000;
constexpr uint32_t kBlockSleepMs = 16;
constexpr int64_t kMaxCatchUpNs = 250'000'000;
constexpr int64_t kMsNs = 1'000'000;
constexpr int64_t kDayMs = 86'400'000;

std::atomic<platform::HostTime*> g_time{nullptr};
bool g_anchored = false;

platform::HostTime& Time() {
  platform::HostTime* time = g_time.load();
  return time != nullptr ? *time : platform::RealTime();
}

// For lockstep waits that should end at their deadline and not on a condition.
bool Never() {
  return false;
}

uint64_t HostCount() {
  const std::lock_guard<std::mutex> lock(vblankMutex);
  return vblankCount;
}

// Whole milliseconds, then yields for the rest.
void SleepUntil(platform::HostTime& time, int64_t deadline) {
  for (int64_t now = time.Now(); now < deadline; now = time.Now()) {
    const int64_t remaining = deadline - now;
    // 2.5 ms left sleeps 2 ms and yields through the rest. The clock is read again each round, so
    // an early wake does no harm.
    if (remaining >= kMsNs) {
      time.SleepMilliseconds(static_cast<uint32_t>(std::min<int64_t>(remaining / kMsNs, kDayMs)));
    } else {
      time.Yield();
    }
  }
}

}  // namespace

int64_t VBlankPeriod(uint32_t speed) {
  // Speed 1 gives 16,667,000 ns and speed 3 gives 5,555,000. Clamping makes 0 count as 1, which
  // avoids a division by zero.
  return int64_t{16'667 / std::clamp<uint32_t>(speed, 1, 16)} * 1'000;
}

// The callback record may come back as address 0, and Tick then skips the callback. The choice of
// clock is fixed for the ticker's life.
VBlankTicker::VBlankTicker(X86Context& ctx, uint8_t* mem, platform::HostTime& time)
    : g_{ctx, mem},
      time_(time),
      timer_(time.MakeTimer()),
      record_{memory::AllocateSystem(mem, VBlankData::kSize, 16)},
      lockstep_(kernel::IsLockstepParticipant()),
      host_tick_(time.Now()),
      virtual_tick_(kernel::LockstepNow()) {}

void VBlankTicker::SleepUntil(int64_t deadline) {
  if (timer_ != nullptr) {
    for (int64_t now = time_.Now(); now < deadline; now = time_.Now()) {
      const int64_t remaining = deadline - now;
      // The timer counts units of 100 ns, rounded up so that it does not fire early: 250 ns
      // becomes 3 units.
      if (!timer_->Set((remaining + 99) / 100)) break;
      // The extra 50 ms bounds the wait if the timer does not fire. On failure the plain sleep
      // below finishes the job.
      if (!timer_->Wait(static_cast<uint32_t>(remaining / kMsNs + 50))) break;
    }
  }
  d3d::SleepUntil(time_, deadline);
}

void VBlankTicker::Tick() {
  if (lockstep_) {
    // Steps from the last planned tick and not from the current time, so delays do not add up.
    virtual_tick_ += kLockstepVBlankPeriod;
    kernel::LockstepWait(Never, virtual_tick_);
  } else {
    do {
      const int64_t now = time_.Now();
      // A late tick starts from now, so missed blanks are not made up in a burst. With a last tick
      // at 100 ms and now at 150, the next is due at 150, not 116.667.
      host_tick_ = std::max(host_tick_ + VBlankPeriod(clock::Speed()), now);
      SleepUntil(host_tick_);
    } while (clock::IsPaused());
  }

  {
    // Raised before the notification, since waiters compare this count. The scope ends the lock
    // before guest code runs.
    const std::lock_guard<std::mutex> lock(vblankMutex);
    ++vblankCount;
  }
  const auto library = g_[kLibrary];
  const u32 swap = library.swap_count();
  auto guest_count = library.vblank_count();
  guest_count = guest_count + 1;
  const u32 count = guest_count;

  const std::shared_ptr<kernel::Object> event =
      kernel::ObjectFromHeader(g_.mem, library.vblank_event().Address());
  if (event != nullptr) kernel::SignalObject(*event);

  const VBlankCallback callback{library.vblank_callback()};
  if (callback && record_.address != 0) {
    auto data = g_[record_];
    data.vblank() = count;
    data.swap() = swap;
    // Tells the callback whether the swap count has changed since the previous tick.
    data.flags() = swap != last_swap_ ? 1u : 0u;
    g_.Call<CallContract::kRestoreGeneral>(callback, record_);
  }
  vblankCondition.notify_all();

  if (lockstep_) {
    kernel::LockstepWait(Never, virtual_tick_ + kHoldNs);
  } else {
    SleepUntil(time_.Now() + kHoldNs);
  }
  // The hold gives waiting threads 1 ms to see the signal. The pointer is kept from above, so the
  // object reset is the one signalled.
  if (event != nullptr) kernel::ResetObject(*event);
  last_swap_ = swap;
}

void VerticalBlank(X86Context& ctx) {
  VBlankTicker ticker(ctx, memory::Base(), Time());
  for (;;) ticker.Tick();
}

void StartVerticalBlank() {
  // Repeated calls start a single thread.
  static std::once_flag once;
  std::call_once(once, [] { kernel::StartHostThread("vertical blank", &VerticalBlank); });
}

bool WaitVBlank(s32 milliseconds) {
  if (milliseconds <= 0) return false;
  // Any change from this value counts as a blank, so one that arrives before the wait begins is
  // not missed.
  const uint64_t start = HostCount();
  const int64_t span = int64_t{milliseconds} * kMsNs;
  kernel::BlockingCall blocking;
  if (kernel::IsLockstepParticipant()) {
    return kernel::LockstepWait([start] { return HostCount() != start; },
                                kernel::LockstepNow() + span);
  }
  platform::HostTime& time = Time();
  const int64_t now = time.Now();
  // Stops at the largest value instead of overflowing when the clock is close to it.
  const int64_t deadline = now > std::numeric_limits<int64_t>::max() - span
                               ? std::numeric_limits<int64_t>::max()
                               : now + span;
  std::unique_lock<std::mutex> lock(vblankMutex);
  for (;;) {
    if (vblankCount != start) return true;
    const int64_t remaining = deadline - time.Now();
    if (remaining <= 0) return false;
    // Rounded up, so the last 0.3 ms waits 1 ms instead of spinning on zero-length waits.
    const int64_t wait_ms = std::min((remaining + kMsNs - 1) / kMsNs, kDayMs);
    vblankCondition.wait_for(lock, std::chrono::milliseconds(wait_ms));
  }
}

// Waits a fixed 16 ms of virtual or host time without looking at vblankCount.
u32 hle_D3DDevice_BlockUntilVerticalBlank() {
  CountEntry();
  kernel::BlockingCall blocking;
  if (kernel::IsLockstepParticipant()) {
    kernel::LockstepWait(Never, kernel::LockstepNow() + kBlockLockstepNs);
  } else {
    Time().SleepMilliseconds(kBlockSleepMs);
  }
  return 0;
}

void LockstepFramePace(uint8_t* mem) {
  platform::HostTime& time = Time();
  const u32 divider = static_cast<u32>(FrameDivider.load());
  if (divider != 0 && !kernel::LockstepMode()) {
    const int64_t t0 = time.Now();
    for (;;) {
      const u32 count = Deref(mem, kLibrary).vblank_count();
      // Unsigned subtraction survives a wrap: from 0xFFFFFFFF to 1 is 2 blanks.
      if (count - lastPacedBlank >= divider) {
        lastPacedBlank = count;
        break;
      }
      // If the guest count stalls, the frame goes on after 100 ms and pacing restarts from the
      // current count.
      if (time.Now() >= t0 + kDividerGiveUpNs) {
        lastPacedBlank = Deref(mem, kLibrary).vblank_count();
        break;
      }
      // A short wait, so that the give-up time is checked even when no blank comes.
      WaitVBlank(4);
    }
  }

  hooks::GetSwapHooks().pace_frame();

  if (kernel::LockstepMode() && kernel::IsLockstepParticipant()) {
    cpu::ResetMxcsr();
    const int64_t a = kernel::LockstepNow();
    if (lockstepFrameStart < 0) {
      lockstepFrameStart = a;
    } else if (const int64_t b = lockstepFrameStart + kLockstepFramePeriod; a < b) {
      // An early frame takes the planned time as its start, which keeps a steady rhythm; a late
      // one restarts from its own time.
      lockstepFrameStart = b;
      kernel::BlockingCall blocking;
      kernel::LockstepWait(Never, b);
    } else {
      lockstepFrameStart = a;
    }

    if (!g_anchored) {
      g_anchored = true;
      lockstepHostAnchor = time.Now();
      lockstepVirtualAnchor = kernel::LockstepNow();
    }
    const int64_t host_now = time.Now();
    const int64_t virtual_now = kernel::LockstepNow();
    // 50 ms of virtual time against 30 ms of host time is 20 ms ahead, and that is slept off.
    const int64_t ahead = (virtual_now - lockstepVirtualAnchor) - (host_now - lockstepHostAnchor);
    if (ahead > 0) {
      SleepUntil(time, host_now + std::min(ahead, kMaxCatchUpNs));
    } else if (ahead <= -(kMaxCatchUpNs + 1)) {
      lockstepHostAnchor = host_now;
      lockstepVirtualAnchor = virtual_now;
    }
  }

  gpu::Backend* backend = nullptr;
  {
    const std::lock_guard<std::recursive_mutex> lock(GetDeviceMutex());
    backend = CurrentBackend().get();
  }
  if (backend != nullptr) backend->FrameStart();
}

// Null brings back the real clock.
void SetVBlankTimeForTest(platform::HostTime* time) {
  g_time.store(time);
}

// vblankCount can stay, since waiters compare it with their own starting value.
void ResetVBlankForTest() {
  const std::lock_guard<std::mutex> lock(vblankMutex);
  lastPacedBlank = 0;
  lockstepFrameStart = -1;
  lockstepHostAnchor = 0;
  lockstepVirtualAnchor = 0;
  g_anchored = false;
}

}  // namespace qv::d3d

namespace qv {
namespace {

const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x1F1DB0, Stdcall, d3d::hle_D3DDevice_BlockUntilVerticalBlank,
                       Entry::kRuntime),
};

}  // namespace
}  // namespace qv
