// Fuzz target: the guest printf formatter over any format text and argument words. The
// formatter checks no commitment (the game's own pointers are trusted), so the whole
// guest space is committed and every argument word points at committed memory; words
// that point into the input's bytes give "%s" texts the fuzzer controls.
//
// Input: a flag byte (bit 0: drop line ends; bit 1: the format ends at the top of the
// space), the format text up to its first NUL, then the argument area, which starts
// with the argument words and holds whatever they point at (at kArguments + offset).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/kernel/guest_format.h"
#include "runtime/memory.h"

namespace {

namespace memory = qv::memory;

constexpr uint32_t kFormat = 0x00010000;
constexpr uint32_t kArguments = 0x00012000;
constexpr size_t kArgumentsLimit = 0x10000;
constexpr size_t kFormatLimit = kArguments - kFormat - 1;

uint8_t* Guest(uint32_t address) {
  return memory::Base() + address;
}

bool Prepare() {
  return memory::Reserve() && memory::Commit(0, 0xFFFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) __builtin_trap();
  if (size < 1) return 0;
  const bool trim = (data[0] & 1) != 0;
  const bool at_top = (data[0] & 2) != 0;
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, rest_size));
  const size_t format_size =
      std::min(nul != nullptr ? static_cast<size_t>(nul - rest) : rest_size, kFormatLimit);
  const size_t arguments_start = std::min(rest_size, format_size + 1);
  const size_t arguments_size = std::min(rest_size - arguments_start, kArgumentsLimit);

  // At the top, the text runs up to the last byte of the space with no NUL after it.
  const bool top = at_top && format_size != 0;
  const uint32_t format = top ? static_cast<uint32_t>(0x100000000 - format_size) : kFormat;
  std::memcpy(Guest(format), rest, format_size);
  if (!top) Guest(format)[format_size] = 0;
  std::memcpy(Guest(kArguments), rest + arguments_start, arguments_size);

  std::string out;
  qv::kernel::FormatGuestText(memory::Base(), out, format, kArguments, trim);
  if (trim && !out.empty() && (out.back() == '\r' || out.back() == '\n')) __builtin_trap();

  std::memset(Guest(format), 0, format_size + (top ? 0 : 1));
  std::memset(Guest(kArguments), 0, arguments_size);
  return 0;
}
