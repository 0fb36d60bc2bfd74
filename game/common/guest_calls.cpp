/*
 * Reports failed guest assertions through the C runtime and calls jump-table words that match no
 * listed case.
 */
#include "game/common/guest_calls.h"

#include "game/common/library_entries.h"
#include "symbols/image.h"

namespace qv::game {

void GuestAssertFailed(Env& g, u32 expression, u32 file, u32 line_word, u32 offset) {
  const u32 base = line_word != 0 ? g.Load<u32>(line_word) : 0;
  g.Call(sym::game::CrtAssert, expression, file, base + offset);
}

u32 JumpAway(Env& g, u32 word) {
  dispatch::CallIndirect(g.ctx, g.mem, word);
  return kJumpedAway;
}

}  // namespace qv::game
