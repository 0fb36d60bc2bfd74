#pragma once
// Content hashes of guest memory ranges, by which the backends cache buffers.

#include <cstdint>

namespace qv::gpu {

// Ranges up to 64 KB hash whole; larger ones by 64 samples of 64 bytes, the first at
// `address`, the last ending at address + size. A range past 4 GB is cut there. Reads the
// guest space of the memory layer.
uint64_t HashGuestMemory(uint32_t address, uint32_t size);

// The same over the guest space starting at `mem`.
uint64_t HashGuestMemoryAt(const uint8_t* mem, uint32_t address, uint32_t size);

}  // namespace qv::gpu
