/*
 * Folds 64-bit words into a running hash, each by an XOR and then a multiplication that wraps at
 * 64 bits. File hashes start from the seed, while the memory hash goes on from the caller's value,
 * so slices can be chained over several calls.
 */
#include "netplay/lockstep_hash.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "netplay/transfer_files.h"
#include "platform/process.h"
#include "runtime/memory.h"

namespace qv::netplay {
namespace {

constexpr uint64_t kPrime = 0x100000001b3;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kFirstPage = 16;
constexpr uint32_t kSlicePages = 273;
constexpr uint32_t kLastPage = 16383;

uint64_t HashWords(const uint8_t* bytes, size_t size, uint64_t hash) {
  for (size_t at = 0; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);  // the host is little-endian, as the guest
    hash = (hash ^ word) * kPrime;
  }
  return hash;
}

}  // namespace

uint64_t HashFile(const std::filesystem::path& path) {
  OpenedFile file = OpenFile(path, "rb");
  if (!file) return kHashSeed;
  uint64_t hash = kHashSeed;
  std::vector<uint8_t> block(1 << 20);
  for (;;) {
    // fread fills the block but at the end, so words never straddle two blocks.
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) break;
    hash = HashWords(block.data(), got, hash);
  }
  return hash;
}

uint64_t BuildId() {
  // The first call reads the whole executable; threads that call meanwhile wait for that result.
  static const uint64_t id = HashFile(platform::ExecutablePath());
  return id;
}

uint64_t RunningBuildId() {
  return BuildId();
}

uint64_t HashGuestMemorySlice(uint32_t slice, uint64_t hash) {
  const uint8_t* base = memory::Base();
  if (base == nullptr) return hash;
  // Slice 59 starts at page 16 + 273 x 59 = 16123 and would run to 16395, so the loop's second
  // bound cuts it at 16383.
  const uint32_t first = kFirstPage + kSlicePages * (slice % kHashSlices);
  for (uint32_t page = first; page < first + kSlicePages && page <= kLastPage; ++page) {
    const uint32_t address = page * kPageSize;
    // A skipped page leaves the hash as it was, whereas a committed page of zeros still multiplies
    // it 512 times.
    if (!memory::IsCommitted(address)) continue;
    hash = HashWords(base + address, kPageSize, hash);
  }
  return hash;
}

}  // namespace qv::netplay
