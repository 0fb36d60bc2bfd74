#include "runtime/crypto/hmac_sha1.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::crypto::hmac_sha1_test {
namespace {

std::string Hmac(const std::string& key, const std::string& data) {
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  const auto* d = reinterpret_cast<const uint8_t*>(data.data());
  return Sha1Hex(HmacSha1(k, key.size(), d, data.size(), nullptr, 0));
}

std::string Ramp(int from, int to) {
  std::string bytes;
  for (int b = from; b <= to; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(HmacSha1, Rfc2202Vectors) {
  struct Case {
    std::string key, data, digest;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Ramp(1, 25), std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hmac(c.key, c.data), c.digest) << c.data;
}

TEST(HmacSha1, TwoPiecesHashAsTheirConcatenation) {
  const std::string data = "what do ya want for nothing?";
  const auto* d = reinterpret_cast<const uint8_t*>(data.data());
  const auto* key = reinterpret_cast<const uint8_t*>("Jefe");
  const Sha1Digest whole = HmacSha1(key, 4, d, data.size(), nullptr, 0);
  for (size_t split = 0; split <= data.size(); split += 7) {
    EXPECT_EQ(HmacSha1(key, 4, d, split, d + split, data.size() - split), whole) << split;
  }
  EXPECT_EQ(HmacSha1(key, 4, nullptr, 99, d, data.size()), whole);
}

}  // namespace
}  // namespace qv::crypto::hmac_sha1_test
