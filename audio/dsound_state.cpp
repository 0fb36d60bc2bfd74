/*
 * Keeps one State object for the whole process and hands out references into it. None of the
 * accessors takes the mutex: a caller locks StateMutex first and holds it as long as it uses a
 * voice, the queue or the counts, while the atomics and the per-thread list need no lock. The
 * lower half picks the time source: DoWorkClockMilliseconds reads lockstep time or the clock in
 * WatchdogClockSlot, which a test can swap.
 */
#include "audio/dsound_state.h"

#include <chrono>
#include <cstdlib>

#include "platform/host_clock.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"

namespace qv::dsound {
namespace {

constexpr s64 kNanosecondsPerMillisecond = 1'000'000;

struct State {
  std::mutex mutex;
  std::map<u32, Voice> voices;
  Finished finished;
  u32 direct_sound_object = 0;
  std::map<std::string, CallCounts> call_stats;
  std::atomic<u32> play_count{0};
  std::atomic<s64> last_do_work{0};
  bool started = false;
};

State& GetState() {
  static auto* state = new State();
  return *state;
}

}  // namespace

std::mutex& StateMutex() {
  return GetState().mutex;
}

std::map<u32, Voice>& VoiceMap() {
  return GetState().voices;
}

Voice& AddVoice(u32 handle) {
  // A handle already present keeps its voice as it is, so adding it twice resets neither ref_count
  // nor position. Map nodes do not move, so the reference holds until this handle is erased.
  auto [it, inserted] = GetState().voices.try_emplace(handle);
  if (inserted) it->second.handle = handle;
  return it->second;
}

Voice* FindVoice(u32 handle) {
  auto& voices = GetState().voices;
  const auto it = voices.find(handle);
  return it == voices.end() ? nullptr : &it->second;
}

void EraseVoice(u32 handle) {
  GetState().voices.erase(handle);
}

Finished& FinishedQueue() {
  return GetState().finished;
}

std::vector<Completion>& DeferredCallbacks() {
  thread_local std::vector<Completion> deferred;
  return deferred;
}

u32& DirectSoundObject() {
  return GetState().direct_sound_object;
}

std::map<std::string, CallCounts>& CallStats() {
  return GetState().call_stats;
}

bool StatsOn() {
  static const bool on = std::getenv("DSOUND_STATS") != nullptr;
  return on;
}

void CountCall(const char* method, bool found) {
  if (!StatsOn()) return;
  // The first counted call of a method creates its row with both counts at 0.
  CallCounts& counts = GetState().call_stats[method];
  ++(found ? counts.known : counts.unknown);
}

std::atomic<u32>& PlayCount() {
  return GetState().play_count;
}

std::atomic<s64>& LastDoWork() {
  return GetState().last_do_work;
}

s64 SteadyNanoseconds() {
  return clock::CounterToNanoseconds(platform::PerformanceCounter(),
                                     platform::PerformanceFrequency());
}

namespace {

class SteadyWatchdogClock final : public WatchdogClock {
 public:
  // The division drops the remainder: 1,999,999 ns is 1 ms.
  s64 NowMilliseconds() override { return SteadyNanoseconds() / kNanosecondsPerMillisecond; }
  void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
            s64 milliseconds) override {
    // There is no predicate, so this can also return early without a notification; the caller has
    // to check its condition again.
    wake.wait_for(lock, std::chrono::milliseconds(milliseconds));
  }
};

std::atomic<WatchdogClock*>& WatchdogClockSlot() {
  static auto* steady = new SteadyWatchdogClock();
  static std::atomic<WatchdogClock*> slot{steady};
  return slot;
}

}  // namespace

WatchdogClock& CurrentWatchdogClock() {
  return *WatchdogClockSlot().load();
}

void SetWatchdogClockForTest(WatchdogClock* clock) {
  WatchdogClockSlot().store(clock);
}

s64 DoWorkClockMilliseconds() {
  if (kernel::LockstepMode()) return kernel::LockstepNow() / kNanosecondsPerMillisecond;
  return CurrentWatchdogClock().NowMilliseconds();
}

bool Started() {
  return GetState().started;
}

bool MarkStarted() {
  State& s = GetState();
  if (s.started) return false;
  s.started = true;
  return true;
}

}  // namespace qv::dsound
