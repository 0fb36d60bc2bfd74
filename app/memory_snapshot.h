#pragma once
// The memory snapshot file: "VESMEM1" and a zero byte, then records of
// {u32 guest address, u32 length, the bytes} until the end of the file, holding
// either the game's own memory (its writable data sections and the guest
// threads' stacks) or all committed guest memory.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/hooks/snapshot.h"
#include "runtime/loaded_xbe.h"

namespace qv::app {

struct GuestRange {
  uint32_t address = 0;
  uint32_t length = 0;
};

// Appends the range, merged into the last one when it starts where that ends.
void AddRange(std::vector<GuestRange>& ranges, uint32_t address, uint32_t length);

// The game's memory: the image's sections that are writable and not executable
// (sizes rounded up to whole pages), then the stacks below each non-zero top.
std::vector<GuestRange> GameRanges(const boot::LoadedXbe* image,
                                   const std::vector<ThreadStack>& stacks);
// Every committed page below the physical window, then the whole window. Runs
// under the memory lock.
std::vector<GuestRange> FullRanges();

// Writes the file; a range with an uncommitted page is left out but still
// counted in the log line. Holds the memory lock while it collects and copies.
void WriteMemorySnapshot(const std::filesystem::path& path, bool full);

}  // namespace qv::app
