#pragma once
// The record the fake vendor library keeps of what it was sent, and the answers it gives.
// Reached through the library's export "fakeRecord".

#include <cstdint>

namespace qv::gpu::up::testing {

struct FakeVendorRecord {
  // Answers.
  int32_t xess_create_result;
  int32_t xess_null_context;
  int32_t xess_driver_result;
  // What was called.
  int32_t xess_creates;
  int32_t xess_destroys;
  int32_t xess_logging_level;
  int32_t ffx_creates;
  int32_t sl_shutdowns;
  int32_t sl_tokens;
  int32_t sl_markers;
  int32_t sl_sleeps;
  int32_t sl_constants_calls;
  uint8_t sl_constants[16];  // the first bytes of the last constants sent
  int32_t xell_create_result;
  int32_t xell_creates;
  int32_t xell_destroys;
  int32_t xefg_destroys;
};

using FakeRecordFunction = FakeVendorRecord* (*)();

}  // namespace qv::gpu::up::testing
