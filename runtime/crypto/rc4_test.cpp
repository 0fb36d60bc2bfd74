#include "runtime/crypto/rc4.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::crypto::rc4_test {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

std::string Encrypt(const std::string& key, std::string text) {
  Rc4State state;
  Rc4Key(state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
  Rc4Crypt(state, reinterpret_cast<uint8_t*>(text.data()), text.size());
  return Hex(text);
}

TEST(Rc4, PublishedVectors) {
  EXPECT_EQ(Encrypt("Key", "Plaintext"), "BBF316E8D940AF0AD3");
  EXPECT_EQ(Encrypt("Wiki", "pedia"), "1021BF0420");
  EXPECT_EQ(Encrypt("Secret", "Attack at dawn"), "45A01F645FC35B383552544B9BF5");
}

TEST(Rc4, AnEmptyKeyLeavesTheStartingPermutation) {
  Rc4State state;
  state.i = state.j = 9;
  Rc4Key(state, nullptr, 0);
  for (int n = 0; n < 256; ++n) EXPECT_EQ(state.permutation[n], n);
  EXPECT_EQ(state.i, 0);
  EXPECT_EQ(state.j, 0);
}

}  // namespace
}  // namespace qv::crypto::rc4_test
