#pragma once
// The kernel's data exports: a block of guest memory for each variable the game imports
// by address (tick count and times, version and hardware records, the image name, disk
// identity, the launch data page pointer, key blocks, object types), filled at boot, and
// the updater that keeps the three time variables moving.

#include <cstdint>

namespace qv::kernel {

constexpr uint32_t kKeTickCountOrdinal = 156;
constexpr uint32_t kLaunchDataPageOrdinal = 164;
constexpr uint32_t kKeInterruptTimeOrdinal = 120;
constexpr uint32_t kKeSystemTimeOrdinal = 154;

// Fills the blocks and starts the time updater (the lockstep timer step, or a detached
// host thread); called once by the boot after the guest space exists. False, logged, when
// the updater's thread cannot start, which ends the start-up.
bool InitKernelData();

// The lockstep timer step: the time variables at virtual time `now` (ns).
void UpdateTimeExports(int64_t now);

// The updater's host thread outside lockstep: every millisecond until the process ends.
[[noreturn]] void TickThread();

// Guest addresses of the LaunchDataPage and KeTickCount blocks.
uint32_t LaunchDataPageExport();
uint32_t TickCountExport();

// A system-time record {u32 low, i32 high 1, i32 high 2}, stored so that a reader that
// sees both high parts equal has the whole value: high 2, low, then high 1.
void WriteSystemTime(uint8_t* mem, uint32_t address, int64_t value);

}  // namespace qv::kernel
