#pragma once
// How a function the game can call takes its arguments and leaves its result: the
// calling convention, the entry steps of the runtime's own functions, and the shape
// record that tests check calls against.

#include <cstdint>

namespace qv {

enum class Convention : uint8_t {
  kCdecl,        // stack arguments, the caller removes them
  kStdcall,      // stack arguments, the callee removes them
  kThiscall,     // this in ecx, stack arguments removed by the callee
  kFastcall,     // the first two word arguments in ecx and edx, the rest removed by the callee
  kRegister,     // arguments in named registers, stack arguments removed by the caller
  kRegisterPop,  // arguments in named registers, stack arguments removed by the callee
};

enum class Entry : uint8_t {
  kGuest,          // translated and game code: no entry step; void leaves eax alone
  kRuntime,        // kernel exports and library replacements: the gate check; void stores 0
  kRuntimeNoGate,  // DbgPrint, RtlSprintf, RtlSnprintf and InterlockedCompareExchange
};

enum class ResultKind : uint8_t { kNone, kEax, kEdxEax, kSt0 };

struct CallShape {
  Convention convention = Convention::kCdecl;
  Entry entry = Entry::kGuest;
  ResultKind result = ResultKind::kNone;
  uint8_t stack_words = 0;
  uint8_t register_args = 0;  // bit i: general register i (encoding order) holds an argument
  bool known = false;         // false for hand-made host functions of unknown shape

  constexpr bool CalleePops() const {
    return convention == Convention::kStdcall || convention == Convention::kThiscall ||
           convention == Convention::kFastcall || convention == Convention::kRegisterPop;
  }
  // What the function adds to esp: the return address, and its arguments if it pops them.
  constexpr uint32_t PopBytes() const { return 4 + (CalleePops() ? 4u * stack_words : 0u); }
};

}  // namespace qv
