#pragma once
// The hashes two PCs compare to tell whether they run the same program on the same guest
// state: the program's build id and the hash chain over a slice of guest memory.

#include <cstdint>
#include <filesystem>

namespace qv::netplay {

// The seed of both hashes.
constexpr uint64_t kHashSeed = 0x14650fb0739d0383;

// The hash of a file: its whole 64-bit little-endian words, block by block of 1 MiB (the
// last size mod 8 bytes do not count); the seed when the file cannot be read.
uint64_t HashFile(const std::filesystem::path& path);
// The hash of the program's own executable, computed once per run. Both names answer the
// same value: replays record BuildId, the join handshake compares RunningBuildId.
uint64_t BuildId();
uint64_t RunningBuildId();
// The slices of guest memory the chain runs over, which together cover pages 16 to 16383.
constexpr uint32_t kHashSlices = 60;
// Continues `hash` over the 273 pages of slice `slice` mod kHashSlices (from page 16 + 273 x
// that, never past page 16383), skipping pages that are not committed.
uint64_t HashGuestMemorySlice(uint32_t slice, uint64_t hash);

}  // namespace qv::netplay
