#pragma once
// A guest word changed atomically, as an x86 locked instruction changes it. x86 keeps a
// locked operation atomic whatever the word's alignment; the host's atomics need natural
// alignment, so every host atomic on guest memory goes through this word:
//   - a word at a 4-aligned host address: the __atomic builtins on it;
//   - a word inside one aligned 8-byte host word: a 64-bit compare-exchange loop on that
//     8-byte word, changing only the word's four bytes;
//   - a word straddling two aligned 8-byte words (every word that crosses a cache line
//     does): one lock of a process-wide striped set, chosen by the lower 8-byte word, held
//     by every operation on a straddling word there; under it each half is changed by a
//     compare-exchange loop on its 8-byte word, so the neighbouring bytes stay intact.
// Every operation is sequentially consistent, as a locked instruction is a full barrier.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/calling.h"
#include "runtime/guest_view.h"

namespace qv {

namespace detail {

inline std::mutex& StraddleLock(uintptr_t low_word) {
  static std::mutex locks[64];
  return locks[(low_word >> 3) % 64];
}

// Replaces the bytes of `mask` in the aligned 8-byte word by those of `bits`.
inline uint64_t ReplaceBytes(uint64_t* word, uint64_t mask, uint64_t bits) {
  uint64_t old = __atomic_load_n(word, __ATOMIC_SEQ_CST);
  while (!__atomic_compare_exchange_n(word, &old, (old & ~mask) | (bits & mask), false,
                                      __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  return old;
}

}  // namespace detail

class GuestAtomic32 {
 public:
  GuestAtomic32(uint8_t* mem, uint32_t address) : at_(reinterpret_cast<uintptr_t>(mem + address)) {}
  GuestAtomic32(const Env& g, uint32_t address) : GuestAtomic32(g.mem, address) {}
  explicit GuestAtomic32(Ref<u32> field) : GuestAtomic32(field.Mem(), field.Address()) {}
  explicit GuestAtomic32(Ref<s32> field) : GuestAtomic32(field.Mem(), field.Address()) {}

  u32 Load() const {
    if (Aligned()) return __atomic_load_n(Word(), __ATOMIC_SEQ_CST);
    return Update([](u32 old) { return old; });
  }
  // `order` matters for an aligned word only; the other forms are always sequential.
  void Store(u32 value, std::memory_order order = std::memory_order_seq_cst) const {
    if (Aligned()) return __atomic_store_n(Word(), value, static_cast<int>(order));
    Update([value](u32) { return value; });
  }
  // Each returns the value the word held before.
  u32 Exchange(u32 value) const {
    if (Aligned()) return __atomic_exchange_n(Word(), value, __ATOMIC_SEQ_CST);
    return Update([value](u32) { return value; });
  }
  // Writes `desired` when the word holds `expected`, as cmpxchg does.
  u32 CompareExchange(u32 expected, u32 desired) const {
    if (Aligned()) {
      __atomic_compare_exchange_n(Word(), &expected, desired, false, __ATOMIC_SEQ_CST,
                                  __ATOMIC_SEQ_CST);
      return expected;
    }
    return Update([expected, desired](u32 old) { return old == expected ? desired : old; });
  }
  // Wraps, as the guest's addition does.
  u32 FetchAdd(u32 value) const {
    if (Aligned()) return __atomic_fetch_add(Word(), value, __ATOMIC_SEQ_CST);
    return Update([value](u32 old) { return old + value; });
  }
  u32 FetchSub(u32 value) const { return FetchAdd(0u - value); }

 private:
  bool Aligned() const { return at_ % 4 == 0; }
  u32* Word() const { return reinterpret_cast<u32*>(at_); }

  // Writes op(old) and returns old, for the words that are not 4-aligned.
  template <class Op>
  u32 Update(Op op) const {
    const uint32_t shift = static_cast<uint32_t>(at_ % 8) * 8;
    auto* low = reinterpret_cast<uint64_t*>(at_ - at_ % 8);
    if (shift <= 32) {
      uint64_t old = __atomic_load_n(low, __ATOMIC_SEQ_CST);
      for (;;) {
        const u32 value = static_cast<u32>(old >> shift);
        const uint64_t next = (old & ~(uint64_t{0xFFFFFFFF} << shift)) | uint64_t{op(value)}
                                                                             << shift;
        if (__atomic_compare_exchange_n(low, &old, next, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
          return value;
        }
      }
    }
    // The word's low bytes end the lower 8-byte word, its high bytes begin the next.
    std::lock_guard lock(detail::StraddleLock(reinterpret_cast<uintptr_t>(low)));
    uint64_t* high = low + 1;
    const uint32_t high_bits = shift - 32;
    const u32 value = static_cast<u32>(__atomic_load_n(low, __ATOMIC_SEQ_CST) >> shift) |
                      static_cast<u32>(__atomic_load_n(high, __ATOMIC_SEQ_CST) << (32 - high_bits));
    const u32 next = op(value);
    if (next != value) {
      detail::ReplaceBytes(low, ~uint64_t{0} << shift, uint64_t{next} << shift);
      detail::ReplaceBytes(high, (uint64_t{1} << high_bits) - 1, next >> (32 - high_bits));
    }
    return value;
  }

  uintptr_t at_;
};

}  // namespace qv
