#pragma once
// The boot code's record of the running executable as the runtime reads it: the
// boot's copy of the whole file as a byte range and the section list. Published once
// by the boot before the game starts; absent before that.

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::boot {

struct LoadedSection {
  uint32_t flags = 0;  // the section header's flags: bit 0 writable, bit 2 executable
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
};

// The file bytes belong to the boot's executable record, which lives until the end.
struct LoadedXbe {
  const uint8_t* file_begin = nullptr;
  const uint8_t* file_end = nullptr;
  std::vector<LoadedSection> sections;

  uint64_t file_size() const { return static_cast<uint64_t>(file_end - file_begin); }
};

namespace detail {
// Header-only: the boot publishes it and the runtime's section loader reads it.
inline std::atomic<const LoadedXbe*>& LoadedXbeSlot() {
  static std::atomic<const LoadedXbe*> slot{nullptr};
  return slot;
}
}  // namespace detail

// The record of the running executable, or null before boot.
inline const LoadedXbe* GetLoadedXbe() {
  return detail::LoadedXbeSlot().load(std::memory_order_acquire);
}

// Publishes a copy of the record. It is never freed (readers may hold it), and the boot
// publishes once.
inline void SetLoadedXbe(const LoadedXbe& record) {
  detail::LoadedXbeSlot().store(new LoadedXbe(record), std::memory_order_release);
}

// Test hook: forgets the published record, which stays allocated (readers may hold it), so
// that a test sees no executable whatever ran before it in the process.
inline void ClearLoadedXbeForTest() {
  detail::LoadedXbeSlot().store(nullptr, std::memory_order_release);
}

}  // namespace qv::boot
