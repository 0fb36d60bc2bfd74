#pragma once
// The 28-byte entry of one sound of a sound bank, as the play routines read it at run
// time, and the sound ids that name an entry by bank and index.
// A handle whose table is 3 or whose index is past its table's count names no voice, as 255
// does, and a sound id whose bank is above 2 or whose index is past its bank's array is not
// loaded.

#include <optional>

#include "runtime/guest.h"

namespace qv::game {

struct BankEntry : GuestRecord<28> {
  auto data() const { return Field<u32, 0>(); }
  auto length() const { return Field<u32, 4>(); }
  auto word8() const { return Field<u16, 8>(); }
  auto base_frequency() const { return Field<u16, 10>(); }
  auto min_frequency() const { return Field<u16, 12>(); }
  auto max_frequency() const { return Field<u16, 14>(); }
  auto word20() const { return Field<u16, 20>(); }
  auto word22() const { return Field<u16, 22>(); }
  auto flags() const { return Field<u16, 24>(); }
};

// Entry flags.
inline constexpr u16 kEntryStereo = 1;
inline constexpr u16 kEntryEffectSend = 2;
inline constexpr u16 kEntryRandomFrequency = 4;
inline constexpr u16 kEntryLoaded = 8;

inline constexpr u32 kSoundBankCount = 3;

// The loaded entry a sound id names (bank in bits 31 to 24, index below); none when it is
// not loaded, and for a bank above 2 or an index at or past the count its bank's array was
// made for, which no bank holds.
std::optional<BankEntry> FindLoadedEntry(Env& g, u32 id);

}  // namespace qv::game
