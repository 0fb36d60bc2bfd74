#pragma once
// A snapshot of the host's processes, read from /proc, for telling what started
// the game.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

struct ProcessRecord {
  uint32_t process_id = 0;  // 0 when the process was not found
  uint32_t parent_id = 0;
  // The process's own name (the script's for a script, not its interpreter's).
  std::string executable_name;
  std::string image_path;  // empty when it can't be read
  // 100 ns units since 1970; 0 when unknown. Only compared with each other.
  uint64_t creation_time = 0;
};

// Every process the host lists; empty when /proc can't be read.
std::vector<ProcessRecord> ListProcesses();

}  // namespace qv::platform
