#pragma once
// The steps game code takes the image's way: an assertion through the C runtime's report,
// and a case picked through a jump table of the image read at run time.

#include <optional>
#include <span>

#include "runtime/guest.h"

namespace qv::game {

// _assert with the expression and file texts of the image and the line the image's
// line-base word plus `offset` gives, when `condition` fails; 0 stands for a text or a
// line-base word a routine does not have. _assert does not return.
// Inline, with the report out of line: routines assert on every call, and a call that
// only tests a condition costs as much as the test again.
void GuestAssertFailed(Env& g, u32 expression, u32 file, u32 line_word, u32 offset);
inline void GuestAssert(Env& g, bool condition, u32 expression, u32 file, u32 line_word,
                        u32 offset) {
  if (!condition) [[unlikely]] {
    GuestAssertFailed(g, expression, file, line_word, offset);
  }
}

// What JumpTableCase gives when the word matched no case and was called instead.
inline constexpr u32 kJumpedAway = 0xFFFFFFFF;

// Calls the unmatched word through the dispatcher; gives kJumpedAway.
u32 JumpAway(Env& g, u32 word);

// The case the word at table + 4 index selects: the position of the word among `labels`
// (the case labels the routine lists, in its order). A word matching none is called
// through the dispatcher, as the routine's jump to it would go (untranslated code traps),
// and kJumpedAway is given, after which the routine returns; where the routine states the
// case for an unmatched word, `unmatched` gives it instead.
// Inline (routines pick a case per element in their loops) with the jump out of line.
inline u32 JumpTableCase(Env& g, u32 table, u32 index, std::span<const u32> labels,
                         std::optional<u32> unmatched = std::nullopt) {
  const u32 word = g.Load<u32>(table + 4 * index);
  for (u32 i = 0; i < labels.size(); ++i) {
    if (labels[i] == word) return i;
  }
  if (unmatched) return *unmatched;
  return JumpAway(g, word);
}

}  // namespace qv::game
