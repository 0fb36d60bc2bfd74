#include "runtime/guest_strings.h"

#include <algorithm>

#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::fs {
namespace {

struct AnsiString : GuestRecord<8> {
  auto length() const { return Field<u16, 0>(); }
  auto maximum_length() const { return Field<u16, 2>(); }
  auto buffer() const { return Field<u32, 4>(); }
};

}  // namespace

std::string ReadGuestCString(uint32_t address, uint32_t limit) {
  if (address == 0 || limit == 0) return {};
  const char* at = reinterpret_cast<const char*>(memory::Base() + address);
  const uint64_t available = ClampToSpace(address, limit);
  return std::string(at, std::find(at, at + available, '\0'));
}

std::string ReadGuestAnsiString(uint32_t address) {
  if (address == 0) return {};
  uint8_t* mem = memory::Base();
  const AnsiString record = Deref(mem, Guest<AnsiString>{address});
  const uint32_t buffer = record.buffer();
  if (buffer == 0) return {};
  const uint64_t length = ClampToSpace(buffer, record.length().Get());
  return std::string(reinterpret_cast<const char*>(mem + buffer), length);
}

}  // namespace qv::fs
