#pragma once
// What the host says a thread or process is doing, so a test that checks that something
// waits can first see the waiter blocked instead of sleeping a while.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/eventually.h"

namespace qv::testing {

// The state letter of the thread or process with that host id ('R' running, 'S' or 'D'
// asleep in a wait, 'Z' ended); 0 when it is gone.
inline char HostTaskState(uint32_t id) {
  std::ifstream in("/proc/" + std::to_string(id) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  // The name in parentheses may hold spaces and parentheses itself: the state follows the
  // last one.
  const std::string line = text.str();
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return 0;
  return line[name_end + 2];
}

// True once the task is seen asleep in a wait, or has ended; false after Eventually's bound
// of running.
inline bool SeenBlocked(uint32_t id) {
  return Eventually([id] {
    const char state = HostTaskState(id);
    return state == 'S' || state == 'D' || state == 'Z' || state == 'X' || state == 0;
  });
}

// The host ids of this process's threads, in no order.
inline std::vector<uint32_t> HostThreads() {
  std::vector<uint32_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.push_back(static_cast<uint32_t>(std::stoul(entry.path().filename().string())));
  }
  return ids;
}

// The threads of this process that are not among the earlier ones.
inline std::vector<uint32_t> HostThreadsSince(const std::vector<uint32_t>& earlier) {
  std::vector<uint32_t> later = HostThreads();
  std::erase_if(later, [&](uint32_t id) {
    return std::find(earlier.begin(), earlier.end(), id) != earlier.end();
  });
  return later;
}

}  // namespace qv::testing
