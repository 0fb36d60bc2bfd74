#pragma once
// Guest texts read into host strings and written from them, and guest bytes cleared. None
// checks commitment; none reaches past the 4 GB space.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/calling.h"
#include "runtime/console_records.h"

namespace qv {

// The bytes from the address up to the first 0 byte, at most `limit`; empty for an
// address or a limit of 0.
std::string ReadGuestCString(const uint8_t* mem, u32 address, u32 limit);

// Exactly Length bytes from Buffer (a 0 byte among them stays); empty for a null record
// or a null Buffer. The second form is for host code that has no Env.
std::string ReadGuestAnsiString(const Env& g, Guest<AnsiString> string);
std::string ReadGuestAnsiString(uint8_t* mem, Guest<AnsiString> string);

// Writes the text and a terminating 0 at the address, dropping what lies past the top of
// the space; nothing for an address of 0.
void WriteGuestCString(const Env& g, u32 address, std::string_view text);

// Zeroes `length` bytes at the address; nothing for an address of 0.
void ZeroGuest(const Env& g, u32 address, u32 length);

}  // namespace qv
