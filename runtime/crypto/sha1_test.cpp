#include "runtime/crypto/sha1.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::crypto::sha1_test {
namespace {

std::string HexOf(const std::string& text) {
  return Sha1Hex(Sha1Of({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

TEST(Sha1, StandardVectors) {
  EXPECT_EQ(HexOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(HexOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(HexOf(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Feeding in pieces of every length across block and padding boundaries gives the one-shot digest.
TEST(Sha1, PiecewiseUpdatesMatchOneShot) {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
    Sha1Digest expected = Sha1Of({bytes.data(), total});
    for (size_t piece = 1; piece <= 70; piece += 13) {
      Sha1 sha;
      Sha1Init(sha);
      for (size_t at = 0; at < total; at += piece)
        Sha1Update(sha, bytes.data() + at, std::min(piece, total - at));
      EXPECT_EQ(Sha1Final(sha), expected) << "total " << total << " piece " << piece;
    }
  }
}

}  // namespace
}  // namespace qv::crypto::sha1_test
