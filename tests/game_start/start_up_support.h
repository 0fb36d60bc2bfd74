#pragma once
// What the synthetic start-up's files share: the kernel's exports the image imports, called
// through its thunk table, and the one line each marked stand-in logs the first time it
// answers.

#include "runtime/calling.h"
#include "runtime/guest.h"
#include "tests/game_start/marked_stand_ins.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {

template <class Signature, Convention C = Convention::kStdcall>
GuestFn<Signature, C> Kernel(Env& g, Import import) {
  return {g.Load<u32>(kThunkTable + 4 * import)};
}

// Opens a file of the disc by the kernel's NtCreateFile, as the console library's and the C
// runtime's opens do, with the kernel's disposition and options: its handle, or all ones
// (logging the missing name) when there is none.
constexpr u32 kInvalidHandle = 0xFFFFFFFF;
u32 OpenDiscFile(Env& g, u32 name, u32 access, u32 share, u32 disposition, u32 options,
                 u32 attributes_word);
// The size of an open file, by the kernel's standard information; false when the query fails.
bool DiscFileSize(Env& g, u32 handle, u64& size);

}  // namespace qv::game_start
