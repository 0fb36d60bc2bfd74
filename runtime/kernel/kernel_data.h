#pragma once
// The kernel's data exports: a block of guest memory for each variable the game imports
// by address (tick count and times, version and hardware records, the image name, disk
// identity, the launch data page pointer, key blocks, object types), filled at boot, and
// the updater that keeps the three time variables moving.

#include <cstdint>

#include "runtime/guest_types.h"
#include "runtime/kernel_names.h"

namespace qv::kernel {

constexpr u32 kKeTickCountOrdinal = exports::OrdinalOf("KeTickCount");
constexpr u32 kLaunchDataPageOrdinal = exports::OrdinalOf("LaunchDataPage");
constexpr u32 kKeInterruptTimeOrdinal = exports::OrdinalOf("KeInterruptTime");
constexpr u32 kKeSystemTimeOrdinal = exports::OrdinalOf("KeSystemTime");

// Fills the blocks and starts the time updater (the lockstep timer step, or a detached
// host thread); called once by the boot after the guest space exists. False, logged, when
// the updater's thread cannot start, which ends the start-up.
bool InitKernelData();

// The lockstep timer step: the time variables at virtual time `now` (ns).
void UpdateTimeExports(s64 now);

// The updater's host thread outside lockstep: every millisecond until the process ends.
[[noreturn]] void TickThread();

// Guest addresses of the LaunchDataPage and KeTickCount blocks.
u32 LaunchDataPageExport();
u32 TickCountExport();

// A system-time record {u32 low, i32 high 1, i32 high 2}, stored so that a reader that
// sees both high parts equal has the whole value: high 2, low, then high 1.
void WriteSystemTime(u8* mem, u32 address, s64 value);

}  // namespace qv::kernel
