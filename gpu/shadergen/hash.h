#pragma once
// The seeded 64-bit hash behind every shader, pipeline, texture and cache-file key.
// Its results name files that later runs look up, so they never change.

#include <cstddef>
#include <cstdint>

namespace qv::gpu {

constexpr uint64_t kHashSeed = 0x14650fb0739d0383ull;

// Reads exactly [data, data + length) at any alignment; data is not read when length is 0.
uint64_t Hash64(const void* data, uint64_t length, uint64_t seed);

}  // namespace qv::gpu
