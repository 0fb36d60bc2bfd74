// Fuzz target: the effects-image parser over arbitrary image bytes planted in committed guest
// memory just below a page that is not committed, so a read past the image faults. The
// descriptor it builds holds at most 64 effects; what it allocated is given back after each
// input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/effects.h"
#include "runtime/allocators.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kImageStart = 0x01000000;
constexpr uint32_t kImageEnd = 0x01010000;  // the page above is not committed

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve()) std::abort();
    memory::InitRegions();
    if (!memory::Commit(kImageStart, kImageEnd - kImageStart)) std::abort();
    return memory::Base();
  }();
  return mem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* mem = SetUpOnce();
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, kImageEnd - kImageStart));
  const uint32_t at = kImageEnd - n;
  if (n != 0) std::memcpy(mem + at, data, n);
  const uint32_t descriptor = dsound::ParseEffectsImage(mem, dsound::GuestImage(at, n), "fuzz");
  if (descriptor == 0) return 0;
  auto d = Deref(mem, Guest<dsound::EffectsDescriptor>{descriptor});
  const uint32_t count = d.count();
  if (count > dsound::kMaxEffects) std::abort();
  auto segments = d.segments();
  for (uint32_t s = 0; s < count * dsound::kSegmentsPerEffect; ++s) {
    const uint32_t address = segments[2 * s];
    if (address != 0) memory::FreeSystem(address);
  }
  memory::FreeSystem(descriptor);
  return 0;
}
