/*
 * Checks the memory snapshot writer from both ends: the range lists it is given and the file it
 * leaves on disk. Each fixture test fills guest memory with known bytes, writes a snapshot into
 * its own temporary folder, then parses the file into records and searches the log line. The
 * planted addresses and the expected records have to be changed together, since the tests compare
 * exact starts, lengths and record counts.
 */
#include "app/memory_snapshot.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/snapshot.h"
#include "base/log.h"
#include "platform/process.h"
#include "runtime/memory.h"

namespace qv::app::memory_snapshot_test {
namespace {

namespace fs = std::filesystem;

struct Record {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

// Copies the bytes rather than casting the pointer, because a record of odd length leaves the next
// header unaligned. The caller makes sure four bytes remain at the offset.
uint32_t Word(const std::vector<uint8_t>& data, size_t at) {
  uint32_t value;
  std::memcpy(&value, data.data() + at, 4);
  return value;
}

// Reads a snapshot file back: its magic, then the records to the end.
std::vector<Record> ReadSnapshot(const fs::path& path) {
  std::vector<uint8_t> data(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  EXPECT_GE(data.size(), 8u);
  EXPECT_EQ(std::memcmp(data.data(), "VESMEM1\0", 8), 0);
  std::vector<Record> records;
  size_t at = 8;
  // A record needs its whole 8-byte header. One to seven stray bytes at the end stop the loop and
  // then fail the size check after it.
  while (at + 8 <= data.size()) {
    Record r{Word(data, at), {}};
    uint32_t length = Word(data, at + 4);
    EXPECT_LE(at + 8 + length, data.size());
    r.bytes.assign(data.begin() + at + 8, data.begin() + at + 8 + length);
    records.push_back(std::move(r));
    at += 8 + length;
  }
  EXPECT_EQ(at, data.size());
  return records;
}

class MemorySnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv_memsnap_" + std::to_string(platform::CurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name holds the process id and the test's name, so test processes running side by side
    // don't share a folder. Clearing it first drops what an earlier run with the same id may have
    // left.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The folder must exist by now; the log becomes test.log in it, which LogText reads back.
    log::Open(folder_.string(), "test", false);
    ASSERT_TRUE(memory::Reserve());
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Commits before filling, as the fill would otherwise touch uncommitted pages. A failed commit
  // ends this helper, but not the test that called it.
  void Plant(uint32_t address, uint32_t size, uint8_t fill) {
    ASSERT_TRUE(memory::Commit(address, size));
    std::memset(memory::Base() + address, fill, size);
  }

  // Flushes first, so that lines still held by the logger are in the file when it is read.
  std::string LogText() {
    log::Flush();
    std::ifstream in(folder_ / "test.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST(MemoryRanges, ContiguousRangesMergeAndGameRangesFollowTheFlags) {
  boot::LoadedXbe image;
  image.sections = {
      {1, 0x10000, 0x1800},  // writable data: rounded to two pages
      {1, 0x12000, 0x1000},  // starts where the last ends: merged
      {5, 0x20000, 0x1000},  // writable code: left out
      {0, 0x30000, 0x1000},  // read-only: left out
      {1, 0x40000, 0},       // nothing after rounding
  };
  // A stack is given by its top and size, and the range starts at the difference: 0xD0010000 -
  // 0x4000 = 0xD000C000. The zero top and the zero size add nothing, so four stacks give two
  // ranges.
  std::vector<ThreadStack> stacks = {
      {0xD0010000, 0x4000}, {0, 0x1000}, {0xD0020000, 0}, {0xD0024000, 0x4000}};
  std::vector<GuestRange> ranges = GameRanges(&image, stacks);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].address, 0x10000u);
  // 0x1800 rounds up to 0x2000, which ends at 0x12000; the next section starts there and brings
  // the length to 0x3000.
  EXPECT_EQ(ranges[0].length, 0x3000u);
  EXPECT_EQ(ranges[1].address, 0xD000C000u);
  EXPECT_EQ(ranges[1].length, 0x4000u);
  EXPECT_EQ(ranges[2].address, 0xD0020000u);
  EXPECT_EQ(ranges[2].length, 0x4000u);
  EXPECT_TRUE(GameRanges(nullptr, {}).empty());
}

TEST_F(MemorySnapshotTest, GameMemoryKeepsCommittedRangesAndCountsSkippedOnes) {
  Plant(0x10000, 0x3000, 0xAA);
  Plant(0x50000, 0x1000, 0xBB);  // its second page stays uncommitted
  Plant(0xD000C000, 0x4000, 0xCC);
  boot::LoadedXbe image;
  // 0x2800 rounds up to the 0x3000 bytes planted. The second section spans two pages with one
  // committed, so the whole range is dropped, not just its missing page.
  image.sections = {{1, 0x10000, 0x2800}, {1, 0x50000, 0x2000}};
  boot::SetLoadedXbe(image);
  GetSnapshotSources().thread_stacks = [] {
    return std::vector<ThreadStack>{{0xD0010000, 0x4000}};
  };

  WriteMemorySnapshot(folder_ / "memory (game).bin", false);
  std::vector<Record> records = ReadSnapshot(folder_ / "memory (game).bin");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].address, 0x10000u);
  EXPECT_EQ(records[0].bytes, std::vector<uint8_t>(0x3000, 0xAA));
  EXPECT_EQ(records[1].address, 0xD000C000u);
  EXPECT_EQ(records[1].bytes, std::vector<uint8_t>(0x4000, 0xCC));
  // Three parts are logged against two records in the file: the skipped range still counts.
  EXPECT_NE(LogText().find("  memory: memory (game).bin, 0.0 MB in 3 parts\n"), std::string::npos)
      << LogText();
}

TEST_F(MemorySnapshotTest, FullMemoryHoldsEveryCommittedPageAndThePhysicalWindow) {
  Plant(0x10000, 0x2000, 0x11);
  Plant(0x7FFFF000, 0x1000, 0x22);  // ends where the physical window begins
  // Written without Plant, so the window has to be usable as soon as SetUp has reserved the
  // memory.
  std::memset(memory::Base() + 0x80000000u, 0x33, 16);

  WriteMemorySnapshot(folder_ / "memory (full).bin", true);
  std::vector<Record> records = ReadSnapshot(folder_ / "memory (full).bin");
  // The count holds only while no other page below the window is committed. The planted page at
  // 0x7FFFF000 ends at 0x80000000, so it and the window share one record.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].address, 0x10000u);
  EXPECT_EQ(records[0].bytes, std::vector<uint8_t>(0x2000, 0x11));
  EXPECT_EQ(records[1].address, 0x7FFFF000u);
  ASSERT_EQ(records[1].bytes.size(), 0x1000u + memory::kPhysicalSize);
  // Index 0xFFF is the last byte of the planted page and 0x1000 the first of the window, which
  // shows the join has neither gap nor overlap.
  EXPECT_EQ(records[1].bytes[0xFFF], 0x22);
  EXPECT_EQ(records[1].bytes[0x1000], 0x33);
  EXPECT_NE(LogText().find("  memory: memory (full).bin, 80.0 MB in 2 parts\n"), std::string::npos)
      << LogText();
}

TEST_F(MemorySnapshotTest, AFileThatCantBeCreatedIsNeitherWrittenNorLogged) {
  // The parent folder doesn't exist, so opening the file fails; the writer must not create the
  // folder itself.
  WriteMemorySnapshot(folder_ / "missing" / "memory (game).bin", false);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(LogText().find("  memory:"), std::string::npos);
}

}  // namespace
}  // namespace qv::app::memory_snapshot_test
