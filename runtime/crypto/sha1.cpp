#include "runtime/crypto/sha1.h"

#include <cstring>

namespace qv::crypto {
namespace {

uint32_t Rotl(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

void Compress(uint32_t state[5], const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
           (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void Sha1Init(Sha1& sha) {
  sha.state[0] = 0x67452301;
  sha.state[1] = 0xEFCDAB89;
  sha.state[2] = 0x98BADCFE;
  sha.state[3] = 0x10325476;
  sha.state[4] = 0xC3D2E1F0;
  sha.length = 0;
  std::memset(sha.block, 0, sizeof(sha.block));
}

void Sha1Update(Sha1& sha, const void* data, size_t size) {
  auto* bytes = static_cast<const uint8_t*>(data);
  size_t used = sha.length % 64;
  sha.length += size;
  if (used != 0) {
    size_t take = size < 64 - used ? size : 64 - used;
    std::memcpy(sha.block + used, bytes, take);
    bytes += take;
    size -= take;
    if (used + take < 64) return;
    Compress(sha.state, sha.block);
  }
  for (; size >= 64; bytes += 64, size -= 64) Compress(sha.state, bytes);
  if (size != 0) std::memcpy(sha.block, bytes, size);
}

Sha1Digest Sha1Final(Sha1& sha) {
  uint64_t bit_length = sha.length * 8;
  static const uint8_t kPad[64] = {0x80};
  size_t used = sha.length % 64;
  Sha1Update(sha, kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t length_bytes[8];
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
  Sha1Update(sha, length_bytes, 8);

  Sha1Digest digest;
  for (int i = 0; i < 20; ++i)
    digest[i] = static_cast<uint8_t>(sha.state[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

Sha1Digest Sha1Of(std::span<const uint8_t> bytes) {
  Sha1 sha;
  Sha1Init(sha);
  Sha1Update(sha, bytes.data(), bytes.size());
  return Sha1Final(sha);
}

std::string Sha1Hex(const Sha1Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(40);
  for (uint8_t b : digest) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

}  // namespace qv::crypto
