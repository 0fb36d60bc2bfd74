#pragma once
// HMAC (RFC 2104) over SHA-1 with the message given as up to two pieces.

#include <cstddef>
#include <cstdint>

#include "runtime/crypto/sha1.h"

namespace qv::crypto {

// The keyed hash of piece 1 followed by piece 2; a piece with a null pointer is left
// out. A key longer than the 64-byte block is replaced by its SHA-1 digest.
Sha1Digest HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data1, size_t length1,
                    const uint8_t* data2, size_t length2);

}  // namespace qv::crypto
