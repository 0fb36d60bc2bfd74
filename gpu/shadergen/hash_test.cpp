/*
 * Checks Hash64 in two ways: against fixed results, and against a slow reference built from plain
 * byte and 32-bit arithmetic. The reference shares no code with the hash, so a mistake in word
 * loading, folding or block pairing shows as a difference. A last test covers inputs that only
 * their length tells apart, and the use of one result as the next seed.
 */
#include "gpu/shadergen/hash.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::gpu::hash_test {
namespace {

// The definition taken literally: bytes assembled one by one, the 128-bit product
// from 32-bit halves, one 16-byte block per step.
uint64_t ReferenceWord(const uint8_t* p, size_t count) {
  uint64_t v = 0;
  // Bytes 0x61, 0x62 give 0x6261. A count below 8 leaves the high bytes zero, matching the padded
  // tail.
  for (size_t i = 0; i < count; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

uint64_t ReferenceFold(uint64_t a, uint64_t b) {
  uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  // Three terms below 2^32 cannot overflow 64 bits; the carry left above bit 31 goes into hi.
  uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
  uint64_t lo = (ll & 0xFFFFFFFF) | (mid << 32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  return lo ^ hi;
}

uint64_t ReferenceHash(const uint8_t* p, uint64_t n, uint64_t seed) {
  const uint64_t p0 = 0x9e3779b97f4a7c15ull, p1 = 0xe7037ed1a0b428dbull;
  uint64_t h = seed ^ p0, o = 0;
  while (n - o >= 16) {
    h ^= ReferenceWord(p + o + 8, 8);
    h = ReferenceFold(h, ReferenceWord(p + o, 8) ^ p1);
    o += 16;
  }
  uint64_t r = n - o;
  if (r != 0) {
    uint64_t w;
    if (r >= 8) {
      h ^= ReferenceWord(p + n - 8, 8);
      w = ReferenceWord(p + o, 8);
    } else {
      w = ReferenceWord(p + o, r);
    }
    h ^= r;
    h = ReferenceFold(h, w ^ p1);
  }
  h ^= p0;
  return ReferenceFold(h, n ^ p1);
}

uint64_t HashText(const std::string& text, uint64_t seed) {
  return Hash64(text.data(), text.size(), seed);
}

TEST(Hash64, GivesTheWorkedResults) {
  // These values must not be updated to suit a changed hash, since stored file names depend on
  // them. The lengths reach both tail branches, a lone block and the empty input.
  EXPECT_EQ(HashText("abc", kHashSeed), 0xeee34b917f778e7aull);
  EXPECT_EQ(HashText("a", kHashSeed), 0xfc498c125b7cef28ull);
  EXPECT_EQ(HashText("", kHashSeed), 0x65c9baff1f964c07ull);
  EXPECT_EQ(HashText("abcdefgh", kHashSeed), 0x107a7f55178b1ee9ull);
  EXPECT_EQ(HashText("0123456789abcdef", kHashSeed), 0xe0ebf76577b7e857ull);
  EXPECT_EQ(HashText("0123456789abcdefg", kHashSeed), 0x5ea3b2f84e8155b9ull);
  EXPECT_EQ(HashText("abc", 0), 0xc090cd9d3d232033ull);
  // Length 0 never reads the pointer.
  EXPECT_EQ(Hash64(nullptr, 0, kHashSeed), 0x65c9baff1f964c07ull);
}

TEST(Hash64, MatchesTheStepByStepDefinitionForEveryLengthSeedAndAlignment) {
  std::vector<uint8_t> bytes(200);
  // 131 is odd, so all 200 bytes differ and a load from a wrong offset changes the data.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint64_t seeds[] = {0, kHashSeed, ~0ull, 0x8000000000000001ull};
  for (uint64_t seed : seeds) {
    // Up to 33 covers the pair loop, the single block and both kinds of tail.
    for (size_t n = 0; n <= 33; ++n) {
      uint64_t expected = ReferenceHash(bytes.data(), n, seed);
      for (size_t align = 0; align < 8; ++align) {
        // A copy at each offset of a fresh buffer, so the bytes are equal and only the
        // address differs; the exact-size heap block lets the sanitizer see any over-read.
        std::vector<uint8_t> shifted(align + n);
        if (n != 0) std::memcpy(shifted.data() + align, bytes.data(), n);
        ASSERT_EQ(Hash64(shifted.data() + align, n, seed), expected)
            << "length " << n << " seed " << seed << " offset " << align;
      }
    }
  }
  // 63 is one pair, one block and a 15-byte tail.
  for (size_t n : {63u, 64u, 65u, 100u, 200u}) {
    EXPECT_EQ(Hash64(bytes.data(), n, kHashSeed), ReferenceHash(bytes.data(), n, kHashSeed));
  }
}

TEST(Hash64, SeparatesTrailingZerosAndChainsDifferFromConcatenation) {
  const uint8_t zeros[17] = {};
  uint64_t seen[18];
  for (size_t n = 0; n <= 17; ++n) {
    seen[n] = Hash64(zeros, n, kHashSeed);
    for (size_t m = 0; m < n; ++m) EXPECT_NE(seen[m], seen[n]) << m << " vs " << n;
  }
  uint64_t chained = HashText("def", HashText("abc", kHashSeed));
  EXPECT_NE(chained, HashText("abcdef", kHashSeed));
}

}  // namespace
}  // namespace qv::gpu::hash_test
