/*
 * Searches guest memory for texture headers and saves a texture once two sweeps running have met
 * it. ScanRange collects the headers that decode on a page under the memory lock, then hands them
 * to Consider, which filters, hashes and, on a repeat sighting, converts and dumps them. State
 * between sweeps belongs to the backend: its previous sightings decide what is saved, and its
 * dumped set stops repeats. The caller must give it TakeSightings() after a sweep for the next one
 * to build on.
 */
#include "gpu/d3d12/texture_sweep.h"

#include <cstring>
#include <vector>

#include "gpu/core/texture_dump.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/up/picture.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kPage = memory::kPageSize;
// The last offset a five-word header is looked for at within a page.
constexpr uint32_t kLastHeaderOffset = 4072;
constexpr uint32_t kTypeBits = 0x70000, kTextureType = 0x40000;
constexpr uint32_t kFormatP8 = 0x0B;
constexpr uint32_t kMaxSide = 4096, kMinSide = 4, kMaxLevels = 13;
constexpr uint64_t kMaxBytes = 64ull << 20;
// The console's contiguous memory, where textures the game keeps resident live.
constexpr uint64_t kContiguousFirst = 0x80000000, kContiguousEnd = 0x85000000;

}  // namespace

void TextureSweep::ScanRange(uint32_t first, uint32_t end) {
  uint8_t* const mem = memory::Base();
  // The counter is 64 bits wide so that it can't wrap: after page 0xFFFFF000 it reaches
  // 0x100000000 and the loop ends, where 32 bits would go back to 0.
  for (uint64_t page = first; page < end; page += kPage) {
    scratch_.clear();
    {
      memory::MemoryLock lock;
      const auto address = static_cast<uint32_t>(page);
      if (memory::IsCommitted(address)) {
        for (uint32_t offset = 0; offset <= kLastHeaderOffset; offset += 4) {
          uint32_t word = 0;
          std::memcpy(&word, mem + page + offset, sizeof word);
          if ((word & kTypeBits) != kTextureType) continue;
          SurfaceDesc desc;
          desc.depth = 1;
          desc.levels = 1;
          if (DecodeResourceHeader(mem, address + offset, desc) && !desc.linear && !desc.cube &&
              desc.depth == 1 && desc.format != kFormatP8) {
            scratch_.push_back(desc);
          }
        }
      }
    }
    for (const SurfaceDesc& desc : scratch_) Consider(desc);
  }
}

void TextureSweep::Consider(const SurfaceDesc& desc) {
  const XboxFormat& info = XboxFormatInfo(desc.format);
  if (info.isDepth) return;
  if (desc.width < kMinSide || desc.width > kMaxSide || desc.height < kMinSide ||
      desc.height > kMaxSide) {
    return;
  }
  // The longer side must still have a pixel at the last level: 4096 with 13 levels gives 4096 >>
  // 12 = 1, but 4 with 4 levels gives 4 >> 3 = 0 and is refused.
  if (desc.levels > kMaxLevels || (std::max(desc.width, desc.height) >> (desc.levels - 1)) == 0) {
    return;
  }
  const uint32_t host_format = HostFormat(info);
  if (!IsPackPixelFormat(host_format)) return;
  const uint64_t size = ByteSize64(desc);
  if (size < 1 || size > kMaxBytes) return;
  if (desc.address < kContiguousFirst || desc.address + size > kContiguousEnd) return;

  ++*seen_;
  uint8_t* const mem = memory::Base();
  const uint64_t hash = desc.Hash(mem + desc.address, nullptr);
  std::unordered_set<uint64_t>& dumped = backend_.DumpedSet();
  // A hash already sighted in this sweep is dropped, so two headers for the same texture can't
  // pass for two sweeps.
  if (dumped.count(hash) != 0 || sightings_.count(hash) != 0) return;
  const auto previous = backend_.PreviousSightings().find(hash);
  const uint8_t mark = previous != backend_.PreviousSightings().end() ? previous->second : 0;
  sightings_[hash] = mark != 0 ? 2 : 1;
  if (mark == 0) return;

  std::vector<uint8_t> converted;
  uint32_t pitch = 0;
  desc.ConvertTexels(mem, 0, 0, mem + desc.address, nullptr, converted, pitch);
  const std::vector<uint8_t> picture =
      PackPictureRows(host_format, desc.width, desc.height, converted, pitch);
  if (DumpTexture(host_format, desc, hash, picture, dumped)) ++*saved_;
}

}  // namespace qv::gpu
