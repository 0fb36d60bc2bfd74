#pragma once
// The RC4 stream cipher over a 258-byte state: the permutation, then the indices i and j,
// laid out as the console's guest record.

#include <cstddef>
#include <cstdint>

namespace qv::crypto {

struct Rc4State {
  uint8_t permutation[256];
  uint8_t i;
  uint8_t j;
};
static_assert(sizeof(Rc4State) == 258);

// The key schedule, the key repeated over 256 bytes; i and j start at 0. An empty key
// leaves the starting permutation unmixed.
void Rc4Key(Rc4State& state, const uint8_t* key, size_t length);
// XORs the keystream over the bytes in place; i and j carry on from call to call.
void Rc4Crypt(Rc4State& state, uint8_t* data, size_t length);

}  // namespace qv::crypto
