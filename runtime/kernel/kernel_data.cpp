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

// A counted string {length, maximum length, buffer = block + 8} with its text at +8.
void WriteCountedText(u8* mem, u32 block, const char* text) {
  const u16 length = static_cast<u16>(std::strlen(text));
  const CountedString string = Deref(mem, Guest<CountedString>{block});
  string.length() = length;
  string.maximum_length() = static_cast<u16>(length + 1);
  string.buffer() = block + CountedString::kSize;
  std::memcpy(mem + string.buffer(), text, length + 1u);
}

void WriteContents(u8* mem) {
  using exports::DataAddress;
  Store<u32>(mem, DataAddress(kLaunchDataPageOrdinal), 0);

  const u32 hardware = DataAddress(322);
  Store<u32>(mem, hardware, 0x20);
  Store<u8>(mem, hardware + 4, 0xD3);
  Store<u8>(mem, hardware + 5, 0xB1);

  const u32 version = DataAddress(324);
  const u16 kVersion[4] = {1, 0, 5838, 1};
  for (u32 i = 0; i < 4; ++i) Store<u16>(mem, version + 2 * i, kVersion[i]);

  WriteCountedText(mem, DataAddress(326), "\\Device\\CdRom0\\default.xbe");
  WriteCountedText(mem, DataAddress(41), "RECOMP HARD DISK");
  WriteCountedText(mem, DataAddress(42), "0000000000000000");
  Store<u32>(mem, DataAddress(40), 3);
  Store<u32>(mem, DataAddress(356), 0);

  // An empty list head at +40: both links point at the head itself.
  const u32 list_head = DataAddress(357) + 40;
  Store<u32>(mem, list_head, list_head);
  Store<u32>(mem, list_head + 4, list_head);

  Store<u32>(mem, DataAddress(88), 0);
  Store<u8>(mem, DataAddress(89), 1);
  Store<u32>(mem, DataAddress(157), 10000);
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
  const u32 high = static_cast<u32>(static_cast<u64>(value) >> 32);
  StoreOrdered(mem, address + 8, high);
  StoreOrdered(mem, address, static_cast<u32>(value));
  StoreOrdered(mem, address + 4, high);
}

void UpdateTimeExports(s64 now) {
  u8* mem = memory::Base();
  StoreOrdered(mem, TickCountExport(), static_cast<u32>(now / 1'000'000));
  // The base first: the very first update must not read the clock before the base exists.
  const s64 base = InterruptTimeBase();
  WriteSystemTime(mem, exports::DataAddress(kKeInterruptTimeOrdinal), (clock::Now() - base) / 100);
  WriteSystemTime(mem, exports::DataAddress(kKeSystemTimeOrdinal), SystemTime());
}

void TickThread() {
  const s64 start = clock::Now();
  for (;;) {
    const s64 updated_at = clock::HostNow();
    UpdateTimeExports(clock::Now() - start);
    const s64 next = updated_at + kUpdateInterval;
    for (s64 now = clock::HostNow(); now < next; now = clock::HostNow()) {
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
