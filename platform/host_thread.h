#pragma once
// Host threads as the kernel runs guest code on them: detached threads with a reserved
// stack, the end of the calling thread, its name and processor mask, yielding and sleeps.

#include <cstdint>

namespace qv::platform {

using ThreadEntry = void (*)(void* argument);

// Starts a detached thread whose stack reserves `stack_size` bytes (committed as it is
// used); 0 when it runs, else the host's error code.
int StartDetachedThread(uint64_t stack_size, ThreadEntry entry, void* argument);

// Ends the calling thread. Its host frames are unwound on the way out, so destructors
// run; a catch-all on the way must rethrow.
[[noreturn]] void EndCurrentThread(uint32_t code);

// The name the host shows for the calling thread, cut to the 15 bytes Linux keeps.
void SetCurrentThreadName(const char* name);

// Below normal priority for the calling thread alone, for background work beside the game.
void LowerCurrentThreadPriority();

// Restricts the calling thread to the processors of the mask (bit i: processor i).
void SetCurrentThreadAffinity(uint64_t mask);
// The calling thread's processor mask (processors 0 to 63).
uint64_t CurrentThreadAffinity();

// Gives up the rest of the calling thread's time slice.
void YieldThread();

// Sleeps at least `nanoseconds` of monotonic time; nothing for 0 or less.
void SleepNanoseconds(int64_t nanoseconds);

}  // namespace qv::platform
