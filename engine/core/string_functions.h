#pragma once
// The engine globals' string-function table (+0xF0), filled at engine initialisation with
// functions of the C library's behaviour: the ones the engine base calls.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct StringFunctions : GuestRecord<64> {
  auto copy() const { return Field<GuestFn<u32(u32, u32)>, 0x08>(); }  // (destination, source)
  auto copy_limited() const { return Field<GuestFn<u32(u32, u32, u32)>, 0x0C>(); }
  auto append() const { return Field<GuestFn<u32(u32, u32)>, 0x10>(); }
  auto append_limited() const { return Field<GuestFn<u32(u32, u32, u32)>, 0x14>(); }
  auto find_last() const { return Field<GuestFn<u32(u32, u32)>, 0x18>(); }
  auto find_first() const { return Field<GuestFn<u32(u32, u32)>, 0x1C>(); }
  auto compare() const { return Field<GuestFn<s32(u32, u32)>, 0x24>(); }
  auto length() const { return Field<GuestFn<u32(u32)>, 0x2C>(); }
  auto to_upper() const { return Field<GuestFn<u32(u32)>, 0x30>(); }
  auto to_lower() const { return Field<GuestFn<u32(u32)>, 0x34>(); }
};

inline StringFunctions EngineStrings(const Env& g) {
  return g[Guest<StringFunctions>{kStringFunctions}];
}

}  // namespace qv::game
