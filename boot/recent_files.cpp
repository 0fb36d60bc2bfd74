/*
 * Keeps the names in a vector that grows to kRecentFileCount and is then overwritten in place,
 * with one mutex guarding the vector and the write position together.
 */
#include "boot/recent_files.h"

#include <mutex>

namespace qv::fs {
namespace {

struct Ring {
  std::mutex mutex;
  std::vector<std::string> names;
  size_t write_position = 0;
};

Ring& GetRing() {
  // Never deleted, so a call made during static destruction still finds a live mutex.
  static auto* ring = new Ring();
  return *ring;
}

}  // namespace

void NoteRecentFile(const std::string& name) {
  Ring& ring = GetRing();
  std::lock_guard<std::mutex> lock(ring.mutex);
  if (ring.names.size() == kRecentFileCount) {
    ring.names[ring.write_position] = name;
  } else {
    ring.names.push_back(name);
  }
  ring.write_position = (ring.write_position + 1) % kRecentFileCount;
}

std::vector<std::string> RecentFiles() {
  Ring& ring = GetRing();
  std::lock_guard<std::mutex> lock(ring.mutex);
  const size_t count = ring.names.size();
  std::vector<std::string> result;
  result.reserve(count);
  // Until the ring is full write_position equals count and the modulo starts at 0; once full it
  // points at the oldest name.
  for (size_t i = 0; i < count; ++i)
    result.push_back(ring.names[(ring.write_position + i) % count]);
  return result;
}

void ResetRecentFilesForTest() {
  Ring& ring = GetRing();
  std::lock_guard<std::mutex> lock(ring.mutex);
  ring.names.clear();
  ring.write_position = 0;
}

}  // namespace qv::fs
