#pragma once
// The render-thread proxy's ring of guest memory: copies of resource headers and of small
// guest arrays, made on the game thread so that the replay reads them as they were when the
// call was recorded. Each 64 KB stretch remembers the last packet that refers to it; before
// the ring enters a stretch again, the proxy waits for that packet.

#include <array>
#include <cstdint>
#include <unordered_map>

namespace qv::gpu {

// A copy of a header in the ring, and the header bytes it was made from.
struct HeaderCopy {
  uint32_t copy = 0;
  uint64_t ring_position = 0;  // just after the copy; 0: none yet
  std::array<uint8_t, 20> header{};
};

// A header a state named, with what its copy was checked against.
struct NamedHeader {
  uint32_t address = 0;
  uint32_t size = 0;  // 12 or 20
  uint32_t copy = 0;
  bool crosses_page = false;
  const HeaderCopy* record = nullptr;
};

class HeaderRing {
 public:
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kCopySize = 32;
  // A copy older than this many ring bytes is made again.
  static constexpr uint64_t kCopyLifetime = 0x7FFFF;
  // The largest guest array the ring takes.
  static constexpr uint64_t kLargestArray = 0x10000;

  // Takes the ring from the guest's system memory; with no guest memory there is no ring and
  // every address is passed on unchanged.
  explicit HeaderRing(uint8_t* mem);
  // Gives the ring back; only once nothing replays from it any more.
  void Free();

  uint8_t* mem() const { return mem_; }
  uint32_t base() const { return base_; }
  uint64_t position() const { return position_; }
  void SetPositionForTest(uint64_t position);

  // The packet that the copies and marks made from now on belong to.
  void SetPacket(uint64_t number) { packet_ = number; }

  // The guest address of a ring copy of the resource header, or the address itself when it
  // is 0 or there is no ring; 0 for a header no longer in memory with no recent copy. With
  // `named`, also which record a copy of a header in memory came from (`named->record`
  // stays null for anything else).
  uint32_t Snapshot(uint32_t address, NamedHeader* named = nullptr);
  // The guest address of a ring copy of the bytes; 0 for none, the address unchanged for
  // an array the ring does not take.
  uint32_t CopyArray(uint32_t address, uint64_t bytes);
  // The current packet refers to the ring bytes [address, address + size).
  void Mark(uint32_t address, uint64_t size);
  // A copy made when the ring stood at `ring_position` may still be named.
  bool Fresh(uint64_t ring_position) const { return position_ - ring_position <= kCopyLifetime; }

  // Before the ring takes up to `bytes` more: calls `wait_for(packet)` for each packet that
  // still refers to what the stretches about to be entered hold, oldest stretch first.
  template <typename WaitFor>
  void Guard(uint64_t bytes, WaitFor&& wait_for) {
    if (base_ == 0) return;
    // An allocation that does not fit before the ring's end skips at most its own size.
    const uint64_t end = position_ + 2 * bytes;
    while (cleared_to_ < end) {
      const uint64_t user = stretch_use_[(cleared_to_ >> kStretchShift) & 15];
      if (user != 0) wait_for(user);
      cleared_to_ += uint64_t{1} << kStretchShift;
    }
  }

 private:
  static constexpr uint32_t kStretchShift = 16;

  HeaderCopy& Record(uint32_t address);
  uint32_t LastCopy(uint32_t address);

  uint8_t* mem_;
  uint32_t base_ = 0;
  uint64_t position_ = 0;
  uint64_t packet_ = 0;
  // The last packet that referred to each 64 KB stretch, and the ring position up to which
  // the stretches ahead were waited for.
  std::array<uint64_t, 16> stretch_use_{};
  uint64_t cleared_to_ = uint64_t{1} << kStretchShift;
  std::unordered_map<uint32_t, HeaderCopy> copies_;
  struct CacheEntry {
    uint32_t address = 0;
    HeaderCopy* record = nullptr;
  };
  std::array<CacheEntry, 64> cache_{};
};

}  // namespace qv::gpu
