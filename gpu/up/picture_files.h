#pragma once
// Readers of texture-pack pictures: PNG (nothing else, whatever it holds) into RGBA8
// pictures with a full mip chain, and DDS files in their own pack format and levels.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "gpu/up/picture.h"

namespace qv::gpu {

// Pictures larger than this on a side are refused whole, never scaled down.
constexpr uint32_t kMaxPictureSide = 16384;

// Each reader empties `out` first and reports by its result; none of them logs.
bool DecodePng(const uint8_t* bytes, size_t length, PackPicture& out);
bool LoadPngFile(const std::filesystem::path& path, PackPicture& out);
bool DecodeDds(const uint8_t* bytes, size_t length, PackPicture& out);
bool LoadDds(const std::filesystem::path& path, PackPicture& out);

// The pack format of a DX10-header DXGI number (sRGB twins map to the plain format), or 0.
uint32_t DdsDxgiFormat(uint32_t dxgi);

}  // namespace qv::gpu
