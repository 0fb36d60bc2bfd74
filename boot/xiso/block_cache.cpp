#include "boot/xiso/block_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "boot/xiso/image.h"

namespace qv::xiso {
namespace {

// Below this a copy costs less than handing the lock back and forth around it.
constexpr uint32_t kCopyUnderLock = 16 * 1024;
constexpr auto kWatchLoad = std::chrono::microseconds(50);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

BlockCache::BlockCache(Image& image) : image_(image), slots_(kSlotCount) {
  if (image_.Map(view_)) read_in_.assign((view_.size >> kBlockShift) + 1, false);
  thread_ = std::thread([this] { ReadAhead(); });
}

BlockCache::~BlockCache() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_queued_.notify_all();
  thread_.join();
  platform::UnmapFile(view_);
}

BlockCache::Slot* BlockCache::Holding(uint64_t block) {
  for (Slot& slot : slots_)
    if (slot.block == block) return &slot;
  return nullptr;
}

BlockCache::Slot* BlockCache::Load(uint64_t block, std::unique_lock<std::mutex>& lock) {
  Slot* victim = nullptr;
  for (Slot& slot : slots_) {
    if (slot.ready && slot.copying == 0 && (!victim || slot.stamp < victim->stamp)) victim = &slot;
  }
  if (!victim) return nullptr;
  victim->block = block;
  victim->ready = false;
  victim->stamp = ++use_counter_;
  victim->data = nullptr;
  bool read_in = block < read_in_.size() && read_in_[block];

  // A loading slot is touched by this thread alone, so its buffer is filled unlocked. A
  // block that the view holds whole is read in there; a block at the end, which the file
  // may hold only in part, is read into the buffer, so that its count is what the file
  // gives now.
  lock.unlock();
  const uint64_t offset = block << kBlockShift;
  uint32_t count;
  const uint8_t* data;
  if (mapping_ && offset < view_.size && view_.size - offset >= kBlockSize &&
      image_.ReadIn(view_, offset, kBlockSize, read_in)) {
    count = kBlockSize;
    data = view_.data + offset;
    read_in = true;
    std::vector<uint8_t>().swap(victim->bytes);
  } else {
    victim->bytes.resize(kBlockSize);
    count = image_.ReadAt(offset, victim->bytes.data(), kBlockSize);
    data = victim->bytes.data();
  }
  lock.lock();

  if (read_in) read_in_[block] = true;
  victim->data = data;
  victim->valid = count;
  victim->ready = true;
  if (count == 0) victim->block = kNoBlock;
  loads_done_.fetch_add(1, std::memory_order_relaxed);
  block_ready_.notify_all();
  return victim;
}

uint32_t BlockCache::Read(uint64_t offset, void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (delivered < count) {
    const uint64_t at = offset + delivered;
    const uint64_t block = at >> kBlockShift;
    const uint32_t position = static_cast<uint32_t>(at & (kBlockSize - 1));

    Slot* slot = Holding(block);
    while (slot && !slot->ready) {
      ++readers_waiting_;
      // A load that is under way mostly ends within microseconds, sooner than a sleeping
      // thread is woken: watch for its end a little while before sleeping.
      const uint64_t seen = loads_done_.load(std::memory_order_relaxed);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kWatchLoad;
      while (loads_done_.load(std::memory_order_relaxed) == seen &&
             std::chrono::steady_clock::now() < until) {
        CpuRelax();
      }
      lock.lock();
      slot = Holding(block);
      if (slot && !slot->ready) block_ready_.wait(lock);
      --readers_waiting_;
      slot = Holding(block);
    }
    if (!slot) {
      slot = Load(block, lock);
      if (!slot) {
        lock.unlock();
        delivered += image_.ReadAt(at, out + delivered, count - delivered);
        return delivered;
      }
    }

    slot->stamp = ++use_counter_;
    if (position >= slot->valid) break;
    const uint32_t n = std::min(slot->valid - position, count - delivered);

    // Queued before the copy, so that the read-ahead thread works while this one copies.
    if (position + n > kBypassSize && slot->valid == kBlockSize) {
      const uint64_t next = block + 1;
      if (!Holding(next) && queue_.size() < kMaxQueued &&
          std::find(queue_.begin(), queue_.end(), next) == queue_.end()) {
        queue_.push_back(next);
        work_queued_.notify_one();
      }
    }

    // Larger copies run unlocked, so that other readers and the read-ahead thread are not
    // held up by them; the slot is kept from being reused meanwhile.
    if (n <= kCopyUnderLock) {
      std::memcpy(out + delivered, slot->data + position, n);
    } else {
      ++slot->copying;
      lock.unlock();
      std::memcpy(out + delivered, slot->data + position, n);
      lock.lock();
      --slot->copying;
    }
    delivered += n;
  }
  return delivered;
}

void BlockCache::ReadAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    uint64_t block = queue_.front();
    queue_.pop_front();
    if (!Holding(block)) Load(block, lock);
  }
}

std::vector<uint64_t> BlockCache::QueuedBlocks() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {queue_.begin(), queue_.end()};
}

uint32_t BlockCache::ReadersWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return readers_waiting_;
}

}  // namespace qv::xiso
