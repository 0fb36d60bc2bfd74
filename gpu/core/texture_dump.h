#pragma once
// Texture dumps for texture-pack authors: each texture's level 0 as a PNG in the pack
// folder's "dump" folder, under the name a pack uses to replace it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_set>

#include "gpu/core/surface.h"

namespace qv::gpu {

// At most once per hash in `dumped`; an existing file is left alone. `texels` are in the
// pack's picture `format`; the PNG is written on the image-writer thread.
void DumpTexture(uint32_t format, const SurfaceDesc& desc, uint64_t hash,
                 std::span<const uint8_t> texels, std::unordered_set<uint64_t>& dumped);
// The same into `folder`.
void DumpTextureTo(const std::filesystem::path& folder, uint32_t format, const SurfaceDesc& desc,
                   uint64_t hash, std::span<const uint8_t> texels,
                   std::unordered_set<uint64_t>& dumped);

// The refusal lines' budget as at start.
void ResetTextureDumpLinesForTest();

}  // namespace qv::gpu
