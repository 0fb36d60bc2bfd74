/*
 * Copies headers and arrays from guest memory into a ring that itself lies in guest memory, and
 * hands back the copy's address. position_ grows across laps: its low bits are the offset in the
 * ring, the rest tell the laps apart. Snapshot reuses a header's last copy while the bytes match
 * and Fresh accepts its position, and turns to LastCopy when the header's memory is gone. Every
 * copy handed out is marked with the current packet.
 */
#include "gpu/core/header_ring.h"

#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/same_bytes.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Works as a mask only while the ring's size is a power of two.
constexpr uint64_t kMask = HeaderRing::kSize - 1;
constexpr uint32_t kAlignment = 64;
constexpr uint64_t kSpaceEnd = 0x100000000ull;

constexpr uint32_t kTypeBits = 0x70000;
constexpr uint32_t kFirstLongType = 0x20000;
constexpr uint32_t kShortType = 0x30000;
constexpr std::array<uint8_t, 8> kZeros{};

log::LineBudget freed_header_line{4};

}  // namespace

HeaderRing::HeaderRing(uint8_t* mem) : mem_(mem) {
  if (mem_ != nullptr) base_ = memory::AllocateSystem(mem_, kSize, kAlignment);
}

void HeaderRing::Free() {
  if (base_ != 0) memory::FreeSystem(base_);
  base_ = 0;
  copies_.clear();
  // The cache points into copies_, so the two must be emptied together.
  cache_ = {};
}

void HeaderRing::SetPositionForTest(uint64_t position) {
  position_ = position;
  cleared_to_ = ((position >> kStretchShift) + 1) << kStretchShift;
}

HeaderCopy& HeaderRing::Record(uint32_t address) {
  // Addresses 512 bytes apart share an entry, so the full address is compared before the entry is
  // believed.
  CacheEntry& entry = cache_[(address >> 3) & 63];
  if (entry.record != nullptr && entry.address == address) return *entry.record;
  HeaderCopy& record = copies_[address];
  entry = {address, &record};
  return record;
}

void HeaderRing::Mark(uint32_t address, uint64_t size) {
  const uint64_t first = (address - base_) >> kStretchShift;
  const uint64_t last = (address - base_ + size - 1) >> kStretchShift;
  // A range can straddle stretches; each one touched gets the stamp.
  for (uint64_t s = first; s <= last; ++s) stretch_use_[s & 15] = packet_;
}

uint32_t HeaderRing::Snapshot(uint32_t address, NamedHeader* named) {
  if (address == 0 || base_ == 0) return address;
  if (!memory::IsCommitted(address)) return LastCopy(address);
  const uint32_t type = Load<uint32_t>(mem_, address) & kTypeBits;
  const uint32_t size = type >= kFirstLongType && type != kShortType ? 20 : 12;
  const uint64_t last = uint64_t{address} + size - 1;
  // The addresses differ above the page offset only when the header's ends lie on different pages.
  const bool crosses = (last ^ address) >= memory::kPageSize;
  if (last >= kSpaceEnd || (crosses && !memory::IsCommitted(static_cast<uint32_t>(last)))) {
    return LastCopy(address);
  }
  // Compared in place: a steady scene finds every header unchanged.
  const uint8_t* guest = mem_ + address;
  HeaderCopy& record = Record(address);
  if (named != nullptr) *named = {address, size, 0, crosses, &record};
  // For a short header the stored tail must be zero too, or a long header replaced by a short one
  // with the same first 12 bytes would pass as unchanged.
  const bool same = size == 20 ? SameBytes<20>(record.header.data(), guest)
                               : SameBytes<12>(record.header.data(), guest) &&
                                     SameBytes<8>(record.header.data() + 12, kZeros.data());
  // Position 0 means never copied; a real record holds the position after its copy, which is above
  // 0.
  if (record.ring_position != 0 && same && Fresh(record.ring_position)) {
    Mark(record.copy, kCopySize);
    if (named != nullptr) named->copy = record.copy;
    return record.copy;
  }
  std::array<uint8_t, 20> header{};
  std::memcpy(header.data(), guest, size);
  uint64_t p = position_;
  // A copy must not run over the ring's end, so the remainder is skipped and p moves to the start
  // of the next lap.
  if ((p & kMask) > kSize - kCopySize) p = (p & ~kMask) + kSize;
  const uint32_t copy = base_ + static_cast<uint32_t>(p & kMask);
  position_ = p + kCopySize;
  std::memcpy(mem_ + copy, header.data(), header.size());
  record = {copy, position_, header};
  Mark(copy, kCopySize);
  if (named != nullptr) named->copy = copy;
  return copy;
}

uint32_t HeaderRing::LastCopy(uint32_t address) {
  if (freed_header_line.Take()) {
    log::Write(log::Severity::kInfo,
               "render thread: header %08X is set but no longer in memory (freed); its last "
               "copy used",
               address);
  }
  const auto found = copies_.find(address);
  if (found == copies_.end()) return 0;
  const HeaderCopy& record = found->second;
  // Returns 0 rather than an address whose bytes may by now belong to another copy.
  if (record.ring_position == 0 || !Fresh(record.ring_position)) return 0;
  Mark(record.copy, kCopySize);
  return record.copy;
}

uint32_t HeaderRing::CopyArray(uint32_t address, uint64_t bytes) {
  if (address == 0 || bytes == 0) return 0;
  // A count from the game may ask for more than the ring, or past the space's end.
  if (base_ == 0 || bytes > kLargestArray || address + bytes > kSpaceEnd) return address;
  // Rounded up to whole copy units, so position_ stays aligned for the headers that follow.
  const uint64_t rounded = (bytes + kCopySize - 1) & ~uint64_t{kCopySize - 1};
  if ((position_ & kMask) + rounded > kSize) position_ = (position_ & ~kMask) + kSize;
  const uint32_t copy = base_ + static_cast<uint32_t>(position_ & kMask);
  std::memcpy(mem_ + copy, mem_ + address, bytes);
  position_ += rounded;
  Mark(copy, rounded);
  return copy;
}

}  // namespace qv::gpu
