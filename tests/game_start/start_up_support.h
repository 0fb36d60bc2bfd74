#pragma once
// What the synthetic start-up's files share: the kernel's exports the image imports, called
// through its thunk table, and the one line each marked stand-in logs the first time it
// answers.

#include "runtime/calling.h"
#include "runtime/guest.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {

template <class Signature, Convention C = Convention::kStdcall>
GuestFn<Signature, C> Kernel(Env& g, Import import) {
  return {g.Load<u32>(kThunkTable + 4 * import)};
}

// Logs once, by the name of the image's routine at `entry` (its address where the table has
// no row), that stand-in `index` answers for it.
void Marked(Env& g, u32 index, u32 entry);

}  // namespace qv::game_start
