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

struct ReadRange {
  std::string run;
  uint32_t start;
  uint32_t size;
  bool operator<(const ReadRange& o) const { return run != o.run ? run < o.run : start < o.start; }
};

fs::path ListPath() {
  return fs::path(QV_GAME_START_GOLDEN) / "image_reads.txt";
}

constexpr char kListHeader[] =
    "# The image addresses the whole program's runs read (XBE_IMAGE_READS), merged into ranges:\n"
    "# \"RUN 0xSTART SIZE\", written by tests/game_start with QV_GOLDEN_UPDATE=1 and read by\n"
    "# cmake/check_planted_values.py.\n";

std::vector<ReadRange> ReadList() {
  std::vector<ReadRange> out;
  std::ifstream in(ListPath());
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

// The trace's addresses merged into ranges of consecutive bytes.
std::vector<ReadRange> TracedRanges(const fs::path& trace, std::string_view run) {
  std::vector<uint32_t> addresses;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0x", 0) == 0)
      addresses.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
  }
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
                                  std::string("XBE_IMAGE_READ_RANGES=") + ranges};
  if (from_seconds > 0) out.push_back("XBE_IMAGE_READS_FROM=" + std::to_string(from_seconds));
  return out;
}

void ExpectReadsListed(const fs::path& trace, std::string_view run, bool listed_are_read) {
  ASSERT_TRUE(fs::exists(trace)) << "the run traced no reads into " << trace;
  const std::vector<ReadRange> traced = TracedRanges(trace, run);
  ASSERT_FALSE(traced.empty()) << trace;
  std::vector<ReadRange> list = ReadList();
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) {
    std::erase_if(list, [&](const ReadRange& r) { return r.run == run; });
    list.insert(list.end(), traced.begin(), traced.end());
    std::sort(list.begin(), list.end());
    std::ofstream out(ListPath());
    out << kListHeader;
    for (const ReadRange& r : list) out << r.run << ' ' << Hex(r.start) << ' ' << r.size << '\n';
    ASSERT_TRUE(out.good()) << ListPath();
  }
  std::vector<ReadRange> listed;
  for (const ReadRange& r : ReadList())
    if (r.run == run) listed.push_back(r);
  // Each traced address inside the listed ranges.
  for (const ReadRange& t : traced) {
    for (uint32_t a = t.start; a != t.start + t.size; ++a) {
      const bool inside = std::any_of(listed.begin(), listed.end(), [&](const ReadRange& r) {
        return r.start <= a && a < r.start + r.size;
      });
      EXPECT_TRUE(inside) << "the " << run << " run reads image address " << Hex(a) << ", which "
                          << ListPath()
                          << " does not list: the list is stale (QV_GOLDEN_UPDATE=1 writes it "
                             "anew), and the planted values' check must see the read";
      if (!inside) break;
    }
  }
  if (!listed_are_read) return;
  for (const ReadRange& r : listed) {
    EXPECT_TRUE(Touches(traced, r.start, r.size))
        << ListPath() << " lists " << run << " reading " << Hex(r.start) << " (" << r.size
        << " bytes), which the run no longer reads: the list is stale (QV_GOLDEN_UPDATE=1 writes "
           "it anew)";
  }
}

}  // namespace qv::game_start
