#pragma once
// The engine globals' string-function table (+0xF0), filled at engine initialisation with
// the C library's string routines and the engine's own five. The formatting and scanning
// words are typed with their fixed arguments; a caller passing more calls through a GuestFn
// of its own signature at the word.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct StringFunctions : GuestRecord<64> {
  auto format() const { return Field<GuestFn<s32(u32, u32)>, 0x00>(); }            // sprintf
  auto format_list() const { return Field<GuestFn<s32(u32, u32, u32)>, 0x04>(); }  // vsprintf
  auto copy() const { return Field<GuestFn<u32(u32, u32)>, 0x08>(); }  // (destination, source)
  auto copy_limited() const { return Field<GuestFn<u32(u32, u32, u32)>, 0x0C>(); }
  auto append() const { return Field<GuestFn<u32(u32, u32)>, 0x10>(); }
  auto append_limited() const { return Field<GuestFn<u32(u32, u32, u32)>, 0x14>(); }
  auto find_last() const { return Field<GuestFn<u32(u32, u32)>, 0x18>(); }
  auto find_first() const { return Field<GuestFn<u32(u32, u32)>, 0x1C>(); }
  auto find_text() const { return Field<GuestFn<u32(u32, u32)>, 0x20>(); }  // strstr
  auto compare() const { return Field<GuestFn<s32(u32, u32)>, 0x24>(); }
  auto compare_ignoring_case() const { return Field<GuestFn<s32(u32, u32)>, 0x28>(); }
  auto length() const { return Field<GuestFn<u32(u32)>, 0x2C>(); }
  auto to_upper() const { return Field<GuestFn<u32(u32)>, 0x30>(); }
  auto to_lower() const { return Field<GuestFn<u32(u32)>, 0x34>(); }
  auto tokenize() const { return Field<GuestFn<u32(u32, u32)>, 0x38>(); }  // strtok
  auto scan() const { return Field<GuestFn<s32(u32, u32)>, 0x3C>(); }      // sscanf
};

inline StringFunctions EngineStrings(const Env& g) {
  return g[Guest<StringFunctions>{kStringFunctions}];
}

}  // namespace qv::game
