#pragma once
// The view of an export's arguments: argument i is the guest word at esp + 4 + 4i, with
// esp as it was on entry (the word at esp itself is the return address).

#include <cstdint>

#include "runtime/guest_view.h"
#include "runtime/x86_context.h"

namespace qv::kernel {

class Args {
 public:
  Args(const uint8_t* mem, uint32_t esp) : mem_(mem), esp_(esp) {}
  Args(const X86Context& ctx, const uint8_t* mem) : Args(mem, ctx.esp) {}

  uint32_t operator[](uint32_t i) const { return Load<uint32_t>(mem_, esp_ + 4 + 4 * i); }
  // A 64-bit argument passed by value: words i and i + 1, low word first.
  uint64_t U64(uint32_t i) const { return (*this)[i] | uint64_t{(*this)[i + 1]} << 32; }
  // The guest address of argument i, for code that hands a callee a pointer to it.
  uint32_t Address(uint32_t i) const { return esp_ + 4 + 4 * i; }
  uint32_t ReturnAddress() const { return Load<uint32_t>(mem_, esp_); }
  uint32_t Esp() const { return esp_; }

 private:
  const uint8_t* mem_;
  uint32_t esp_;
};

}  // namespace qv::kernel
