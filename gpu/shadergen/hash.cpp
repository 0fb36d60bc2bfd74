/*
 * Folds 16-byte blocks into one 64-bit state through 128-bit products, then mixes in the tail and
 * the total length. The pair loop gives the same result as taking its two blocks one at a time.
 */
#include "gpu/shadergen/hash.h"

#include <cstring>

namespace qv::gpu {
namespace {

constexpr uint64_t kP0 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kP1 = 0xe7037ed1a0b428dbull;

inline uint64_t Word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Fold(uint64_t a, uint64_t b) {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

uint64_t Hash64(const void* data, uint64_t length, uint64_t seed) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = seed ^ kP0;
  uint64_t o = 0;
  // Blocks in pairs: the chain is serial, but the loads and XORs of the second block
  // overlap the first multiplication.
  while (length - o >= 32) {
    uint64_t a0 = Word(p + o), a1 = Word(p + o + 8);
    uint64_t b0 = Word(p + o + 16), b1 = Word(p + o + 24);
    h = Fold(h ^ a1, a0 ^ kP1);
    h = Fold(h ^ b1, b0 ^ kP1);
    o += 32;
  }
  if (length - o >= 16) {
    h = Fold(h ^ Word(p + o + 8), Word(p + o) ^ kP1);
    o += 16;
  }
  uint64_t r = length - o;
  if (r != 0) {
    uint64_t w;
    if (r >= 8) {
      // A tail of 8 to 15 bytes is read as two overlapping words: for r = 10, tail bytes 2 to 9
      // here and 0 to 7 below, never past the end.
      h ^= Word(p + length - 8);
      w = Word(p + o);
    } else {
      uint8_t scratch[8] = {};
      std::memcpy(scratch, p + o, r);
      w = Word(scratch);
    }
    // Zero padding alone would make "a" and "a" plus a zero byte look alike.
    h ^= r;
    h = Fold(h, w ^ kP1);
  }
  h ^= kP0;
  return Fold(h, length ^ kP1);
}

}  // namespace qv::gpu
