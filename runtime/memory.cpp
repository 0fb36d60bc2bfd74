#include "runtime/memory.h"

#include <atomic>
#include <mutex>

#include "app/log.h"
#include "platform/virtual_memory.h"

namespace qv::memory {
namespace {

constexpr uint64_t kPageCount = kSpaceSize / kPageSize;

std::atomic<uint8_t*> g_base{nullptr};
std::recursive_mutex& MemoryMutex() {
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}
// One byte per guest page, made once for the process.
uint8_t* CommitMap() {
  static uint8_t* map = new uint8_t[kPageCount]();
  return map;
}

bool SanitizerShadowNearby() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

struct PageRange {
  uint64_t first;
  uint64_t end;
};

// Page-rounded, in 64 bits and clipped to the space, so no range wraps past 4 GB.
PageRange RoundToPages(uint32_t address, uint32_t size) {
  uint64_t first = address & ~uint64_t{kPageSize - 1};
  uint64_t end = (uint64_t{address} + size + kPageSize - 1) & ~uint64_t{kPageSize - 1};
  if (end > kSpaceSize) end = kSpaceSize;
  return {first, end};
}

}  // namespace

bool IsMirror(uint32_t address) {
  return (address >= kFirstView && address < kFirstView + kPhysicalSize) ||
         (address >= kSecondView && address < kSecondView + kPhysicalSize);
}

bool Reserve() {
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  if (uint8_t* base = g_base.load()) {
    log::Write(log::Severity::Info, "memory: guest space at %p", static_cast<void*>(base));
    return true;
  }
  static int section = platform::CreateSection(kPhysicalSize);
  if (section >= 0) {
    const uintptr_t hints[] = {0x100000000ull, 0x200000000ull, 0x300000000ull, 0};
    for (uintptr_t hint : hints) {
      // Fixed hints would land in the address sanitizer's shadow gap.
      if (hint != 0 && SanitizerShadowNearby()) continue;
      uint8_t* base = platform::ReserveAddressSpace(hint, kSpaceSize + kGuardSize);
      if (base == nullptr) continue;
      if (!platform::MapSectionAt(section, base + kFirstView, kPhysicalSize) ||
          !platform::MapSectionAt(section, base + kSecondView, kPhysicalSize)) {
        platform::ReleaseAddressSpace(base, kSpaceSize + kGuardSize);
        continue;
      }
      g_base.store(base);
      log::Write(log::Severity::Info, "memory: guest space at %p", static_cast<void*>(base));
      return true;
    }
  }
  log::Write(log::Severity::Error, "memory: could not reserve the 4 GB guest space");
  return false;
}

uint8_t* GuestBase() { return g_base.load(std::memory_order_relaxed); }

bool Commit(uint32_t address, uint32_t size) {
  if (size == 0 || IsMirror(address)) return true;
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  PageRange r = RoundToPages(address, size);
  uint8_t* base = GuestBase();
  if (base == nullptr || !platform::CommitPages(base + r.first, r.end - r.first)) {
    log::Write(log::Severity::Error, "memory: commit %08X+%X failed", static_cast<uint32_t>(r.first),
               static_cast<uint32_t>(r.end - r.first));
    return false;
  }
  uint8_t* map = CommitMap();
  for (uint64_t page = r.first / kPageSize; page < r.end / kPageSize; ++page) map[page] = 1;
  return true;
}

void Decommit(uint32_t address, uint32_t size) {
  if (IsMirror(address)) return;
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  PageRange r = RoundToPages(address, size);
  uint8_t* base = GuestBase();
  if (base == nullptr || r.end <= r.first) return;
  platform::DecommitPages(base + r.first, r.end - r.first);
  uint8_t* map = CommitMap();
  for (uint64_t page = r.first / kPageSize; page < r.end / kPageSize; ++page) map[page] = 0;
}

bool IsCommitted(uint32_t address) {
  return IsMirror(address) || CommitMap()[address >> 12] != 0;
}

void Lock() { MemoryMutex().lock(); }
void Unlock() { MemoryMutex().unlock(); }

uint32_t VirtualToPhysical(uint32_t address) {
  return IsMirror(address) ? (address & 0x0FFFFFFF) : address;
}

uint32_t PhysicalToVirtual(uint32_t address) {
  return address < kPhysicalSize ? (address | kFirstView) : address;
}

}  // namespace qv::memory
