/*
 * Lays out guest memory blocks for the kernel's data exports, fills the fixed ones once, and keeps
 * tick count, interrupt time and system time current. InitKernelData writes the fixed contents
 * first, then arranges for UpdateTimeExports to be called repeatedly: by a timer step of the
 * lockstep scheduler, or by a detached host thread running TickThread. Both drivers share that one
 * function, so the blocks have the same format in either mode. Readers take no lock, which is why
 * the time words go out through ordered stores.
 */
#include "runtime/kernel/kernel_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/log.h"
#include "platform/host_thread.h"
#include "runtime/console_records.h"
#include "runtime/exports.h"
#include "runtime/guest_atomic.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/time_exports.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::kernel {
namespace {

constexpr s64 kUpdateInterval = 1'000'000;  // ns
// One day. It caps a single sleep in TickThread, whose loop then reads the clock again and sleeps
// on if time is left.
constexpr s64 kMaxSleepMs = 86'400'000;
constexpr u64 kTickThreadStack = 256 * 1024;

// In registration order, which fixes the addresses: upwards from 0x80001000, each block
// rounded up to 16 bytes.
const exports::DataRegistration kDataExports{
    {"KeTickCount", 4},
    {"LaunchDataPage", 4},
    {"XboxHardwareInfo", 8},
    {"XboxKrnlVersion", 8},
    {"XeImageFileName", 72},
    {"HalDiskModelNumber", 56},
    {"HalDiskSerialNumber", 40},
    {"HalDiskCachePartitionCount", 4},
    {"HalBootSMCVideoMode", 4},
    {"XboxHDKey", 16},
    {"XboxSignatureKey", 16},
    {"XboxLANKey", 16},
    {"XboxAlternateSignatureKeys", 256},
    {"XePublicKeyData", 284},
    {"ExEventObjectType", 32},
    {"IoFileObjectType", 32},
    {"PsThreadObjectType", 32},
    {"IdexChannelObject", 64},
    {"ExMutantObjectType", 32},
    {"ExSemaphoreObjectType", 32},
    {"ExTimerObjectType", 32},
    {"IoCompletionObjectType", 32},
    {"IoDeviceObjectType", 32},
    {"ObDirectoryObjectType", 32},
    {"ObSymbolicLinkObjectType", 32},
    {"KdDebuggerEnabled", 4},
    {"KdDebuggerNotPresent", 4},
    {"KeInterruptTime", 12},
    {"KeSystemTime", 12},
    {"KeTimeIncrement", 4},
    {"XboxEEPROMKey", 16},
};

struct HardwareInfo : GuestRecord<8> {
  auto flags() const { return Field<u32, 0>(); }
  auto gpu_revision() const { return Field<u8, 4>(); }
  auto mcp_revision() const { return Field<u8, 5>(); }
};
static_assert(HardwareInfo::kSize == 8);

struct KernelVersion : GuestRecord<8> {
  auto major_version() const { return Field<u16, 0>(); }
  auto minor_version() const { return Field<u16, 2>(); }
  auto build() const { return Field<u16, 4>(); }
  auto qfe() const { return Field<u16, 6>(); }
};
static_assert(KernelVersion::kSize == 8);

// The disk channel object: zero but for an empty list head.
struct IdexChannel : GuestRecord<64> {
  auto list_head() const { return Field<ListEntry, 40>(); }
};
static_assert(IdexChannel::kSize == 64);

// The block of a data export, as its value or record.
template <class T>
auto Block(u8* mem, u32 ordinal) {
  return Deref(mem, Guest<T>{exports::DataAddress(ordinal)});
}

// A counted string {length, maximum length, buffer = block + 8} with its text at +8.
void WriteCountedText(u8* mem, u32 ordinal, const char* text) {
  // The length leaves out the terminating NUL and the maximum length counts it. For the image name
  // that is 26 and 27, and the 27 bytes copied to +8 end at byte 35 of a 72-byte block. A longer
  // text must still fit its registered size, since nothing here checks it.
  const u16 length = static_cast<u16>(std::strlen(text));
  const CountedString string = Block<CountedString>(mem, ordinal);
  string.length() = length;
  string.maximum_length() = static_cast<u16>(length + 1);
  string.buffer() = string.Address() + CountedString::kSize;
  std::memcpy(mem + string.buffer(), text, length + 1u);
}

// Sets only values that stay fixed after boot. The three time blocks belong to UpdateTimeExports,
// and the key and object type blocks are not written here at all.
void WriteContents(u8* mem) {
  using exports::OrdinalOf;
  Block<u32>(mem, kLaunchDataPageOrdinal) = 0;

  const HardwareInfo hardware = Block<HardwareInfo>(mem, OrdinalOf("XboxHardwareInfo"));
  hardware.flags() = 0x20;
  hardware.gpu_revision() = 0xD3;
  hardware.mcp_revision() = 0xB1;

  const KernelVersion version = Block<KernelVersion>(mem, OrdinalOf("XboxKrnlVersion"));
  version.major_version() = 1;
  version.minor_version() = 0;
  version.build() = 5838;
  version.qfe() = 1;

  WriteCountedText(mem, OrdinalOf("XeImageFileName"), "\\Device\\CdRom0\\default.xbe");
  WriteCountedText(mem, OrdinalOf("HalDiskModelNumber"), "RECOMP HARD DISK");
  WriteCountedText(mem, OrdinalOf("HalDiskSerialNumber"), "0000000000000000");
  Block<u32>(mem, OrdinalOf("HalDiskCachePartitionCount")) = 3;
  Block<u32>(mem, OrdinalOf("HalBootSMCVideoMode")) = 0;

  // An empty circular list is a head whose two links point at itself. Zero links would send a
  // guest that walks the list to address 0.
  const ListEntry head = Block<IdexChannel>(mem, OrdinalOf("IdexChannelObject")).list_head();
  head.flink() = PointerTo(head);
  head.blink() = PointerTo(head);

  Block<u32>(mem, OrdinalOf("KdDebuggerEnabled")) = 0;
  // One byte is stored although the block has four; the other three keep what the guest memory
  // held.
  Block<u8>(mem, OrdinalOf("KdDebuggerNotPresent")) = 1;
  Block<u32>(mem, OrdinalOf("KeTimeIncrement")) = 10000;
}

}  // namespace

u32 LaunchDataPageExport() {
  return exports::DataAddress(kLaunchDataPageOrdinal);
}

u32 TickCountExport() {
  return exports::DataAddress(kKeTickCountOrdinal);
}

namespace {

// Guest threads read the time variables while the updater writes them, without a lock:
// each word is one aligned store, and the stores stay in program order.
void StoreOrdered(u8* mem, u32 address, u32 value) {
  GuestAtomic32(mem, address).Store(value, std::memory_order_release);
}

}  // namespace

void WriteSystemTime(u8* mem, u32 address, s64 value) {
  // The shift is done on the unsigned value, so the sign bit is not smeared over the high word.
  const u32 high = static_cast<u32>(static_cast<u64>(value) >> 32);
  // Going from 0xFFFFFFFF to 0x100000000 stores 1 at +8, 0 at +0, then 1 at +4. A reader that
  // comes in between finds 0 at +4 and 1 at +8 and knows to read again.
  StoreOrdered(mem, address + 8, high);
  StoreOrdered(mem, address, static_cast<u32>(value));
  StoreOrdered(mem, address + 4, high);
}

void UpdateTimeExports(s64 now) {
  u8* mem = memory::Base();
  // Nanoseconds become whole milliseconds, so 2,480,000 gives 2. The cast to 32 bits makes the
  // count wrap to 0 after about 49.7 days.
  StoreOrdered(mem, TickCountExport(), static_cast<u32>(now / 1'000'000));
  // The base first: the very first update must not read the clock before the base exists.
  const s64 base = InterruptTimeBase();
  // Interrupt time is in units of 100 ns and counts from the base, not from `now`: 5 ms after the
  // base it reads 50,000.
  WriteSystemTime(mem, exports::DataAddress(kKeInterruptTimeOrdinal), (clock::Now() - base) / 100);
  WriteSystemTime(mem, exports::DataAddress(kKeSystemTimeOrdinal), SystemTime());
}

void TickThread() {
  // The tick count is measured from here, so it starts at 0 whatever the clock reads when the
  // thread starts.
  const s64 start = clock::Now();
  for (;;) {
    // Taken before the update, so the time the update itself needs is part of the interval. The
    // next target is set from this reading and not from the previous target, so a late pass is not
    // followed by a burst of catch-up updates.
    const s64 updated_at = clock::HostNow();
    UpdateTimeExports(clock::Now() - start);
    const s64 next = updated_at + kUpdateInterval;
    for (s64 now = clock::HostNow(); now < next; now = clock::HostNow()) {
      // Rounded up to whole milliseconds: with 1 ns left it sleeps 1 ms, where rounding down would
      // give a sleep of 0 and a busy loop.
      const s64 ms = std::min((next - now + 999'999) / 1'000'000, kMaxSleepMs);
      platform::SleepNanoseconds(ms * 1'000'000);
    }
  }
}

bool InitKernelData() {
  WriteContents(memory::Base());
  if (LockstepMode()) {
    // The times follow virtual time: rewritten whenever the scheduler advances it.
    UpdateTimeExports(LockstepNow());
    // Timer steps run only when the scheduler calls them, so the direct call before this one gives
    // the blocks their starting values.
    LockstepAddTimerStep([](s64 now) { UpdateTimeExports(now); });
    return true;
  }
  const int error = platform::StartDetachedThread(
      kTickThreadStack, [](void*) { TickThread(); }, nullptr);
  if (error != 0) {
    log::Write(log::Severity::kError, "kernel: the time updater thread cannot start (%d)", error);
    return false;
  }
  return true;
}

}  // namespace qv::kernel
