#include "d3d/push_buffer.h"

#include "base/log.h"
#include "d3d/library_data.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"

namespace qv::d3d {
namespace {

constexpr uint32_t kStandInSize = 0x10000;
constexpr uint32_t kSparePage = 4096;

uint64_t runs = 0;  // under the device lock
uint32_t last_request = 0;

}  // namespace

PushState push_state;

void RunPushedCommands(uint8_t* /*mem*/, uint32_t /*put*/) {
  ++runs;
}

uint32_t AllocatePushBuffer(uint8_t* mem, uint32_t bytes) {
  last_request = bytes;
  RunPushedCommands(mem, Deref(mem, kLibrary).push_put());
  if (push_state.size == 0) {
    const uint32_t base = memory::AllocateContiguous(mem, kStandInSize, 0, 0xFFFFFFFF, 4096);
    if (base == 0) {
      log::Write(log::Severity::kInfo, "d3d: no %u bytes for the push buffer, keeping %u",
                 kStandInSize, push_state.size);
      return 0;
    }
    push_state.base = base;
    push_state.size = kStandInSize;
  }
  const auto library = Deref(mem, kLibrary);
  library.push_put() = push_state.base;
  library.push_threshold() = push_state.base + push_state.size - kSparePage;
  push_state.read = push_state.base;
  return push_state.base;
}

uint64_t PushedCommandRunsForTest() {
  return runs;
}

uint32_t LastPushRequestForTest() {
  return last_request;
}

}  // namespace qv::d3d
