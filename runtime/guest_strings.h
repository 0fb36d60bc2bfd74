#pragma once
// Guest texts read into host strings: zero-terminated strings and the console's counted
// ANSI_STRING record. Neither checks commitment; neither reads past the 4 GB space.

#include <cstdint>
#include <string>

namespace qv::fs {

// The bytes from the address up to the first 0 byte, at most `limit`; empty for an
// address or a limit of 0.
std::string ReadGuestCString(uint32_t address, uint32_t limit);

// Exactly Length bytes from Buffer of the ANSI_STRING {u16 Length, u16 MaximumLength,
// u32 Buffer} at the address (a 0 byte among them stays); empty for an address or a
// Buffer of 0.
std::string ReadGuestAnsiString(uint32_t address);

}  // namespace qv::fs
