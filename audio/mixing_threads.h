#pragma once
// Who drives the mixer: the host output's pull (straight into the host block, or laid out
// as 5.1), or in lockstep mode the `audio mixer` thread that mixes in guest time into a
// sample queue the pull drains; and the `dsound` watchdog that delivers stream callbacks
// while the game does not call DoWork.

#include <cstddef>
#include <deque>
#include <mutex>

#include "runtime/guest_types.h"
#include "runtime/x86_context.h"

namespace qv::dsound {

// At most half a second of interleaved stereo samples waits in the lockstep queue.
constexpr size_t kLockstepQueueSamples = 48000;
constexpr u32 kLockstepBlockFrames = 480;
constexpr s64 kLockstepBlockNanoseconds = 10'000'000;
constexpr s64 kWatchdogWaitMilliseconds = 50;
constexpr s64 kDoWorkSilenceMilliseconds = 250;

// Normal mode's pull, on the host output thread.
void PullMixCallback(float* block, u32 frames);
// Lockstep mode's pull: the queue's next stereo frames, zeros where it ran short and on
// every channel beyond the first two.
void LockstepPullCallback(float* block, u32 frames);

void LockstepMixerThread(X86Context& ctx);
void WatchdogThread(X86Context& ctx);

// The lockstep sample queue (left, right, ...) under its own mutex, never StateMutex.
std::mutex& LockstepQueueMutex();
std::deque<float>& LockstepQueue();
// Appends under the queue's mutex and drops the oldest samples beyond the cap.
void AppendToLockstepQueue(const float* samples, size_t count);

}  // namespace qv::dsound
