#include "runtime/memory.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/log.h"
#include "platform/virtual_memory.h"

namespace qv::memory {
namespace {

constexpr uint64_t kPageCount = kSpaceSize / kPageSize;
constexpr uint64_t kPageMask = kPageSize - 1;

std::recursive_mutex& MemoryMutex() {
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}

// One byte per guest page, zero from process start; read without the lock.
std::atomic<uint8_t> g_commit_map[kPageCount];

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

// Page-rounded in 64 bits and clipped to the space, so no range wraps past 4 GB.
PageRange RoundToPages(uint32_t address, uint32_t size) {
  uint64_t first = address & ~kPageMask;
  uint64_t end = (uint64_t{address} + size + kPageMask) & ~kPageMask;
  return {first, std::min(end, kSpaceSize)};
}

// Calls fn(first, end) for each part of the range outside the two views, in order,
// until fn answers false; the views are backed by the section and must stay as mapped.
template <typename Fn>
bool ForEachPieceOutsideViews(PageRange range, Fn fn) {
  constexpr PageRange kViews[] = {{kFirstView, uint64_t{kFirstView} + kPhysicalSize},
                                  {kSecondView, uint64_t{kSecondView} + kPhysicalSize}};
  uint64_t at = range.first;
  for (const PageRange& view : kViews) {
    if (at >= range.end) return true;
    if (at < view.first) {
      uint64_t piece_end = std::min(range.end, view.first);
      if (!fn(at, piece_end)) return false;
    }
    at = std::max(at, view.end);
  }
  return at >= range.end || fn(at, range.end);
}

void MarkPages(uint64_t first, uint64_t end, uint8_t value) {
  for (uint64_t page = first / kPageSize; page < end / kPageSize; ++page) {
    g_commit_map[page].store(value, std::memory_order_relaxed);
  }
}

}  // namespace

constinit uint8_t* detail::g_base = nullptr;

bool IsMirror(uint32_t address) {
  return (address >= kFirstView && address - kFirstView < kPhysicalSize) ||
         (address >= kSecondView && address - kSecondView < kPhysicalSize);
}

bool Reserve() {
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  if (uint8_t* base = detail::g_base) {
    log::Write(log::Severity::kInfo, "memory: guest space at %p", static_cast<void*>(base));
    return true;
  }
  // The section's descriptor stays open for the life of the process.
  static int section = platform::CreateSection(kPhysicalSize);
  if (section >= 0) {
    const uintptr_t hints[] = {0x100000000ull, 0x200000000ull, 0x300000000ull, 0};
    for (uintptr_t hint : hints) {
      // The low fixed hints lie in the address sanitizer's shadow gap.
      if (hint != 0 && SanitizerShadowNearby()) continue;
      // One reservation for the space and its guard; the views replace two parts of it,
      // so no other thread can take address space between the steps.
      uint8_t* base = platform::ReserveAddressSpace(hint, kSpaceSize + kGuardSize);
      if (base == nullptr) continue;
      if (!platform::MapSectionAt(section, base + kFirstView, kPhysicalSize) ||
          !platform::MapSectionAt(section, base + kSecondView, kPhysicalSize)) {
        platform::ReleaseAddressSpace(base, kSpaceSize + kGuardSize);
        continue;
      }
      detail::g_base = base;
      log::Write(log::Severity::kInfo, "memory: guest space at %p", static_cast<void*>(base));
      return true;
    }
  }
  log::Write(log::Severity::kError, "memory: could not reserve the 4 GB guest space");
  return false;
}

bool Commit(uint32_t address, uint32_t size) {
  if (size == 0 || IsMirror(address)) return true;
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  PageRange range = RoundToPages(address, size);
  uint8_t* base = Base();
  return ForEachPieceOutsideViews(range, [base](uint64_t first, uint64_t end) {
    // mprotect, not a fresh mapping: committed pages shared by pool blocks keep their bytes.
    if (base == nullptr || !platform::CommitPages(base + first, end - first)) {
      // Every piece lies below 4 GB and inside one part of the map, so both fit in 32 bits.
      log::Write(log::Severity::kError, "memory: commit %08X+%X failed",
                 static_cast<uint32_t>(first), static_cast<uint32_t>(end - first));
      return false;
    }
    MarkPages(first, end, 1);
    return true;
  });
}

void Decommit(uint32_t address, uint32_t size) {
  if (size == 0 || IsMirror(address)) return;
  std::lock_guard<std::recursive_mutex> lock(MemoryMutex());
  PageRange range = RoundToPages(address, size);
  uint8_t* base = Base();
  if (base == nullptr) return;
  ForEachPieceOutsideViews(range, [base](uint64_t first, uint64_t end) {
    platform::DecommitPages(base + first, end - first);
    MarkPages(first, end, 0);
    return true;
  });
}

bool IsCommitted(uint32_t address) {
  return IsMirror(address) ||
         g_commit_map[address / kPageSize].load(std::memory_order_relaxed) != 0;
}

void Lock() {
  MemoryMutex().lock();
}
void Unlock() {
  MemoryMutex().unlock();
}

uint32_t VirtualToPhysical(uint32_t address) {
  return IsMirror(address) ? (address & 0x0FFFFFFF) : address;
}

uint32_t PhysicalToVirtual(uint32_t address) {
  return address < kPhysicalSize ? (address | kFirstView) : address;
}

}  // namespace qv::memory
