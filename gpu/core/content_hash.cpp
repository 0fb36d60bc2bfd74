#include "gpu/core/content_hash.h"

#include "gpu/shadergen/hash.h"
#include "runtime/memory.h"

namespace qv::gpu {

uint64_t HashGuestMemoryAt(const uint8_t* mem, uint32_t address, uint32_t size) {
  // The game gives the size: the host never reads past the 4 GB space.
  const uint64_t room = memory::kSpaceSize - address;
  const uint32_t n = size > room ? static_cast<uint32_t>(room) : size;
  uint64_t h = Hash64(&n, 4, kHashSeed);
  const uint8_t* base = mem + address;
  if (n <= 65536) return Hash64(base, n, h);
  for (uint64_t i = 0; i < 64; ++i) h = Hash64(base + i * (n - 64) / 63, 64, h);
  return h;
}

uint64_t HashGuestMemory(uint32_t address, uint32_t size) {
  return HashGuestMemoryAt(memory::Base(), address, size);
}

}  // namespace qv::gpu
