/*
 * Puts a host function object behind a guest entry point. The constructor claims a slot whose
 * function leads to Run, works out the call's shape and places the function at the entry; the
 * destructor gives the slot back. On a guest call Run gathers the words, hands them to the body,
 * stores the answer and then pops the stack.
 */
#include "engine/testing/words_fake.h"

#include <cstdlib>
#include <utility>

#include "engine/testing/fake.h"

namespace qv::testing {

WordsFake::WordsFake(u32 entry, Convention convention, uint32_t words, Gives gives, Body body)
    : convention_(convention), words_(words), gives_(gives), body_(std::move(body)) {
  // Only the conventions whose words all lie on the stack, or this in ecx first.
  if (convention != Convention::kCdecl && convention != Convention::kStdcall &&
      convention != Convention::kThiscall) {
    std::abort();
  }
  // The object pointer counts as a word, so three words mean two on the stack; with 0 the words -
  // 1 below would wrap around.
  if (convention == Convention::kThiscall && words == 0) std::abort();
  // The slot's function captures this, so the object must stay at one address until the destructor
  // releases the slot.
  const HostFunction function =
      detail::ClaimFakeSlot([this](X86Context& ctx, uint8_t* mem) { Run(ctx, mem); }, slot_);
  const ResultKind result = gives == Gives::kWord     ? ResultKind::kEax
                            : gives == Gives::kDouble ? ResultKind::kSt0
                                                      : ResultKind::kNone;
  const uint32_t stack_words = convention == Convention::kThiscall ? words - 1 : words;
  const CallShape shape{convention, Entry::kGuest, result, static_cast<uint8_t>(stack_words),
                        0,          true};
  address_ = detail::PlaceFake(function, entry, shape);
}

WordsFake::~WordsFake() {
  detail::ReleaseFakeSlot(slot_);
}

void WordsFake::Run(X86Context& ctx, uint8_t* mem) {
  // Taken before the body runs, since guest calls made through g may move ctx.esp; the argument
  // loads and the final pop both count from it.
  const u32 entry_esp = ctx.esp;
  const bool method = convention_ == Convention::kThiscall;
  const uint32_t stack_words = method ? words_ - 1 : words_;
  std::vector<u32> words;
  words.reserve(words_);
  if (method) words.push_back(ctx.ecx);
  for (uint32_t i = 0; i < stack_words; ++i) words.push_back(Load<u32>(mem, entry_esp + 4 + 4 * i));
  Env g{ctx, mem};
  const WordsAnswer answer = body_(g, words);
  if (gives_ == Gives::kWord) qv::detail::StoreResult<u32>(ctx, answer.word);
  if (gives_ == Gives::kDouble) qv::detail::StoreResult<f64>(ctx, answer.value);
  const CallShape shape{
      convention_, Entry::kGuest, ResultKind::kNone, static_cast<uint8_t>(stack_words), 0, true};
  ctx.esp = entry_esp + shape.PopBytes();
}

}  // namespace qv::testing
