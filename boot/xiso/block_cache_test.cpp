#include "boot/xiso/block_cache.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xiso/image.h"
#include "platform/testing/eventually.h"

namespace qv::xiso::block_cache_test {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kImageBytes = (64ull << 20) + 12345;  // the last block is partly filled
constexpr uint64_t kBigBytes = 8ull << 20;

// An image with an 8 MB pattern file near its start and a sparse tail, whose
// reads are recorded and can be held until the test lets them go. Each test runs with
// blocks read in through the view of the image file and with blocks read into slot
// buffers, as where the file cannot be mapped.
class BlockCacheTest : public ::testing::TestWithParam<bool> {
 protected:
  struct Read {
    uint64_t offset;
    uint32_t count;
    std::thread::id thread;
  };

  void SetUp() override {
    fixtures::IsoBuilder builder;
    builder.PatternFile("big.bin", kBigBytes);
    fixtures::IsoWriter writer = builder.Writer();
    writer.SetMinimumSize(kImageBytes);
    writer.Write(temp_ / "cache.iso");
    std::string error;
    ASSERT_TRUE(image_.Open(temp_ / "cache.iso", error)) << error;
    big_ = FindPath(image_, "big.bin")->offset;
    image_.Cache()->SetMappingForTest(GetParam());
    ASSERT_EQ(image_.Cache()->Maps(), GetParam());
    image_.SetReadHookForTest([this](uint64_t offset, uint32_t count) { OnRead(offset, count); });
  }

  void TearDown() override { Release(); }

  void OnRead(uint64_t offset, uint32_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    Read read{offset, count, std::this_thread::get_id()};
    reads_.push_back(read);
    if (hold_ && !released_ && hold_(read)) {
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
  }

  void Hold(std::function<bool(const Read&)> which) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = std::move(which);
  }

  void WaitUntilHeld(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 20s, [&] { return held_ >= count; })) << held_;
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<Read> Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

  int Loads(uint64_t block) {
    int loads = 0;
    for (const Read& read : Reads())
      loads += read.offset == block << kBlockShift && read.count == kBlockSize;
    return loads;
  }

  static bool Eventually(const std::function<bool()>& predicate) {
    return qv::testing::Eventually(predicate, std::chrono::seconds(20));
  }

  // The expected bytes of big.bin at an image offset.
  bool MatchesPattern(uint64_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != fixtures::PatternByte(offset - big_ + i)) return false;
    return true;
  }

  std::vector<uint8_t> ReadCached(uint64_t offset, uint32_t count, uint32_t* delivered = nullptr) {
    std::vector<uint8_t> bytes(count);
    uint32_t n = image_.ReadCached(offset, bytes.data(), count);
    if (delivered) *delivered = n;
    bytes.resize(n);
    return bytes;
  }

  boot::fixtures::TempFolder temp_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Read> reads_;
  std::function<bool(const Read&)> hold_;
  bool released_ = false;
  int held_ = 0;
  uint64_t big_ = 0;
  Image image_;  // last: destroyed first, while the hook's state still exists
};

TEST_P(BlockCacheTest, SmallReadsGoThroughTheCacheLargeOnesBypassIt) {
  std::vector<uint8_t> small = ReadCached(big_, kBypassSize - 1);
  ASSERT_EQ(small.size(), kBypassSize - 1);
  EXPECT_TRUE(MatchesPattern(big_, small));
  EXPECT_EQ(Loads(0), 1);

  std::vector<uint8_t> large = ReadCached(big_ + 5, kBypassSize);
  ASSERT_EQ(large.size(), kBypassSize);
  EXPECT_TRUE(MatchesPattern(big_ + 5, large));
  int direct_small = 0, direct_large = 0;
  for (const Read& read : Reads()) {
    direct_small += read.count == kBypassSize - 1;
    direct_large += read.offset == big_ + 5 && read.count == kBypassSize;
  }
  EXPECT_EQ(direct_small, 0);
  EXPECT_EQ(direct_large, 1);

  // Cached bytes do not touch the file again (the read-ahead of block 1 may come at any time).
  auto mine = [&] {
    size_t count = 0;
    for (const Read& read : Reads()) count += read.thread == std::this_thread::get_id();
    return count;
  };
  size_t before = mine();
  EXPECT_TRUE(MatchesPattern(big_ + 1000, ReadCached(big_ + 1000, 4000)));
  EXPECT_EQ(mine(), before);
}

TEST_P(BlockCacheTest, ReadsAcrossBlocksAndAtTheEnd) {
  const uint64_t at = (2ull << 20) - 3000;
  std::vector<uint8_t> bytes = ReadCached(at, 8000);
  ASSERT_EQ(bytes.size(), 8000u);
  EXPECT_TRUE(MatchesPattern(at, bytes));
  EXPECT_EQ(Loads(1), 1);
  EXPECT_EQ(Loads(2), 1);

  EXPECT_EQ(ReadCached(kImageBytes - 10, 100).size(), 10u);
  EXPECT_EQ(ReadCached(kImageBytes, 100).size(), 0u);
  EXPECT_EQ(ReadCached(kImageBytes + (1 << 20), 100).size(), 0u);
}

TEST_P(BlockCacheTest, SecondHalfOfABlockQueuesTheNextOnce) {
  const std::thread::id me = std::this_thread::get_id();
  ReadCached((2ull << 20) + 600000, 100);
  ASSERT_TRUE(Eventually([&] { return Loads(3) == 1; }));
  ReadCached((2ull << 20) + 700000, 100);
  ReadCached((2ull << 20) + 800000, 100);
  for (const Read& read : Reads()) {
    if (read.offset == 3ull << 20) {
      EXPECT_NE(read.thread, me) << "the read-ahead thread loads it";
    }
  }

  // Block 3 then comes from memory.
  std::vector<uint8_t> bytes = ReadCached(3ull << 20, 100);
  EXPECT_TRUE(MatchesPattern(3ull << 20, bytes));
  EXPECT_EQ(Loads(3), 1);
  EXPECT_TRUE(image_.Cache()->QueuedBlocks().empty());
}

TEST_P(BlockCacheTest, QueueHoldsAtMostFourBlocks) {
  const std::thread::id me = std::this_thread::get_id();
  Hold([me](const Read& read) { return read.thread != me; });
  ReadCached(600000, 100);
  WaitUntilHeld(1);  // the read-ahead thread is busy with block 1

  ReadCached((10ull << 20) + kBypassSize - 100, 100);  // ends right at the middle
  EXPECT_TRUE(image_.Cache()->QueuedBlocks().empty());
  ReadCached(31ull << 20, 100);  // block 31 is in memory already
  for (uint64_t block : {10, 20, 30, 40, 50, 60}) ReadCached((block << 20) + 600000, 100);
  ReadCached((10ull << 20) + 900000, 100);
  EXPECT_EQ(image_.Cache()->QueuedBlocks(), (std::vector<uint64_t>{11, 21, 41, 51}));
  Release();
  EXPECT_TRUE(Eventually([&] { return Loads(51) == 1; }));
  EXPECT_EQ(Loads(31), 1);
  EXPECT_EQ(Loads(61), 0);
}

TEST_P(BlockCacheTest, AllSlotsLoadingFallsBackToADirectRead) {
  Hold([](const Read& read) { return read.count == kBlockSize; });
  std::vector<std::thread> readers;
  std::vector<uint32_t> delivered(kSlotCount);
  for (uint32_t i = 0; i < kSlotCount; ++i)
    readers.emplace_back([&, i] { ReadCached(uint64_t{i} << 20, 100, &delivered[i]); });
  WaitUntilHeld(kSlotCount);

  const uint64_t at = (50ull << 20) + 7;
  EXPECT_EQ(ReadCached(at, 100).size(), 100u);
  int direct = 0;
  for (const Read& read : Reads()) direct += read.offset == at && read.count == 100;
  EXPECT_EQ(direct, 1);

  Release();
  for (std::thread& reader : readers) reader.join();
  for (uint32_t n : delivered) EXPECT_EQ(n, 100u);
  EXPECT_EQ(Loads(50), 0);
}

TEST_P(BlockCacheTest, RacingReadersShareOneLoad) {
  Hold([](const Read& read) { return read.count == kBlockSize; });
  const uint64_t block = 5ull << 20;
  std::vector<uint8_t> first, second;
  std::thread a([&] { first = ReadCached(block + 10, 100); });
  WaitUntilHeld(1);
  std::thread b([&] { second = ReadCached(block + 5000, 100); });
  ASSERT_TRUE(Eventually([&] { return image_.Cache()->ReadersWaiting() == 1; }));
  Release();
  a.join();
  b.join();
  EXPECT_TRUE(MatchesPattern(block + 10, first));
  EXPECT_TRUE(MatchesPattern(block + 5000, second));
  EXPECT_EQ(first.size(), 100u);
  EXPECT_EQ(second.size(), 100u);
  EXPECT_EQ(Loads(5), 1);
}

// Every read gives the file's own bytes: pieces from 1 byte to several MB at unaligned
// offsets, across blocks, over the partly filled last block and past the end.
TEST_P(BlockCacheTest, ReadsGiveTheFilesBytes) {
  struct Case {
    uint64_t offset;
    uint32_t count;
  };
  const Case cases[] = {
      {0, 1},
      {big_ + 1, 4095},
      {(1ull << 20) - 1, 2},
      {(3ull << 20) + 77, 300000},
      {(4ull << 20) + 524289, kBypassSize - 1},
      {(5ull << 20) - 12345, kBypassSize},
      {big_ + 3, 3u << 20},
      {kImageBytes - 12346, 12346},
      {kImageBytes - 12346, 50000},
      {kImageBytes - 700000, kBypassSize - 1},
      {kImageBytes - 5, 6u << 20},
      {kImageBytes + 3, 100},
  };
  for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the blocks cached
    for (const Case& c : cases) {
      std::vector<uint8_t> expected(c.count);
      expected.resize(image_.ReadAt(c.offset, expected.data(), c.count));
      uint32_t delivered = 0;
      std::vector<uint8_t> bytes = ReadCached(c.offset, c.count, &delivered);
      ASSERT_EQ(delivered, expected.size()) << c.offset << " " << c.count;
      EXPECT_TRUE(bytes == expected) << c.offset << " " << c.count;
    }
  }
}

// Readers on several threads at once, with blocks evicted under them, all get their bytes.
TEST_P(BlockCacheTest, ConcurrentReadersGetTheirBytes) {
  std::vector<std::thread> readers;
  std::vector<int> wrong(4);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      uint64_t state = 0x9E3779B97F4A7C15ull * (t + 1);
      std::vector<uint8_t> bytes;
      for (int i = 0; i < 150; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t at = big_ + (state >> 24) % (kBigBytes - kBypassSize);
        const uint32_t count = 1 + static_cast<uint32_t>((state >> 8) % (kBypassSize - 1));
        bytes.resize(count);
        if (image_.ReadCached(at, bytes.data(), count) != count || !MatchesPattern(at, bytes))
          ++wrong[t];
        // Far blocks, so that the slots keep changing hands.
        image_.ReadCached(((state >> 40) % 60 + 2) << 20, bytes.data(), 100);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

INSTANTIATE_TEST_SUITE_P(ViewAndBuffers, BlockCacheTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "View" : "Buffers";
                         });

}  // namespace
}  // namespace qv::xiso::block_cache_test
