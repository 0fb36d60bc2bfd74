#include "runtime/crypto/hmac_sha1.h"

#include <cstring>

namespace qv::crypto {
namespace {

constexpr size_t kBlock = 64;

void Feed(Sha1& sha, const uint8_t* data, size_t length) {
  if (data != nullptr) Sha1Update(sha, data, length);
}

}  // namespace

Sha1Digest HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data1, size_t length1,
                    const uint8_t* data2, size_t length2) {
  uint8_t block_key[kBlock] = {};
  if (key_length > kBlock) {
    const Sha1Digest digest = Sha1Of({key, key_length});
    std::memcpy(block_key, digest.data(), digest.size());
  } else if (key_length != 0) {
    std::memcpy(block_key, key, key_length);
  }
  uint8_t pad[kBlock];
  Sha1 sha;

  for (size_t i = 0; i < kBlock; ++i) pad[i] = block_key[i] ^ 0x36;
  Sha1Init(sha);
  Sha1Update(sha, pad, kBlock);
  Feed(sha, data1, length1);
  Feed(sha, data2, length2);
  const Sha1Digest inner = Sha1Final(sha);

  for (size_t i = 0; i < kBlock; ++i) pad[i] = block_key[i] ^ 0x5C;
  Sha1Init(sha);
  Sha1Update(sha, pad, kBlock);
  Sha1Update(sha, inner.data(), inner.size());
  return Sha1Final(sha);
}

}  // namespace qv::crypto
