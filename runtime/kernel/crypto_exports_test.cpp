#include "runtime/kernel/crypto_exports.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/crypto/sha1.h"
#include "runtime/kernel/testing/export_calls.h"

namespace qv::kernel::crypto_exports_test {
namespace {

constexpr testing::ExportName kShaInit = "XcSHAInit", kShaUpdate = "XcSHAUpdate",
                              kShaFinal = "XcSHAFinal";
constexpr testing::ExportName kRc4Key = "XcRC4Key", kRc4Crypt = "XcRC4Crypt", kHmac = "XcHMAC";

class CryptoExports : public testing::ExportFixture {
 protected:
  uint32_t NewContext() {
    const uint32_t context = Allocate(Sha1Context::kSize);
    std::memset(mem + context, 0xCC, Sha1Context::kSize);
    EXPECT_EQ(Stdcall(kShaInit, {context}).eax, 0u);
    return context;
  }
  std::string Digest(uint32_t context) {
    const uint32_t digest = Allocate(20);
    EXPECT_EQ(Stdcall(kShaFinal, {context, digest}).eax, 0u);
    crypto::Sha1Digest bytes;
    std::memcpy(bytes.data(), mem + digest, 20);
    return crypto::Sha1Hex(bytes);
  }
  // The digest of the text fed in pieces of the given sizes (the rest in one last piece).
  std::string ShaInPieces(const std::string& text, const std::vector<uint32_t>& pieces) {
    const uint32_t context = NewContext();
    const uint32_t data = PlantBytes(text.data(), static_cast<uint32_t>(text.size()));
    uint32_t at = 0;
    for (uint32_t piece : pieces) {
      EXPECT_EQ(Stdcall(kShaUpdate, {context, data + at, piece}).eax, 0u);
      at += piece;
    }
    Stdcall(kShaUpdate, {context, data + at, static_cast<uint32_t>(text.size()) - at});
    return Digest(context);
  }
  std::string Hmac(uint32_t key, uint32_t key_length, uint32_t data1, uint32_t length1,
                   uint32_t data2, uint32_t length2) {
    const uint32_t digest = Allocate(20);
    EXPECT_EQ(Stdcall(kHmac, {key, key_length, data1, length1, data2, length2, digest}).eax, 0u);
    return Bytes(digest, 20);
  }
  uint32_t Rc4(const std::string& key) {
    const uint32_t state = Allocate(Rc4Context::kSize);
    std::memset(mem + state, 0xCC, Rc4Context::kSize);
    const uint32_t k = PlantBytes(key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(Stdcall(kRc4Key, {state, static_cast<uint32_t>(key.size()), k}).eax, 0u);
    return state;
  }
};

TEST_F(CryptoExports, ShaInitSetsTheChainingValuesAndZeroesTheRest) {
  const uint32_t context = NewContext();
  const uint32_t expected[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Load<uint32_t>(mem, context + 4 * i), expected[i]);
  for (uint32_t at = 20; at < Sha1Context::kSize; ++at) EXPECT_EQ(mem[context + at], 0) << at;
  EXPECT_EQ(Digest(context), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(CryptoExports, ShaGivesTheFips180DigestsWhateverTheSplit) {
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string block(64, 'x');
  struct Case {
    const std::string& text;
    std::vector<uint32_t> pieces;
    const char* digest;
  };
  const std::string abc = "abc";
  const Case cases[] = {
      {abc, {}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {abc, {1, 1}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {abc, {0, 3}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {two_blocks, {}, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {two_blocks, {55}, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {two_blocks, {1, 2, 3, 5, 8, 13, 21}, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShaInPieces(c.text, c.pieces), c.digest) << c.text << " in " << c.pieces.size();
  }
  EXPECT_EQ(ShaInPieces(block, {1}), ShaInPieces(block, {}));  // 1 then 63 bytes
  EXPECT_EQ(ShaInPieces(block, {63}), ShaInPieces(block, {}));
}

TEST_F(CryptoExports, ShaOfAMillionBytesInThousandByteUpdates) {
  const uint32_t context = NewContext();
  const uint32_t data = PlantString(std::string(1000, 'a'));
  for (int i = 0; i < 1000; ++i) Stdcall(kShaUpdate, {context, data, 1000});
  EXPECT_EQ(Load<uint64_t>(mem, context + 24), 1000000u);
  EXPECT_EQ(Digest(context), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_F(CryptoExports, ShaFinalLeavesThePaddedState) {
  const uint32_t context = NewContext();
  Stdcall(kShaUpdate, {context, PlantString("abc"), 3});
  Digest(context);
  EXPECT_EQ(Load<uint64_t>(mem, context + 24), 64u);     // 3 bytes, padding, 8 length bytes
  EXPECT_EQ(Load<uint32_t>(mem, context), 0xA9993E36u);  // the digest's first word
  EXPECT_EQ(Load<uint32_t>(mem, context + 20), 0u);
}

TEST_F(CryptoExports, HmacPiecesAndLongKeys) {
  const std::string data = "what do ya want for nothing?";
  const uint32_t key = PlantString("Jefe");
  const uint32_t d = PlantString(data);
  const auto size = static_cast<uint32_t>(data.size());
  const std::string whole = Hmac(key, 4, d, size, 0, 0);
  EXPECT_EQ(crypto::Sha1Hex(*reinterpret_cast<const crypto::Sha1Digest*>(whole.data())),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(Hmac(key, 4, d, 10, d + 10, size - 10), whole);
  EXPECT_EQ(Hmac(key, 4, 0, 10, d, size), whole);  // a data pointer of 0 leaves that piece out

  std::string long_key(65, '\0');
  for (size_t i = 0; i < long_key.size(); ++i) long_key[i] = static_cast<char>(i * 3 + 1);
  const uint32_t k65 = PlantBytes(long_key.data(), 65);
  const crypto::Sha1Digest hashed =
      crypto::Sha1Of({reinterpret_cast<const uint8_t*>(long_key.data()), 65});
  const uint32_t k20 = PlantBytes(hashed.data(), 20);
  EXPECT_EQ(Hmac(k65, 65, d, size, 0, 0), Hmac(k20, 20, d, size, 0, 0));
}

TEST_F(CryptoExports, Rc4KeepsItsIndicesBetweenCalls) {
  const uint32_t state = Rc4("Key");
  EXPECT_EQ(mem[state + 256], 0);
  EXPECT_EQ(mem[state + 257], 0);
  const uint32_t text = PlantString("Plaintext");
  EXPECT_EQ(Stdcall(kRc4Crypt, {state, 9, text}).eax, 0u);
  EXPECT_EQ(Bytes(text, 9), "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3");
  EXPECT_EQ(mem[state + 256], 9);

  const std::string message = "twelve bytes";
  const uint32_t one = PlantString(message);
  const uint32_t split = PlantString(message);
  Stdcall(kRc4Crypt, {Rc4("Secret"), 12, one});
  const uint32_t split_state = Rc4("Secret");
  Stdcall(kRc4Crypt, {split_state, 5, split});
  Stdcall(kRc4Crypt, {split_state, 7, split + 5});
  EXPECT_EQ(Bytes(split, 12), Bytes(one, 12));
  EXPECT_NE(Bytes(one, 12), message);
}

TEST_F(CryptoExports, TheOtherExportsAnswerWithoutCryptography) {
  const uint32_t block = PlantString("0123456789abcdef");
  const std::string before = Bytes(block, 16);
  EXPECT_EQ(Stdcall("XcVerifyPKCS1Signature", {block, block, block}).eax, 1u);
  EXPECT_EQ(Stdcall("XcModExp", {block, block, block, block, block}).eax, 0u);
  EXPECT_EQ(Stdcall("XcDESKeyParity", {block, 16}).eax, 0u);
  EXPECT_EQ(Stdcall("XcKeyTable", {0, block, block}).eax, 0u);
  EXPECT_EQ(Bytes(block, 16), before);

  const uint32_t output = PlantString("................");
  const uint32_t feedback = PlantString("feedback");
  EXPECT_EQ(Stdcall("XcBlockCryptCBC", {0, 10, output, block, 0, 1, feedback}).eax, 0u);
  EXPECT_EQ(Bytes(output, 16), "0123456789......");
  EXPECT_EQ(Bytes(feedback, 8), "feedback");
  EXPECT_EQ(Stdcall("XcBlockCryptCBC", {0, 16, block, block, 0, 0, feedback}).eax, 0u);
  EXPECT_EQ(Bytes(block, 16), before);
}

}  // namespace
}  // namespace qv::kernel::crypto_exports_test
