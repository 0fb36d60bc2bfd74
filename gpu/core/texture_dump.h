#pragma once
// Texture dumps for texture-pack authors: each texture's level 0 as a PNG in the pack
// folder's "dump" folder, under the name a pack uses to replace it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_set>
#include <vector>

#include "gpu/core/surface.h"

namespace qv::gpu {

// At most once per hash in `dumped`; an existing file is left alone. `texels` are in the
// pack's picture `format`; the PNG is written on the image-writer thread. True when a write
// was queued.
bool DumpTexture(uint32_t format, const SurfaceDesc& desc, uint64_t hash,
                 std::span<const uint8_t> texels, std::unordered_set<uint64_t>& dumped);
// The same into `folder`.
bool DumpTextureTo(const std::filesystem::path& folder, uint32_t format, const SurfaceDesc& desc,
                   uint64_t hash, std::span<const uint8_t> texels,
                   std::unordered_set<uint64_t>& dumped);

// Level 0 converted with `pitch` bytes a row, as the pack picture's rows of the format: each
// row the smaller of the two pitches, rows only while converted ones last, the rest zero.
std::vector<uint8_t> PackPictureRows(uint32_t format, uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& converted, uint32_t pitch);

// The refusal lines' budget as at start.
void ResetTextureDumpLinesForTest();

}  // namespace qv::gpu
