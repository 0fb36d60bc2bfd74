#pragma once
// Texture packs: replacement files named by the 64-bit content hash of the texture they
// replace, gathered from the textures folder into a sorted index searched by bisection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gpu {

// "%016llX": the names of shader-cache files.
std::string HexName(uint64_t value);
// "%ux%u_%016llx.png": dump files and log lines.
std::string PackFileName(uint32_t width, uint32_t height, uint64_t hash);

// The hash a replacement file name carries: ".png" or ".dds" in any case, and 16 hex digits
// at the end of the stem (after a space, '-' or '_', or alone) or else at its start.
std::optional<uint64_t> PackNameHash(std::string_view file_name);

struct PackIndex {
  struct Entry {
    uint64_t hash;
    std::filesystem::path path;
  };
  // Ascending by hash.
  std::vector<Entry> entries;

  // The path of a file carrying the hash, or null; allocates nothing.
  const std::filesystem::path* Find(uint64_t hash) const;
};

// Fills the index from the folder and its subfolders, leaving out the folder directly inside
// it that is named `skipped` and every folder whose name begins with a full stop.
void ScanTexturePack(PackIndex& index, const std::filesystem::path& folder,
                     const std::string& skipped);

}  // namespace qv::gpu
