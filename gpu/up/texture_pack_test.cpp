/*
 * Checks how hashes are written into and read from file names, and how a folder tree becomes a
 * sorted index. The name tests work on strings alone, while the scan tests build real files under
 * a randomly named temporary folder that the fixture makes before each test and removes after it.
 */
#include "gpu/up/texture_pack.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::texture_pack_test {
namespace {

// HexName writes capitals and PackFileName small letters; both pad with zeros to 16 digits.
TEST(PackNames, HexNamesAndDumpNames) {
  EXPECT_EQ(HexName(0xABC), "0000000000000ABC");
  EXPECT_EQ(HexName(0xFEDCBA9876543210ull), "FEDCBA9876543210");
  EXPECT_EQ(PackFileName(256, 128, 0x00c0ffee12345678ull), "256x128_00c0ffee12345678.png");
  EXPECT_EQ(PackFileName(1, 2, 0xABull), "1x2_00000000000000ab.png");
}

// Both ends of the stem are tried. "00c0ffee12345678-sharper" fails at the end, where an 'e'
// precedes the last 16 characters, and passes at the start, where '-' follows the digits.
// "x00c0ffee12345678" has no separator at either place and gives nothing.
TEST(PackNames, FileNameGrammar) {
  constexpr uint64_t kHash = 0x00C0FFEE12345678ull;
  const std::pair<const char*, std::optional<uint64_t>> rows[] = {
      {"256x128_00c0ffee12345678.png", kHash},
      {"00c0ffee12345678-sharper.dds", kHash},
      {"00c0ffee12345678.png", kHash},
      {"00C0FFEE12345678 copy.png", kHash},
      {"my texture 00c0ffee12345678.dds", kHash},
      {"00c0ffee12345678.PNG", kHash},
      {"00c0ffee12345678.Dds", kHash},
      {"aaaaaaaaaaaaaaaa_bbbbbbbbbbbbbbbb.png", 0xBBBBBBBBBBBBBBBBull},  // the end wins
      {"x00c0ffee12345678.png", std::nullopt},
      {"00c0ffee12345678.jpg", std::nullopt},
      {"00c0ffee12345678.png.bak", std::nullopt},
      {"1234567890abcdefX.png", std::nullopt},
      {"00c0ffee1234567.png", std::nullopt},
      {"00c0ffee1234567g.png", std::nullopt},
      {"00c0ffee12345678", std::nullopt},
      {".00c0ffee12345678", std::nullopt},
  };
  for (const auto& [name, hash] : rows) EXPECT_EQ(PackNameHash(name), hash) << name;
}

class PackScan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("qv-pack-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Makes the parent folders as well, and returns the path so that a test can compare it with what
  // Find gives.
  std::filesystem::path Touch(const std::string& relative) {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scan.
    std::ofstream(path) << "x";
    return path;
  }
  std::filesystem::path root_;
};

TEST_F(PackScan, WalksTheTreeSkippingDumpAndHiddenFolders) {
  const auto aa = Touch("00000000000000aa.png");
  Touch("dump/64x64_00c0ffee12345678.png");
  // Only a "dump" directly inside the root is skipped, so this deeper one must be found.
  const auto bb = Touch("replace/mypack/dump/64x64_00000000000000bb.png");
  Touch("replace/.git/00000000000000cc.png");
  Touch(".hidden/00000000000000dd.png");
  const auto ee = Touch("replace/mypack/00000000000000ee-sharper.DDS");
  Touch("replace/notes.txt");
  Touch("replace/00000000000000ff.png.bak");
  // A folder with a valid replacement name must not become an entry.
  std::filesystem::create_directories(root_ / "replace/0000000000000011.png");
#if !defined(_WIN32)
  // mingw's C++ library makes no symbolic links.
  std::filesystem::create_directory_symlink(root_ / "replace/mypack", root_ / "link");
#endif

  PackIndex index;
  // Shows that a scan replaces the old contents and does not add to them.
  index.entries.push_back({1, "stale"});
  ScanTexturePack(index, root_, "dump");
  // Only aa, bb and ee count. Following the link, where one is made, would add bb and ee again and
  // give 5.
  ASSERT_EQ(index.entries.size(), 3u);
  EXPECT_EQ(index.entries[0].hash, 0xAAu);
  EXPECT_EQ(index.entries[1].hash, 0xBBu);
  EXPECT_EQ(index.entries[2].hash, 0xEEu);
  ASSERT_NE(index.Find(0xAA), nullptr);
  EXPECT_EQ(*index.Find(0xAA), aa);
  EXPECT_EQ(*index.Find(0xBB), bb);
  EXPECT_EQ(*index.Find(0xEE), ee);
  // Three kinds of miss: below the first entry, between two entries (0xBC stops at 0xEE) and past
  // the last.
  EXPECT_EQ(index.Find(0), nullptr);
  EXPECT_EQ(index.Find(0xBC), nullptr);
  EXPECT_EQ(index.Find(~0ull), nullptr);
}

TEST_F(PackScan, AMissingFolderOrAFileGivesAnEmptyIndex) {
  PackIndex index;
  index.entries.push_back({1, "stale"});
  ScanTexturePack(index, root_ / "missing", "dump");
  EXPECT_TRUE(index.entries.empty());
  // The name carries a valid hash, but a plain file passed as the folder still gives nothing.
  const auto file = Touch("00000000000000aa.png");
  ScanTexturePack(index, file, "dump");
  EXPECT_TRUE(index.entries.empty());
  EXPECT_EQ(index.Find(0xAA), nullptr);
}

}  // namespace
}  // namespace qv::gpu::texture_pack_test
