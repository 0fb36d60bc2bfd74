/*
 * Copies text and bytes between guest memory and host strings, cutting each length with
 * ClampToSpace before memory is touched and treating address 0 as null.
 */
#include "runtime/guest_strings.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_view.h"

namespace qv {

std::string ReadGuestCString(const uint8_t* mem, u32 address, u32 limit) {
  if (address == 0 || limit == 0) return {};
  const char* at = reinterpret_cast<const char*>(mem + address);
  const uint64_t available = ClampToSpace(address, limit);
  // With no 0 byte in range, find returns the end, so the text is exactly `available` bytes long.
  return std::string(at, std::find(at, at + available, '\0'));
}

std::string ReadGuestAnsiString(uint8_t* mem, Guest<AnsiString> string) {
  if (!string) return {};
  const AnsiString record = Deref(mem, string);
  const u32 buffer = record.buffer();
  if (buffer == 0) return {};
  const uint64_t length = ClampToSpace(buffer, record.length().Get());
  return std::string(reinterpret_cast<const char*>(mem + buffer), length);
}

std::string ReadGuestAnsiString(const Env& g, Guest<AnsiString> string) {
  return ReadGuestAnsiString(g.mem, string);
}

void WriteGuestCString(const Env& g, u32 address, std::string_view text) {
  if (address == 0) return;
  // The terminator counts toward the length: "xyz" at 0xFFFFFFFE asks for 4 bytes and gets 2, so
  // "xy" is written with no 0 after it.
  const uint64_t length = ClampToSpace(address, text.size() + 1);
  const uint64_t copied = std::min<uint64_t>(length, text.size());
  std::memcpy(g.mem + address, text.data(), copied);
  if (copied < length) g.mem[address + copied] = 0;
}

void ZeroGuest(const Env& g, u32 address, u32 length) {
  if (address != 0 && length != 0) std::memset(g.mem + address, 0, ClampToSpace(address, length));
}

}  // namespace qv
