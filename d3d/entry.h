#pragma once
// The prologue every Direct3D replacement shares. The adapter (Entry::kRuntime) has
// done the gate check; then the entry counts, takes the device lock, raises the thread's
// Direct3D depth and runs the commands the game pushed by itself, and undoes the lock and
// the depth in reverse order when it ends, by an exception too.
//
//   u32 Reset(Env& g, u32 parameters) {
//     const DeviceEntry entry(g.mem);
//     ...
//   }

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qv::d3d {

// Counted Direct3D entries; the draw path compares it between draws. Relaxed: the
// setters that take no lock count too, and only equality is asked.
extern std::atomic<uint64_t> stateChangeCount;

// The counting-only prologue of the entries that take no lock: counts once the calling
// thread has drawn.
void CountEntry();

enum class Counting : uint8_t { kCounted, kUncounted };

class DeviceEntry {
 public:
  explicit DeviceEntry(uint8_t* mem, Counting counting = Counting::kCounted);
  ~DeviceEntry();
  DeviceEntry(const DeviceEntry&) = delete;
  DeviceEntry& operator=(const DeviceEntry&) = delete;

 private:
  // Lowers the depth before the lock goes, also when the constructor throws.
  struct Depth {
    Depth();
    ~Depth();
  };

  std::unique_lock<std::recursive_mutex> lock_;
  Depth depth_;
};

}  // namespace qv::d3d
