/*
 * Fills a table in guest memory with the addresses of sixteen string routines and implements the
 * five that are the engine's own. Installing stores addresses and nothing more, so a caller
 * reaches a routine by loading its slot and calling what it finds. The five read guest strings a
 * byte at a time, going no further than the terminator, and the case rules cover ASCII letters
 * alone.
 */
#include "engine/pipelines/engine_strings.h"

#include "engine/core/string_functions.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The table's sixteen functions in slot order.
constexpr u32 kTable[] = {
    sym::game::CrtSprintf.address, sym::game::CrtVsprintf.address, sym::game::CrtStrcpy.address,
    sym::game::CrtStrncpy.address, sym::game::CrtStrcat.address,   sym::game::CrtStrncat.address,
    sym::game::StrRChr.address,    sym::game::StrChr.address,      sym::game::CrtStrstr.address,
    sym::game::CrtStrcmp.address,  sym::game::StrICmp.address,     sym::game::CrtStrlen.address,
    sym::game::StrUpr.address,     sym::game::StrLwr.address,      sym::game::CrtStrtok.address,
    sym::game::CrtSscanf.address,
};
// Ties the list to the table's declared size: a missing or extra entry stops the build.
static_assert(sizeof kTable == StringFunctions::kSize);

bool IsUpper(u8 c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(u8 c) {
  return c >= 'a' && c <= 'z';
}
u8 Lowered(u8 c) {
  return IsUpper(c) ? static_cast<u8>(c | 0x20) : c;
}

// Every byte before the terminator changed in place by `change`.
template <class F>
u32 ConvertInPlace(Env& g, u32 string, F change) {
  if (string == 0) return 0;
  for (u32 at = string;; ++at) {
    const u8 c = g.Load<u8>(at);
    if (c == 0) return string;
    g.Store<u8>(at, change(c));
  }
}

}  // namespace

u32 StringFunctionsInstall(Env& g) {
  for (u32 slot = 0; slot < std::size(kTable); ++slot) {
    g.Store<u32>(kStringFunctions + 4 * slot, kTable[slot]);
  }
  return 1;
}

// Nothing is undone: the slots keep their addresses.
void StringFunctionsRemove() {}

// Letters compare as lower case, so '_' against 'B' gives 95 - 98 = -3. A null argument gives 0,
// the same result as equality.
s32 StrICmp(Env& g, u32 first, u32 second) {
  if (first == 0 || second == 0) return 0;
  for (u32 i = 0;; ++i) {
    const u8 a = Lowered(g.Load<u8>(first + i));
    const u8 b = Lowered(g.Load<u8>(second + i));
    if (a != b) return s32{static_cast<s8>(a)} - s32{static_cast<s8>(b)};
    // Equal bytes that are zero mean both strings ended together; a shorter string has already
    // differed above.
    if (a == 0) return 0;
  }
}

u32 StrUpr(Env& g, u32 string) {
  return ConvertInPlace(g, string, [](u8 c) { return IsLower(c) ? static_cast<u8>(c - 32) : c; });
}

u32 StrLwr(Env& g, u32 string) {
  return ConvertInPlace(g, string, Lowered);
}

u32 StrChr(Env& g, u32 string, u32 byte) {
  const u8 wanted = static_cast<u8>(byte);
  for (u32 at = string;; ++at) {
    const u8 c = g.Load<u8>(at);
    // Tested before the terminator so that a search for zero finds the terminator's address.
    if (c == wanted) return at;
    if (c == 0) return 0;
  }
}

u32 StrRChr(Env& g, u32 string, u32 byte) {
  const u8 wanted = static_cast<u8>(byte);
  u32 last = 0;
  for (u32 at = string;; ++at) {
    const u8 c = g.Load<u8>(at);
    if (c == wanted) last = at;
    // The match above comes first here too, so zero gives the terminator's address.
    if (c == 0) return last;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StringFunctionsInstall),
    QV_SYMBOL_ROW(Cdecl, game::StringFunctionsRemove),
    QV_SYMBOL_ROW(Cdecl, game::StrICmp),
    QV_SYMBOL_ROW(Cdecl, game::StrUpr),
    QV_SYMBOL_ROW(Cdecl, game::StrLwr),
    QV_SYMBOL_ROW(Cdecl, game::StrChr),
    QV_SYMBOL_ROW(Cdecl, game::StrRChr),
};

}  // namespace
}  // namespace qv::game
