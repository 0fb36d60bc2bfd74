#pragma once
// Calls of registered kernel exports by name, as the game makes them by ordinal: arguments
// on the guest stack (and in ecx and edx), the shape's pops and eax checked by the guest
// fixture.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::testing {

// A kernel export's name, looked up when the test is built: a misspelt name does not build.
struct ExportName {
  uint32_t ordinal;
  const char* name;

  consteval ExportName(const char* kernel_name)
      : ordinal(exports::OrdinalOf(kernel_name)), name(kernel_name) {}
  friend constexpr bool operator==(ExportName a, ExportName b) { return a.ordinal == b.ordinal; }
};

class ExportFixture : public GuestFixture {
 protected:
  CallResult CallExport(ExportName name, const CallShape& shape,
                        const std::vector<uint32_t>& stack_words) {
    HostFunction function = exports::Function(name.ordinal);
    if (function == nullptr) {
      ADD_FAILURE() << "kernel export " << name.name << " is not registered";
      return {};
    }
    return CallChecked(function, shape, stack_words);
  }

  // A stdcall export of the runtime: the callee pops its stack words.
  CallResult Stdcall(ExportName name, const std::vector<uint32_t>& stack_words,
                     ResultKind result = ResultKind::kEax) {
    const CallShape shape{Convention::kStdcall,
                          Entry::kRuntime,
                          result,
                          static_cast<uint8_t>(stack_words.size()),
                          0,
                          true};
    return CallExport(name, shape, stack_words);
  }

  // A register-argument export: the first in ecx, the second in edx, the rest on the stack.
  CallResult Fastcall(ExportName name, uint32_t ecx, uint32_t edx,
                      const std::vector<uint32_t>& stack_words = {},
                      Entry entry = Entry::kRuntime) {
    ctx.ecx = ecx;
    ctx.edx = edx;
    const CallShape shape{Convention::kFastcall,
                          entry,
                          ResultKind::kEax,
                          static_cast<uint8_t>(stack_words.size()),
                          0b110,
                          true};
    return CallExport(name, shape, stack_words);
  }

  // A counted string {length, maximum, buffer} over a fresh buffer of `maximum` bytes
  // (at least the text's) holding the text; returns the record's address.
  uint32_t PlantCounted(std::string_view bytes, uint32_t maximum, uint32_t length) {
    const uint32_t room = std::max<uint32_t>(maximum, static_cast<uint32_t>(bytes.size())) + 2;
    const uint32_t buffer = Allocate(room);
    std::memset(mem + buffer, 0xCC, room);
    std::memcpy(mem + buffer, bytes.data(), bytes.size());
    const uint32_t record = Allocate(8, 4);
    Store<uint16_t>(mem, record, static_cast<uint16_t>(length));
    Store<uint16_t>(mem, record + 2, static_cast<uint16_t>(maximum));
    Store<uint32_t>(mem, record + 4, buffer);
    return record;
  }
  uint32_t PlantAnsi(std::string_view text, uint32_t maximum) {
    return PlantCounted(text, maximum, static_cast<uint32_t>(text.size()));
  }
  uint32_t PlantUnicode(std::u16string_view text, uint32_t maximum) {
    return PlantCounted({reinterpret_cast<const char*>(text.data()), text.size() * 2}, maximum,
                        static_cast<uint32_t>(text.size() * 2));
  }
  // A zero-terminated UTF-16 text.
  uint32_t PlantUnits(std::u16string_view text) {
    const uint32_t at = Allocate(static_cast<uint32_t>(text.size() * 2 + 2));
    std::memcpy(mem + at, text.data(), text.size() * 2);
    Store<uint16_t>(mem, at + static_cast<uint32_t>(text.size() * 2), 0);
    return at;
  }

  uint16_t Length(uint32_t record) { return Load<uint16_t>(mem, record); }
  uint16_t Maximum(uint32_t record) { return Load<uint16_t>(mem, record + 2); }
  uint32_t Buffer(uint32_t record) { return Load<uint32_t>(mem, record + 4); }
  std::string Bytes(uint32_t address, uint32_t count) {
    return std::string(reinterpret_cast<const char*>(mem + address), count);
  }
  std::u16string Units(uint32_t address, uint32_t count) {
    std::u16string units(count, u'\0');
    std::memcpy(units.data(), mem + address, count * 2);
    return units;
  }
};

}  // namespace qv::testing
