#pragma once
// Pictures with their mip levels in one of the six pack formats, their row layout, the
// conversion to plain RGBA8 (BC1/BC2/BC3 decoding) and mip chains built by halving.

#include <cstdint>
#include <span>
#include <vector>

namespace qv::gpu {

// DXGI format numbers of the pack formats.
constexpr uint32_t kPackRgba8 = 28;
constexpr uint32_t kPackBgra8 = 87;
constexpr uint32_t kPackBc1 = 71;
constexpr uint32_t kPackBc2 = 74;
constexpr uint32_t kPackBc3 = 77;
constexpr uint32_t kPackBc7 = 98;

struct PackPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  // Level 0 first; each holds PackRowCount rows of PackRowPitch bytes. Empty: no picture.
  std::vector<std::vector<uint8_t>> levels;
};

bool IsPackPixelFormat(uint32_t format);
// A width or height of 0 counts as 1; formats outside the table count as 4 bytes a pixel.
uint32_t PackRowPitch(uint32_t format, uint32_t width);
uint32_t PackRowCount(uint32_t format, uint32_t height);

// Level-0 pixels of a pack format into RGBA8 (width x 4 bytes a row). The output is
// resized and zeroed first; a short source or a format it does not convert gives false.
bool DecodeToRgba8(uint32_t format, uint32_t width, uint32_t height,
                   std::span<const uint8_t> source, std::vector<uint8_t>& out);

// One RGBA8 level down: each side halves (1 stays 1), four pixels averaged with rounding.
void HalvePicture(std::span<const uint8_t> level, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& out, uint32_t& out_width, uint32_t& out_height);

// Replaces the levels after level 0 of an RGBA8 or BGRA8 picture by a halving chain down
// to 1x1; block-compressed pictures keep the levels they came with.
void BuildMipChain(PackPicture& picture);

}  // namespace qv::gpu
