#pragma once
// Little-endian bytes of a stream payload built word by word for tests: words, halves,
// bytes and floats in file order, runs of counted words, and other such runs appended.

#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::game::testing {

struct Bytes {
  std::vector<u8> b;
  Bytes& U(u32 v) {
    const u8* p = reinterpret_cast<const u8*>(&v);
    b.insert(b.end(), p, p + 4);
    return *this;
  }
  Bytes& H(u16 v) {
    const u8* p = reinterpret_cast<const u8*>(&v);
    b.insert(b.end(), p, p + 2);
    return *this;
  }
  Bytes& B(u8 v) {
    b.push_back(v);
    return *this;
  }
  Bytes& F(f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return U(w);
  }
  Bytes& Words(std::initializer_list<u32> words) {
    for (const u32 w : words) U(w);
    return *this;
  }
  // `words` words counting up from `first`.
  Bytes& Fill(u32 words, u32 first) {
    for (u32 i = 0; i < words; ++i) U(first + i);
    return *this;
  }
  Bytes& Append(const std::vector<u8>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

}  // namespace qv::game::testing
