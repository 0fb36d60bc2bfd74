#include "d3d/transforms.h"

#include <atomic>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/entry.h"

namespace qv::d3d {
namespace {

constexpr uint32_t kMatrixBytes = sizeof(gpu::Matrix);
static_assert(kMatrixBytes == 64);

log::LineBudget inlined_budget(1);

}  // namespace

std::array<gpu::Matrix, kConsoleTransformCount> lastTransforms{};

uint32_t HostTransformIndex(uint32_t state) {
  if (state < 2) return state + 2;
  if (state < 6) return state - 2 + 16;
  return state - 6 + 256;
}

void ApplyTransform(uint32_t state, const float* matrix) {
  std::memcpy(lastTransforms[state].data(), matrix, kMatrixBytes);
  std::memcpy(GetDeviceState()->transforms[HostTransformIndex(state)].data(), matrix, kMatrixBytes);
}

void TakeInlinedTransforms(uint8_t* mem) {
  bool applied = false;
  for (uint32_t n = 0; n < kConsoleTransformCount; ++n) {
    const uint8_t* guest = mem + kGuestTransforms + kMatrixBytes * n;
    if (std::memcmp(guest, lastTransforms[n].data(), kMatrixBytes) == 0) continue;
    if (inlined_budget.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: a transform the title set itself (inlined SetTransform), taken at the "
                 "flush");
    }
    gpu::Matrix matrix;
    std::memcpy(matrix.data(), guest, kMatrixBytes);
    ApplyTransform(n, matrix.data());
    applied = true;
  }
  if (applied) stateChangeCount.fetch_add(1, std::memory_order_relaxed);
}

void FlushInlinedTransforms(uint8_t* mem) {
  const DeviceEntry entry(mem, Counting::kUncounted);
  TakeInlinedTransforms(mem);
}

void ResetTransformsForTest() {
  lastTransforms = {};
  inlined_budget.ResetForTest();
}

}  // namespace qv::d3d
