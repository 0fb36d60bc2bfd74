/*
 * Feeds mixed samples to the host output by one of two routes that Start picks. Normally the
 * output's pull calls Mix itself, so a block is mixed when it is asked for. In lockstep a separate
 * thread calls Mix at fixed guest-time deadlines, and the pull only drains the deque they share
 * under its mutex. Beside either route the watchdog loop empties the finished queue under
 * StateMutex and calls the callbacks after letting go of it.
 */
#include "audio/mixing_threads.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "audio/dsound_state.h"
#include "audio/host_output.h"
#include "audio/mixer.h"
#include "audio/output_channels.h"
#include "audio/packets.h"
#include "runtime/calling.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

constexpr u32 kSurroundChannels = 6;

std::atomic<bool>& ThreadsOn() {
  static std::atomic<bool> on{true};
  return on;
}

struct Scratch {
  std::vector<float> stereo;
  std::vector<float> surround;
};

// Used by the host output thread alone.
Scratch& PullScratch() {
  // Never freed, so a pull still running while the process exits does not touch a destroyed
  // object.
  static auto* scratch = new Scratch();
  return *scratch;
}

bool Never() {
  return false;
}

}  // namespace

void SetMixingThreadsForTest(bool on) {
  ThreadsOn().store(on);
}

void Start() {
  if (!MarkStarted() || !ThreadsOn().load()) return;
  if (kernel::LockstepMode()) {
    LockstepQueue();  // made empty before the first pull
    audio::StartOutput(&LockstepPullCallback);
    kernel::StartHostThread("audio mixer", &LockstepMixerThread);
  } else {
    audio::StartOutput(&PullMixCallback);
  }
  kernel::StartHostThread("dsound", &WatchdogThread);
}

void PullMixCallback(float* block, u32 frames) {
  if (audio::OutputChannels() != kSurroundChannels) {
    Mix(block, nullptr, frames);
    return;
  }
  Scratch& s = PullScratch();
  s.stereo.resize(size_t{2} * frames);
  s.surround.resize(size_t{4} * frames);
  Mix(s.stereo.data(), s.surround.data(), frames);
  for (u32 i = 0; i < frames; ++i) {
    // Frame 1 fills block[6] to block[11]: stereo[2], stereo[3], then surround[4] to surround[7].
    float* out = block + size_t{kSurroundChannels} * i;
    out[0] = s.stereo[2 * i];
    out[1] = s.stereo[2 * i + 1];
    for (u32 k = 0; k < 4; ++k) out[2 + k] = s.surround[size_t{4} * i + k];
  }
}

void LockstepPullCallback(float* block, u32 frames) {
  const u32 channels = audio::OutputChannels();
  const std::lock_guard lock(LockstepQueueMutex());
  std::deque<float>& queue = LockstepQueue();
  for (u32 i = 0; i < frames; ++i) {
    float* out = block + size_t{channels} * i;
    for (u32 c = 0; c < channels; ++c) {
      if (c < 2 && !queue.empty()) {
        out[c] = queue.front();
        queue.pop_front();
      } else {
        out[c] = 0.0f;
      }
    }
  }
}

std::mutex& LockstepQueueMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::deque<float>& LockstepQueue() {
  static auto* queue = new std::deque<float>();
  return *queue;
}

void AppendToLockstepQueue(const float* samples, size_t count) {
  const std::lock_guard lock(LockstepQueueMutex());
  std::deque<float>& queue = LockstepQueue();
  queue.insert(queue.end(), samples, samples + count);
  // The cap and the 960 samples of a mixer block are both even, so trimming drops whole frames and
  // the front stays a left sample. A full queue of 48000 grows to 48960 and loses its first 960.
  if (queue.size() > kLockstepQueueSamples) {
    queue.erase(queue.begin(),
                queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - kLockstepQueueSamples));
  }
}

void LockstepMixerThread(X86Context& /*ctx*/) {
  std::vector<float> block(size_t{2} * kLockstepBlockFrames, 0.0f);
  s64 t = kernel::LockstepNow();
  for (;;) {
    // Deadlines follow from the first t, not from when the thread woke.
    t += kLockstepBlockNanoseconds;
    kernel::LockstepWait(&Never, t);
    Mix(block.data(), nullptr, kLockstepBlockFrames);
    AppendToLockstepQueue(block.data(), block.size());
  }
}

void WatchdogThread(X86Context& ctx) {
  Env g{ctx, memory::Base()};
  for (;;) {
    const bool lockstep = kernel::IsLockstepParticipant();
    if (lockstep) {
      kernel::LockstepWait(&Never, kernel::LockstepNow() + kWatchdogWaitMilliseconds * 1'000'000);
    }
    std::unique_lock lock(StateMutex());
    if (!lockstep) {
      CurrentWatchdogClock().Wait(FinishedQueue().wake, lock, kWatchdogWaitMilliseconds);
    }
    // The queue is left for DoWork, and `continue` releases the lock. With the last DoWork at 1000
    // ms, 1249 still skips and 1250 delivers.
    if (DoWorkClockMilliseconds() - LastDoWork().load() < kDoWorkSilenceMilliseconds) continue;
    std::vector<Completion> taken;
    std::deque<Completion>& queue = FinishedQueue().entries;
    taken.assign(queue.begin(), queue.end());
    std::deque<Completion>().swap(queue);
    // Callbacks run guest code, which may call back into sound functions that take StateMutex, so
    // the entries are moved out first and the lock dropped.
    lock.unlock();
    CallCompletions(g, taken);
  }
}

}  // namespace qv::dsound
