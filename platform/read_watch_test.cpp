#include "platform/read_watch.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include <gtest/gtest.h>

namespace qv::platform::read_watch_test {
namespace {

constexpr size_t kPage = 0x1000;

struct Noted {
  size_t range, offset;
  std::vector<uint8_t> bytes;
};
// Filled by the reporter inside the handler; the tests read it after the accesses.
std::vector<Noted>* g_noted = nullptr;

void Note(size_t range, size_t offset, const uint8_t* bytes, size_t size) {
  g_noted->push_back({range, offset, std::vector<uint8_t>(bytes, bytes + size)});
}

uint8_t* MapPages(size_t pages) {
  void* p =
      ::mmap(nullptr, pages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

template <typename T>
T Read(const uint8_t* at) {
  return *reinterpret_cast<const volatile T*>(at);
}

// Each address read is noted once, with the bytes it held (as far as its page's end), in the
// order the run reads it; the values read are the memory's; an address first written is not
// noted, even when read after; a pause lets every access through unnoted, and the watch goes
// on after it.
TEST(ReadWatch, NotesEachAddressReadOnceWithItsBytes) {
  std::vector<Noted> noted;
  g_noted = &noted;
  noted.reserve(64);
  uint8_t* a = MapPages(2);
  uint8_t* b = MapPages(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (size_t i = 0; i < 2 * kPage; ++i) a[i] = static_cast<uint8_t>(i * 7);
  const float pi = 3.14159265f;
  std::memcpy(b + 16, &pi, 4);
  const WatchedRange ranges[] = {{a, 2 * kPage}, {b, kPage}};
  ASSERT_TRUE(WatchReads(ranges, Note));
  EXPECT_FALSE(WatchReads(ranges, Note)) << "a second watch";

  EXPECT_EQ(Read<uint32_t>(a + 8), 0x4D463F38u);  // bytes 56, 63, ... of i * 7
  EXPECT_EQ(Read<uint32_t>(a + 8), 0x4D463F38u);
  EXPECT_EQ(Read<float>(b + 16), pi);
  EXPECT_EQ(Read<uint8_t>(a + kPage - 2), static_cast<uint8_t>((kPage - 2) * 7));
  *reinterpret_cast<volatile uint32_t*>(a + kPage + 4) = 5;
  EXPECT_EQ(Read<uint32_t>(a + kPage + 4), 5u);
  PauseReadWatch(true);
  EXPECT_EQ(Read<uint8_t>(a + 100), static_cast<uint8_t>(700));
  PauseReadWatch(false);
  EXPECT_EQ(Read<uint8_t>(a + 200), static_cast<uint8_t>(1400));

  ASSERT_EQ(noted.size(), 4u);
  EXPECT_EQ(noted[0].range, 0u);
  EXPECT_EQ(noted[0].offset, 8u);
  ASSERT_EQ(noted[0].bytes.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(noted[0].bytes[i], static_cast<uint8_t>((8 + i) * 7));
  EXPECT_EQ(noted[1].range, 1u);
  EXPECT_EQ(noted[1].offset, 16u);
  ASSERT_GE(noted[1].bytes.size(), 4u);
  EXPECT_EQ(std::memcmp(noted[1].bytes.data(), &pi, 4), 0);
  EXPECT_EQ(noted[2].offset, kPage - 2);
  EXPECT_EQ(noted[2].bytes.size(), 2u) << "as far as its page's end";
  EXPECT_EQ(noted[3].offset, 200u);
}

// Watches `a`'s page, reads it, then reads the inaccessible page `none`.
void ReadBothPages(uint8_t* a, const uint8_t* none) {
  std::signal(SIGSEGV, SIG_DFL);
  const WatchedRange ranges[] = {{a, kPage}};
  WatchReads(ranges, Note);
  (void)Read<uint8_t>(a);
  std::fputs("the watched page read\n", stderr);
  (void)Read<uint8_t>(none + 8);
}

// A fault outside the watched pages still reaches the handler that was there before.
TEST(ReadWatch, OtherFaultsGoToTheHandlerBefore) {
  std::vector<Noted> noted;
  g_noted = &noted;
  uint8_t* a = MapPages(1);
  uint8_t* none = MapPages(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(none, nullptr);
  ASSERT_EQ(::mprotect(none, kPage, PROT_NONE), 0);
  EXPECT_EXIT(ReadBothPages(a, none), ::testing::KilledBySignal(SIGSEGV), "the watched page read");
}

// Ranges that are not whole pages are refused.
TEST(ReadWatch, RefusesRangesThatAreNotWholePages) {
  uint8_t* a = MapPages(2);
  ASSERT_NE(a, nullptr);
  const WatchedRange offset[] = {{a + 8, kPage}};
  const WatchedRange partial[] = {{a, kPage + 8}};
  EXPECT_FALSE(WatchReads(offset, Note));
  EXPECT_FALSE(WatchReads(partial, Note));
  EXPECT_FALSE(WatchReads({}, Note));
}

}  // namespace
}  // namespace qv::platform::read_watch_test
