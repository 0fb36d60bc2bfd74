#pragma once
// SHA-1 (FIPS 180-1) in the usual three steps over a plain state record, so the
// state can be kept anywhere, plus one-shot helpers for whole byte ranges.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qv::crypto {

using Sha1Digest = std::array<uint8_t, 20>;

struct Sha1 {
  uint32_t state[5];
  uint64_t length;  // bytes fed so far
  uint8_t block[64];
};

void Sha1Init(Sha1& sha);
void Sha1Update(Sha1& sha, const void* data, size_t size);
// Pads and gives the digest; the padded state stays behind, so the state is spent until
// it is initialised again.
Sha1Digest Sha1Final(Sha1& sha);

Sha1Digest Sha1Of(std::span<const uint8_t> bytes);
// The digest as 40 lower-case hexadecimal characters.
std::string Sha1Hex(const Sha1Digest& digest);

}  // namespace qv::crypto
