#include "platform/read_watch.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <emmintrin.h>
#include <gtest/gtest.h>

#include "platform/host_files.h"
#include "platform/testing/xvfb.h"

namespace qv::platform::read_watch_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPage = 0x1000;

struct Noted {
  size_t range, offset;
  std::vector<uint8_t> bytes;
  std::string where;
};
// Filled by the reporter inside the handler; the tests read it after the accesses.
std::vector<Noted>* g_noted = nullptr;

void Note(const ReadNote& note) {
  g_noted->push_back({note.range, note.offset,
                      std::vector<uint8_t>(note.bytes, note.bytes + note.size), note.where});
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

// `pages` fresh pages holding i * step + first at byte i, watched as the one range, their
// notes into `noted`; null when they cannot be had.
uint8_t* WatchFilledPages(size_t pages, uint8_t step, uint8_t first, std::vector<Noted>& noted) {
  g_noted = &noted;
  noted.reserve(64);
  uint8_t* a = MapPages(pages);
  if (a == nullptr) return nullptr;
  for (size_t i = 0; i < pages * kPage; ++i) a[i] = static_cast<uint8_t>(i * step + first);
  const WatchedRange ranges[] = {{a, pages * kPage}};
  return WatchReads(ranges, Note) ? a : nullptr;
}

// The offsets of range 0 that the notes cover, each once.
std::set<size_t> NotedOffsets(const std::vector<Noted>& noted) {
  std::set<size_t> out;
  for (const Noted& n : noted) {
    EXPECT_EQ(n.range, 0u);
    for (size_t i = 0; i < n.bytes.size(); ++i) EXPECT_TRUE(out.insert(n.offset + i).second);
  }
  return out;
}

std::set<size_t> Span(size_t from, size_t to) {
  std::set<size_t> out;
  for (size_t i = from; i < to; ++i) out.insert(i);
  return out;
}

std::set<size_t> Without(std::set<size_t> all, const std::set<size_t>& taken) {
  for (const size_t i : taken) all.erase(i);
  return all;
}

// Each byte read is noted once, with the byte it held, in runs in the order the run reads them;
// the values read are the memory's; a byte first written is not noted, even when read after; a
// pause lets every access through unnoted, and the watch goes on after it. The notes name the
// code that read, this program first.
TEST(ReadWatch, NotesEachByteReadOnceWithItsValue) {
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
  EXPECT_EQ(Read<uint16_t>(a + 10), 0x4D46u) << "bytes noted already";
  EXPECT_EQ(Read<float>(b + 16), pi);
  EXPECT_EQ(Read<uint8_t>(a + kPage - 2), static_cast<uint8_t>((kPage - 2) * 7));
  *reinterpret_cast<volatile uint32_t*>(a + kPage + 4) = 5;
  EXPECT_EQ(Read<uint32_t>(a + kPage + 4), 5u);
  PauseReadWatch(true);
  EXPECT_EQ(Read<uint8_t>(a + 100), static_cast<uint8_t>(700));
  PauseReadWatch(false);
  EXPECT_EQ(Read<uint64_t>(a + kPage + 2) >> 56, static_cast<uint8_t>((kPage + 9) * 7))
      << "the bytes written are the run's, the others the memory's";

  ASSERT_EQ(noted.size(), 5u);
  EXPECT_EQ(noted[0].range, 0u);
  EXPECT_EQ(noted[0].offset, 8u);
  ASSERT_EQ(noted[0].bytes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(noted[0].bytes[i], static_cast<uint8_t>((8 + i) * 7));
  EXPECT_EQ(noted[1].range, 1u);
  EXPECT_EQ(noted[1].offset, 16u);
  ASSERT_EQ(noted[1].bytes.size(), 4u);
  EXPECT_EQ(std::memcmp(noted[1].bytes.data(), &pi, 4), 0);
  EXPECT_EQ(noted[2].offset, kPage - 2);
  EXPECT_EQ(noted[2].bytes.size(), 1u);
  // The load of 8 bytes at +2 of the second page covers 2..9: 4..7 were written first.
  EXPECT_EQ(noted[3].offset, kPage + 2);
  EXPECT_EQ(noted[3].bytes.size(), 2u);
  EXPECT_EQ(noted[4].offset, kPage + 8);
  EXPECT_EQ(noted[4].bytes.size(), 2u);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const Noted& n : noted)
    EXPECT_EQ(n.where.rfind(self + "+0x", 0), 0u) << "read by this program: " << n.where;
}

// A 16-byte vector load is noted over its 16 bytes; an add to memory reads before it writes, so
// it is noted, and what it wrote is the run's after; a string move of 8-byte elements whose
// source crosses a page's end notes each element's bytes on both pages, and one whose target is
// watched notes nothing, nor the reads of what it wrote.
TEST(ReadWatch, NotesTheWholeOfVectorsReadModifyWritesAndStringMoves) {
  std::vector<Noted> noted;
  uint8_t* a = WatchFilledPages(2, 3, 1, noted);
  ASSERT_NE(a, nullptr);

  const __m128i vector = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 0x41));
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vector);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(lanes[i], static_cast<uint8_t>((0x41 + i) * 3 + 1));
  EXPECT_EQ(NotedOffsets(noted), Span(0x41, 0x51)) << "the vector load";
  EXPECT_EQ(noted.size(), 1u);

  noted.clear();
  auto* counter = reinterpret_cast<uint32_t*>(a + 0x80);
  uint32_t before = 0;
  for (int i = 3; i >= 0; --i) before = before << 8 | static_cast<uint8_t>((0x80 + i) * 3 + 1);
  asm volatile("addl $1, %0" : "+m"(*counter));
  EXPECT_EQ(Read<uint32_t>(a + 0x80), before + 1);
  EXPECT_EQ(NotedOffsets(noted), Span(0x80, 0x84)) << "the add to memory";
  EXPECT_EQ(noted.size(), 1u);
  if (!noted.empty()) {
    EXPECT_EQ(noted[0].bytes[0], static_cast<uint8_t>(0x80 * 3 + 1)) << "the value before the add";
  }

  noted.clear();
  uint64_t copied[3] = {};
  const uint8_t* from = a + kPage - 12;
  uint64_t* to = copied;
  uint64_t count = 3;
  asm volatile("cld\n\trep movsq" : "+S"(from), "+D"(to), "+c"(count) : : "memory");
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copied)[i],
              static_cast<uint8_t>((kPage - 12 + i) * 3 + 1));
  }
  EXPECT_EQ(NotedOffsets(noted), Span(kPage - 12, kPage + 12)) << "the string move's source";

  noted.clear();
  const uint64_t source[2] = {0x1111111111111111u, 0x2222222222222222u};
  const uint64_t* in = source;
  auto* out = reinterpret_cast<uint64_t*>(a + kPage - 8);
  count = 2;
  asm volatile("cld\n\trep movsq" : "+S"(in), "+D"(out), "+c"(count) : : "memory");
  EXPECT_EQ(Read<uint64_t>(a + kPage - 8), source[0]);
  EXPECT_EQ(Read<uint64_t>(a + kPage), source[1]);
  EXPECT_TRUE(noted.empty()) << "the string move's target, then read";
}

// The child's side of the copies' test: copies a 64-byte and a 68-byte block of a watched page
// with the C library's copy, each after writing part of it, and writes the offsets noted, one
// a line, to the file QV_READ_WATCH_COPIES names.
TEST(ReadWatch, CopiesInAChild) {
  const char* out_path = std::getenv("QV_READ_WATCH_COPIES");
  if (out_path == nullptr) GTEST_SKIP() << "run by NotesEveryByteACopyReadsUnderEachRoutine";
  std::vector<Noted> noted;
  g_noted = &noted;
  noted.reserve(512);
  uint8_t* a = MapPages(1);
  ASSERT_NE(a, nullptr);
  for (size_t i = 0; i < kPage; ++i) a[i] = static_cast<uint8_t>(i);
  const WatchedRange ranges[] = {{a, kPage}};
  ASSERT_TRUE(WatchReads(ranges, Note));
  // Through a pointer the compiler cannot see through, so that the copy is the library's.
  void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
  uint8_t target[128];
  std::memset(a + 0x100 + 8, 0xAA, 8);
  copy(target, a + 0x100, 64);
  std::memset(a + 0x203 + 32, 0xBB, 8);
  copy(target, a + 0x203, 68);
  std::ofstream out(out_path);
  for (const size_t offset : NotedOffsets(noted)) out << offset << '\n';
}

std::set<size_t> CopiesNotedInAChild(const char* tunables) {
  const fs::path out =
      fs::temp_directory_path() / ("read_watch_copies_" + std::to_string(::getpid()) + ".txt");
  std::vector<std::string> env = {"QV_READ_WATCH_COPIES=" + out.string(),
                                  std::string("GLIBC_TUNABLES=") + tunables};
  const int pid = testing::StartChild(fs::read_symlink("/proc/self/exe").string(),
                                      {"--gtest_filter=ReadWatch.CopiesInAChild"}, env);
  int exit_code = -1;
  EXPECT_TRUE(pid > 0 && testing::WaitForChild(pid, 60000, exit_code));
  EXPECT_EQ(exit_code, 0) << "the child failed";
  std::set<size_t> offsets;
  std::ifstream in(out);
  for (size_t offset; in >> offset;) offsets.insert(offset);
  fs::remove(out);
  return offsets;
}

// The bytes a copy reads are noted whichever routine the C library picked for the processor:
// its default one and its plain SSE2 one note every byte of a 64-byte and a 68-byte block but
// those written first. (Without SSSE3 taken away the library picks, on a processor whose
// unaligned copies it does not count as fast, a routine that loads the aligned 16-byte blocks
// around a copy: it reads bytes outside the block, and the watch notes them.)
TEST(ReadWatch, NotesEveryByteACopyReadsUnderEachRoutine) {
  std::set<size_t> expected = Without(Span(0x100, 0x140), Span(0x108, 0x110));
  for (const size_t i : Without(Span(0x203, 0x247), Span(0x223, 0x22B))) expected.insert(i);
  EXPECT_EQ(CopiesNotedInAChild(""), expected) << "the default routine";
  EXPECT_EQ(CopiesNotedInAChild("glibc.cpu.hwcaps=-AVX2,-AVX,-AVX512F,-AVX_Fast_Unaligned_Load,"
                                "-ERMS,-FSRM,-SSSE3"),
            expected)
      << "the plain SSE2 routine";
}

// A read on another thread is noted as the first thread's are, and a file's read into a
// watched page and a write from one move every byte, where the kernel would refuse the closed
// pages: the write is noted as a read of the bytes it sends, named by the host file's routine,
// and the bytes the read brought in are the run's own, noted by no later read.
TEST(ReadWatch, NotesOtherThreadsAndHostTransfers) {
  std::vector<Noted> noted;
  uint8_t* a = WatchFilledPages(3, 5, 0, noted);
  ASSERT_NE(a, nullptr);

  uint32_t read_there = 0;
  std::thread([&] { read_there = Read<uint32_t>(a + 0x30); }).join();
  EXPECT_EQ(read_there, Read<uint32_t>(a + 0x30));
  EXPECT_EQ(NotedOffsets(noted), Span(0x30, 0x34)) << "the other thread's read";

  noted.clear();
  const fs::path path =
      fs::temp_directory_path() / ("read_watch_file_" + std::to_string(::getpid()) + ".bin");
  auto file = HostFile::Open(path, HostOpenMode::kCreateReadWrite);
  ASSERT_NE(file, nullptr);
  // From the first page's last 16 bytes into the second's first 16.
  EXPECT_EQ(file->WriteAt(0, a + kPage - 16, 32), 32u);
  EXPECT_EQ(NotedOffsets(noted), Span(kPage - 16, kPage + 16)) << "the file's write";
  if (!noted.empty()) {
    EXPECT_NE(noted[0].where.substr(0, noted[0].where.find(" ")).find("libplatform"),
              std::string::npos)
        << noted[0].where;
  }
  std::vector<uint8_t> sent(32);
  PauseReadWatch(true);
  std::memcpy(sent.data(), a + kPage - 16, 32);
  PauseReadWatch(false);

  noted.clear();
  EXPECT_EQ(file->ReadAt(0, a + 2 * kPage - 8, 32), 32u) << "the file's read";
  EXPECT_EQ(Read<uint64_t>(a + 2 * kPage - 8) & 0xFF, sent[0]);
  EXPECT_EQ(Read<uint64_t>(a + 2 * kPage + 16) >> 56, sent[31]);
  EXPECT_TRUE(noted.empty()) << "the bytes the file's read brought are the run's";
  file.reset();
  fs::remove(path);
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
