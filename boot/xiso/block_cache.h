#pragma once
// The most recently used 1 MB blocks of a disc image kept in memory, so that the
// game's many small reads seldom touch the file, with one read-ahead thread that
// fetches the next block for a reader running sequentially through a file. Where the host
// can map the image file, a slot is a stretch of one read-only view of it, read in when the
// block is loaded, and a read copies the bytes once, straight out of the system's file
// cache; otherwise a slot is a 1 MB buffer the block is read into.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_view.h"

namespace qv::xiso {

class Image;

constexpr uint32_t kBlockSize = 1024 * 1024;
constexpr uint32_t kBlockShift = 20;
constexpr uint32_t kSlotCount = 48;
constexpr uint32_t kBypassSize = 512 * 1024;  // reads this large go straight to the file
constexpr size_t kMaxQueued = 4;

class BlockCache {
 public:
  struct Slot {
    uint64_t block = kNoBlock;
    std::vector<uint8_t> bytes;  // where the block is not read in through the view
    const uint8_t* data = nullptr;
    uint32_t valid = 0;
    uint64_t stamp = 0;
    uint32_t copying = 0;  // readers copying out of it with the lock released
    bool ready = true;
  };
  static constexpr uint64_t kNoBlock = ~uint64_t{0};

  explicit BlockCache(Image& image);
  ~BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // A read below the bypass size (the cached path of Image::ReadCached).
  uint32_t Read(uint64_t offset, void* buffer, uint32_t count);

  // Reads the block into the least recently used free slot; null when every
  // slot is being loaded. Called with `lock` held; releases it during the read.
  Slot* Load(uint64_t block, std::unique_lock<std::mutex>& lock);

  // Test hook: blocks are read into slot buffers, as where the file cannot be mapped. Set
  // before the first read.
  void SetMappingForTest(bool on) { mapping_ = on; }

  // Whether blocks can be read in through a view of the image file.
  bool Maps() const { return view_.data != nullptr && mapping_; }

  // Test views, taken under the lock.
  std::vector<uint64_t> QueuedBlocks();
  uint32_t ReadersWaiting();

 private:
  void ReadAhead();
  Slot* Holding(uint64_t block);

  Image& image_;
  platform::FileView view_;    // the whole image file; empty where it cannot be mapped
  std::vector<bool> read_in_;  // blocks of the view read in before
  std::mutex mutex_;
  std::condition_variable block_ready_;
  std::condition_variable work_queued_;
  std::vector<Slot> slots_;
  uint64_t use_counter_ = 0;
  std::atomic<uint64_t> loads_done_{0};  // counts finished loads, for readers watching one
  std::deque<uint64_t> queue_;
  bool stop_ = false;
  uint32_t readers_waiting_ = 0;
  bool mapping_ = true;
  std::thread thread_;
};

}  // namespace qv::xiso
