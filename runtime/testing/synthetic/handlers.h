#pragma once
// Guest exception handlers of the synthetic image: each notes its call in a log in the
// image's data and answers continue-execution or continue-search.

#include <cstdint>

#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {

// cdecl u32(record, registration, context, dispatcher context).
constexpr uint32_t kHandlerContinue = 0x00C01C00;  // returns 0: continue execution
constexpr uint32_t kHandlerSearch = 0x00C01C10;    // returns 1: continue the search

// The log: a u32 count, then one entry per call.
constexpr uint32_t kHandlerLog = kData + 0x800;
constexpr uint32_t kHandlerLogCapacity = 16;

struct HandlerCall : GuestRecord<20> {
  auto registration() const { return Field<u32, 0>(); }
  auto code() const { return Field<u32, 4>(); }  // of the record handed over
  auto flags() const { return Field<u32, 8>(); }
  auto context() const { return Field<u32, 12>(); }
  auto dispatcher_context() const { return Field<u32, 16>(); }
};

struct HandlerLog : GuestRecord<4 + 20 * kHandlerLogCapacity> {
  auto count() const { return Field<u32, 0>(); }
  auto calls() const { return Field<HandlerCall[kHandlerLogCapacity], 4>(); }
};

inline HandlerLog HandlerCalls(uint8_t* mem) {
  return Deref(mem, Guest<HandlerLog>{kHandlerLog});
}

}  // namespace qv::synthetic
