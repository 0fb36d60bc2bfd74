#include "platform/process_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Linux keeps only the first 15 bytes of a process name.
constexpr size_t kShortNameSize = 15;

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

uint64_t BootTimeSeconds() {
  std::istringstream stat(ReadWholeFile("/proc/stat"));
  for (std::string line; std::getline(stat, line);) {
    if (line.rfind("btime ", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Fills the record from /proc/<pid>/stat: "pid (name) state ppid ..." with the
// start time in clock ticks after boot as field 22.
bool ReadStat(const fs::path& folder, ProcessRecord& record, uint64_t boot_seconds,
              uint64_t ticks_per_second) {
  std::string stat = ReadWholeFile(folder / "stat");
  size_t open = stat.find('(');
  size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  record.executable_name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  uint64_t start_ticks = 0;
  // Fields after the name, counted from 3 (state).
  for (int index = 3; rest >> field; ++index) {
    if (index == 4)
      record.parent_id = static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 10));
    if (index == 22) {
      start_ticks = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  if (boot_seconds != 0 && ticks_per_second != 0) {
    record.creation_time =
        boot_seconds * 10'000'000ull + start_ticks * 10'000'000ull / ticks_per_second;
  }
  return true;
}

}  // namespace

std::vector<ProcessRecord> ListProcesses() {
  std::vector<ProcessRecord> records;
  uint64_t boot_seconds = BootTimeSeconds();
  long ticks = ::sysconf(_SC_CLK_TCK);
  uint64_t ticks_per_second = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessRecord record;
    record.process_id = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    // A process that ended while the list was read is left out.
    if (!ReadStat(it->path(), record, boot_seconds, ticks_per_second)) continue;
    std::error_code link_error;
    fs::path image = fs::read_symlink(it->path() / "exe", link_error);
    if (!link_error) {
      record.image_path = image.string();
      // A cut name is completed from the executable when that is where it came from.
      std::string file_name = image.filename().string();
      if (record.executable_name.size() == kShortNameSize &&
          file_name.rfind(record.executable_name, 0) == 0) {
        record.executable_name = file_name;
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace qv::platform
