/*
 * Writes launch.bin and display.bin into a temporary cache folder, runs the takeover and checks
 * guest memory, the log and the disappearance of both files. Pictures come from SaveDisplay where
 * the round trip matters and are built byte by byte where a broken file is needed. The launch
 * path, the saved display address and the export's page pointer outlive a test, so the fixture
 * sets them anew each time.
 */
#include "boot/launch_data.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/relaunch.h"
#include "boot/saved_display.h"
#include "boot/testing/temp_folder.h"
#include "runtime/allocators.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::boot::launch_data_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCommon = 0x00230001;
constexpr uint32_t kFormat = 0x00012A29;
constexpr uint32_t kSize = 0x0011F27F;

// The bytes run 7, 38, 69 and so on, and repeat only after 256, so pixels that land a few bytes
// off don't compare equal.
std::vector<uint8_t> Pixels(uint32_t count) {
  std::vector<uint8_t> pixels(count);
  for (uint32_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(i * 31 + 7);
  return pixels;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LaunchData : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    // Both addresses start at 0, so a value found after the takeover was put there by it.
    Store<uint32_t>(mem, kernel::LaunchDataPageExport(), 0);
    SetSavedDisplayAddress(0);
    // Needed before the takeover too: SaveDisplay runs first in several tests, and its file's path
    // derives from this one.
    SetLaunchDataPath(Launch().string());
  }

  fs::path Folder() const { return folder_.Path() / "cache" / "51560001"; }
  fs::path Launch() const { return Folder() / "launch.bin"; }
  fs::path Display() const { return Folder() / "display.bin"; }

  void WriteLaunch(uint32_t type) {
    // The filler reaches the last byte of the page, which lets a test see that the whole page was
    // read.
    std::vector<uint8_t> page(kLaunchPageSize, 0x5A);
    std::memcpy(page.data(), &type, 4);
    // 15 bytes are the 14 characters and their terminating zero, which the filler would otherwise
    // not supply.
    std::memcpy(page.data() + 8, "d:\\default.xbe", 15);
    fixtures::WriteFile(Launch(), page);
  }
  uint32_t Page() { return Load<uint32_t>(mem, kernel::LaunchDataPageExport()); }

  fixtures::TempFolder folder_;
};

TEST_F(LaunchData, TheSavedPictureAndTheLaunchPageComeBackAndBothFilesGo) {
  app::testing::LogCapture log(1);
  EXPECT_EQ(DisplayFilePath(), Display().string());
  const std::vector<uint8_t> pixels = Pixels(640 * 4);
  // SaveDisplay doesn't create the folder, so it has to exist first.
  fs::create_directories(Folder());
  SaveDisplay(0xABCD1234, kFormat, kSize, pixels.data(), static_cast<uint32_t>(pixels.size()));
  const std::vector<uint8_t> file = ReadBytes(Display());
  ASSERT_EQ(file.size(), kKeptDisplayHeaderSize + pixels.size());
  // The words are little-endian: common at 4, format at 8, size at 12 and the byte count at 16,
  // where 640 * 4 = 2560 = 0x0A00 is stored as 00 0A 00 00.
  const uint8_t header[kKeptDisplayHeaderSize] = {
      'D',  'P',  'S',  'P',  0x34, 0x12, 0xCD, 0xAB, 0x29, 0x2A, 0x01, 0x00, 0x7F, 0xF2,
      0x11, 0x00, 0x00, 0x0A, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(std::memcmp(file.data(), header, sizeof header), 0);
  WriteLaunch(7);

  TakeOverLaunchData(Folder().string());

  const uint32_t page = Page();
  ASSERT_NE(page, 0u);
  EXPECT_EQ(page % kLaunchPageSize, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, page), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + page + 8)), "d:\\default.xbe");
  EXPECT_EQ(mem[page + kLaunchPageSize - 1], 0x5A);

  const uint32_t surface = SavedDisplayAddress();
  ASSERT_NE(surface, 0u);
  // Only the high half of the saved 0xABCD1234 comes back; the low half is 1.
  EXPECT_EQ(Load<uint32_t>(mem, surface), 0xABCD0001u);
  // The data field must hold a physical address, while the pixels are compared through the virtual
  // one.
  EXPECT_EQ(Load<uint32_t>(mem, surface + 4), memory::VirtualToPhysical(surface + 64));
  EXPECT_EQ(Load<uint32_t>(mem, surface + 8), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, surface + 12), kFormat);
  EXPECT_EQ(Load<uint32_t>(mem, surface + 16), kSize);
  EXPECT_EQ(std::memcmp(mem + surface + 64, pixels.data(), pixels.size()), 0);

  EXPECT_FALSE(fs::exists(Launch()));
  EXPECT_FALSE(fs::exists(Display()));
  EXPECT_TRUE(log.Has("boot: launch data from the previous run, type 7\n"));
  EXPECT_TRUE(log.Has("boot: display kept from the previous run, 2560 bytes\n"));
}

TEST_F(LaunchData, APictureIsKeptOnlyWhenItsHeaderAndBytesAreWhole) {
  struct Case {
    const char* what;
    uint32_t byte_count;     // in the header
    uint32_t bytes_written;  // after it
    uint32_t word_24;
    bool magic_ok;
    size_t header_bytes;
    bool kept;
  };
  // The limits are tested on both sides: 0 and 1 bytes, 8 MB and one more, 1040 and 1041 in the
  // last word. The oversized case writes just 16 bytes, because its header is refused before any
  // pixels are read. The short header has 27 bytes and nothing after them.
  const Case cases[] = {
      {"no pixels", 0, 0, 0, true, 28, false},
      {"one pixel byte", 1, 1, 0, true, 28, true},
      {"8 MB", kKeptDisplayLimit, kKeptDisplayLimit, 0, true, 28, true},
      {"over 8 MB", kKeptDisplayLimit + 1, 16, 0, true, 28, false},
      {"short pixels", 64, 63, 0, true, 28, false},
      {"last word at its limit", 16, 16, 1040, true, 28, true},
      {"last word past its limit", 16, 16, 1041, true, 28, false},
      {"another magic", 16, 16, 0, false, 28, false},
      {"short header", 16, 0, 0, true, 27, false},
  };
  for (const Case& c : cases) {
    SetSavedDisplayAddress(0);
    // The previous round deleted launch.bin, and without it the picture would be deleted unread,
    // making every case look refused.
    WriteLaunch(1);
    std::vector<uint8_t> file(kKeptDisplayHeaderSize);
    std::memcpy(file.data(), c.magic_ok ? "DPSP" : "DPSQ", 4);
    std::memcpy(file.data() + 4, &kCommon, 4);
    std::memcpy(file.data() + 16, &c.byte_count, 4);
    std::memcpy(file.data() + 24, &c.word_24, 4);
    // Cuts the header to 27 bytes in the short-header case before the pixels are appended.
    file.resize(c.header_bytes);
    const std::vector<uint8_t> pixels = Pixels(c.bytes_written);
    file.insert(file.end(), pixels.begin(), pixels.end());
    fixtures::WriteFile(Display(), file);

    TakeOverLaunchData(Folder().string());

    // A refused picture doesn't cost the title its launch page.
    EXPECT_NE(Page(), 0u) << c.what;
    EXPECT_EQ(SavedDisplayAddress() != 0, c.kept) << c.what;
    EXPECT_FALSE(fs::exists(Launch())) << c.what;
    EXPECT_FALSE(fs::exists(Display())) << c.what;
  }
}

// The picture is valid, so launch.bin's absence is the sole reason it isn't loaded.
TEST_F(LaunchData, APictureWithoutLaunchDataIsDeletedUnread) {
  fs::create_directories(Folder());
  const std::vector<uint8_t> pixels = Pixels(16);
  SaveDisplay(kCommon, kFormat, kSize, pixels.data(), 16);
  ASSERT_TRUE(fs::exists(Display()));
  TakeOverLaunchData(Folder().string());
  EXPECT_EQ(Page(), 0u);
  EXPECT_EQ(SavedDisplayAddress(), 0u);
  EXPECT_FALSE(fs::exists(Display()));
  // The next start finds nothing either.
  TakeOverLaunchData(Folder().string());
  EXPECT_EQ(Page(), 0u);
}

TEST_F(LaunchData, WithoutMemoryForThePageTheLaunchDataIsDroppedAndBothFilesGo) {
  app::testing::LogCapture log(1);
  // Takes blocks from 16 MB down, halving the size whenever one no longer fits, until not even a
  // single page is left for the launch data.
  for (uint32_t size = 0x1000000; size >= memory::kPageSize; size /= 2) {
    while (memory::AllocateContiguous(memory::Base(), size, 0, 0xFFFFFFFF, memory::kPageSize) !=
           0) {
    }
  }
  fs::create_directories(Folder());
  const std::vector<uint8_t> pixels = Pixels(16);
  SaveDisplay(kCommon, kFormat, kSize, pixels.data(), 16);
  WriteLaunch(3);
  TakeOverLaunchData(Folder().string());
  EXPECT_EQ(Page(), 0u);
  // The picture isn't tried without a launch page, and both files go all the same, so the next
  // start begins fresh.
  EXPECT_EQ(SavedDisplayAddress(), 0u);
  EXPECT_FALSE(fs::exists(Launch()));
  EXPECT_FALSE(fs::exists(Display()));
  EXPECT_TRUE(log.Has("boot: no memory for the launch data page, launch data dropped\n"));
  EXPECT_FALSE(log.Has("boot: launch data from the previous run"));
}

// The target folder doesn't exist; SaveDisplay has to return without creating it.
TEST_F(LaunchData, APictureThatCannotBeWrittenIsDroppedSilently) {
  SetLaunchDataPath((folder_.Path() / "missing" / "launch.bin").string());
  const std::vector<uint8_t> pixels = Pixels(16);
  SaveDisplay(kCommon, kFormat, kSize, pixels.data(), 16);
  EXPECT_FALSE(fs::exists(folder_.Path() / "missing"));
}

TEST(LaunchDataPaths, DisplayBinSitsBesideLaunchBin) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "display.bin"},
      {"saves/cache/51560001/launch.bin", "saves/cache/51560001/display.bin"},
      {"C:\\saves\\cache\\launch.bin", "C:\\saves\\cache\\display.bin"},
      {"/a\\b/launch.bin", "/a\\b/display.bin"},
  };
  for (const auto& [launch, display] : cases) {
    SetLaunchDataPath(launch);
    EXPECT_EQ(DisplayFilePath(), display) << launch;
  }
}

}  // namespace
}  // namespace qv::boot::launch_data_test
