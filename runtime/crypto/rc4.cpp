#include "runtime/crypto/rc4.h"

#include <utility>

namespace qv::crypto {

void Rc4Key(Rc4State& state, const uint8_t* key, size_t length) {
  for (int n = 0; n < 256; ++n) state.permutation[n] = static_cast<uint8_t>(n);
  state.i = 0;
  state.j = 0;
  if (length == 0) return;
  uint8_t j = 0;
  for (size_t n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + state.permutation[n] + key[n % length]);
    std::swap(state.permutation[n], state.permutation[j]);
  }
}

void Rc4Crypt(Rc4State& state, uint8_t* data, size_t length) {
  uint8_t i = state.i;
  uint8_t j = state.j;
  uint8_t* s = state.permutation;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    data[n] ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
  state.i = i;
  state.j = j;
}

}  // namespace qv::crypto
