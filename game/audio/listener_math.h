#pragma once
// The distance arithmetic the audio layer's top forms against the listener as the guest's
// x87 code does: differences stored as floats, squares and sums rounded as the precision
// control asks, and positions handed on as truncated integers.

#include "game/common/guest_text.h"
#include "runtime/cpu.h"
#include "runtime/guest.h"

namespace qv::game {

// The word of the guest C runtime's truncation toward zero.
inline u32 Truncated(f64 value) {
  return static_cast<u32>(Ftol(value));
}

// Sums squares of the differences in the order given, each product and each sum rounded as
// the precision control asks.
class SquareSum {
 public:
  explicit SquareSum(const Env& g) : g_(g) {}
  void Add(f32 difference) {
    const f64 d = difference;
    const f64 square = cpu::ApplyPrecision(g_.ctx, d * d);
    sum_ = first_ ? square : cpu::ApplyPrecision(g_.ctx, sum_ + square);
    first_ = false;
  }
  // The sum as the guest stores it, a float.
  f32 Stored() const { return static_cast<f32>(sum_); }

 private:
  const Env& g_;
  f64 sum_ = 0;
  bool first_ = true;
};

}  // namespace qv::game
