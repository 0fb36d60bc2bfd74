#include "tests/game_start/image_reads_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

namespace fs = std::filesystem;

// The image's constant tables: from the game's code's end to the start of its module state,
// as the planted values' check bounds them; and the placeholder block.
constexpr uint32_t kConstantTablesStart = 0x2A0000;
constexpr uint32_t kConstantTablesEnd = 0x2EB000;

// The C library's baseline routines for every processor: the watch notes each byte an
// instruction loads, and some of the routines the library picks for a processor load the
// aligned blocks around a copy or a string, bytes the caller never asked for, so the list is
// true of every processor only when the traced runs take the same routines.
constexpr char kBaselineRoutines[] =
    "glibc.cpu.hwcaps=-AVX512F,-AVX512VL,-AVX512BW,-AVX2,-AVX,-AVX_Fast_Unaligned_Load,-ERMS,"
    "-FSRM,-SSSE3,-SSE4_1,-SSE4_2,-BMI2,-Fast_Unaligned_Load,-Fast_Unaligned_Copy,"
    "-Fast_Copy_Backward,-Prefer_PMINUB_for_stringop";

struct ReadRange {
  std::string run;
  uint32_t start;
  uint32_t size;
  bool operator<(const ReadRange& o) const { return run != o.run ? run < o.run : start < o.start; }
};

fs::path KeptListPath() {
  return fs::path(QV_GAME_START_GOLDEN) / "image_reads.txt";
}

constexpr char kListHeader[] =
    "# The image addresses the whole program's runs read (XBE_IMAGE_READS), merged into ranges:\n"
    "# \"RUN 0xSTART SIZE\", written by tests/game_start with QV_GOLDEN_UPDATE=1 and read by\n"
    "# cmake/check_planted_values.py.\n";

std::vector<ReadRange> ReadList(const fs::path& path) {
  std::vector<ReadRange> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReadRange r;
    std::string start;
    if (fields >> r.run >> start >> r.size) {
      r.start = static_cast<uint32_t>(std::stoul(start, nullptr, 16));
      out.push_back(r);
    }
  }
  return out;
}

// A trace's line: the first address of a run of bytes read, how many, and the code that read
// them (the instruction's file and offset, then its callers').
struct TracedRead {
  uint32_t address;
  uint32_t size;
  std::string where;
};

std::vector<TracedRead> TraceLines(const fs::path& trace) {
  std::vector<TracedRead> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0x", 0) != 0) continue;
    std::istringstream fields(line);
    std::string address, bytes;
    fields >> address >> bytes;
    TracedRead r{static_cast<uint32_t>(std::stoul(address, nullptr, 16)),
                 static_cast<uint32_t>(bytes.size() / 2),
                 {}};
    std::getline(fields >> std::ws, r.where);
    out.push_back(std::move(r));
  }
  return out;
}

// The trace's bytes merged into ranges of consecutive bytes.
std::vector<ReadRange> TracedRanges(const std::vector<TracedRead>& lines, std::string_view run) {
  std::vector<uint32_t> addresses;
  for (const TracedRead& r : lines)
    for (uint32_t i = 0; i < r.size; ++i) addresses.push_back(r.address + i);
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  std::vector<ReadRange> out;
  for (const uint32_t a : addresses) {
    if (!out.empty() && out.back().start + out.back().size == a) {
      ++out.back().size;
    } else {
      out.push_back({std::string(run), a, 1});
    }
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(" \n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The routine that read: the first of the trace's places that lies in the project's own files
// (the C library's copy and the sanitizers' checks are passed over), named by addr2line with its
// source line; the places as they are when none can be named.
std::string RoutineOf(const std::string& where) {
  std::istringstream places(where);
  for (std::string place; places >> place;) {
    const size_t plus = place.rfind("+0x");
    if (plus == std::string::npos) continue;
    const std::string file = place.substr(0, plus);
    if (file.rfind("/lib/", 0) == 0 || file.rfind("/usr/", 0) == 0) continue;
    const std::string command =
        "addr2line -f -C -e '" + file + "' " + place.substr(plus + 1) + " 2>/dev/null";
    std::string answer;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
      ::pclose(pipe);
    }
    const size_t newline = answer.find('\n');
    if (newline == std::string::npos || answer.rfind("??", 0) == 0) continue;
    return answer.substr(0, newline) + " (" + Trimmed(answer.substr(newline + 1)) + ")";
  }
  return where.empty() ? std::string("code the trace does not name") : where;
}

bool Touches(const std::vector<ReadRange>& ranges, uint32_t start, uint32_t size) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const ReadRange& r) {
    return r.start < start + size && start < r.start + r.size;
  });
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", value);
  return text;
}

}  // namespace

std::vector<std::string> ImageReadsEnvironment(const fs::path& trace, double from_seconds) {
  char ranges[64];
  std::snprintf(ranges, sizeof ranges, "%X-%X,%X-%X", kConstantTablesStart, kConstantTablesEnd,
                kPlaceholderStart, game::kPlaceholderEnd);
  std::vector<std::string> out = {"XBE_IMAGE_READS=" + trace.string(),
                                  std::string("XBE_IMAGE_READ_RANGES=") + ranges,
                                  std::string("GLIBC_TUNABLES=") + kBaselineRoutines};
  if (from_seconds > 0) out.push_back("XBE_IMAGE_READS_FROM=" + std::to_string(from_seconds));
  return out;
}

void ExpectReadsListed(const fs::path& trace, std::string_view run, bool listed_are_read) {
  ExpectReadsListedIn(KeptListPath(), trace, run, listed_are_read);
}

void ExpectReadsListedIn(const fs::path& list_path, const fs::path& trace, std::string_view run,
                         bool listed_are_read) {
  ASSERT_TRUE(fs::exists(trace)) << "the run traced no reads into " << trace;
  const std::vector<TracedRead> lines = TraceLines(trace);
  const std::vector<ReadRange> traced = TracedRanges(lines, run);
  ASSERT_FALSE(traced.empty()) << trace;
  std::vector<ReadRange> list = ReadList(list_path);
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) {
    std::erase_if(list, [&](const ReadRange& r) { return r.run == run; });
    list.insert(list.end(), traced.begin(), traced.end());
    std::sort(list.begin(), list.end());
    std::ofstream out(list_path);
    out << kListHeader;
    for (const ReadRange& r : list) out << r.run << ' ' << Hex(r.start) << ' ' << r.size << '\n';
    ASSERT_TRUE(out.good()) << list_path;
  }
  std::vector<ReadRange> listed;
  for (const ReadRange& r : ReadList(list_path))
    if (r.run == run) listed.push_back(r);
  // Each traced address inside the listed ranges.
  for (const ReadRange& t : traced) {
    for (uint32_t a = t.start; a != t.start + t.size; ++a) {
      const bool inside = std::any_of(listed.begin(), listed.end(), [&](const ReadRange& r) {
        return r.start <= a && a < r.start + r.size;
      });
      if (inside) continue;
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const TracedRead& r) {
        return r.address <= a && a < r.address + r.size;
      });
      ADD_FAILURE() << "the " << run << " run reads image address " << Hex(a) << ", which "
                    << list_path << " does not list, in "
                    << (line != lines.end() ? RoutineOf(line->where) : std::string("?"))
                    << ": the list is stale (QV_GOLDEN_UPDATE=1 writes it anew), and the planted "
                       "values' check must see the read";
      break;
    }
  }
  if (!listed_are_read) return;
  for (const ReadRange& r : listed) {
    EXPECT_TRUE(Touches(traced, r.start, r.size))
        << list_path << " lists " << run << " reading " << Hex(r.start) << " (" << r.size
        << " bytes), which the run no longer reads: the list is stale (QV_GOLDEN_UPDATE=1 writes "
           "it anew)";
  }
}

}  // namespace qv::game_start
