#include "boot/xiso/block_cache.h"

#include <algorithm>
#include <cstring>

#include "boot/xiso/image.h"

namespace qv::xiso {

BlockCache::BlockCache(Image& image) : image_(image), slots_(kSlotCount) {
  thread_ = std::thread([this] { ReadAhead(); });
}

BlockCache::~BlockCache() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_queued_.notify_all();
  thread_.join();
}

BlockCache::Slot* BlockCache::Holding(uint64_t block) {
  for (Slot& slot : slots_)
    if (slot.block == block) return &slot;
  return nullptr;
}

BlockCache::Slot* BlockCache::Load(uint64_t block, std::unique_lock<std::mutex>& lock) {
  Slot* victim = nullptr;
  for (Slot& slot : slots_) {
    if (slot.ready && (!victim || slot.stamp < victim->stamp)) victim = &slot;
  }
  if (!victim) return nullptr;
  victim->block = block;
  victim->ready = false;
  victim->stamp = ++use_counter_;
  victim->bytes.resize(kBlockSize);

  lock.unlock();
  uint32_t count = image_.ReadAt(block << kBlockShift, victim->bytes.data(), kBlockSize);
  lock.lock();

  victim->valid = count;
  victim->ready = true;
  if (count == 0) victim->block = kNoBlock;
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
      block_ready_.wait(lock);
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
    uint32_t n = std::min(slot->valid - position, count - delivered);
    std::memcpy(out + delivered, slot->bytes.data() + position, n);
    delivered += n;

    if (position + n > kBypassSize && slot->valid == kBlockSize) {
      const uint64_t next = block + 1;
      if (!Holding(next) && queue_.size() < kMaxQueued &&
          std::find(queue_.begin(), queue_.end(), next) == queue_.end()) {
        queue_.push_back(next);
        work_queued_.notify_one();
      }
    }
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
