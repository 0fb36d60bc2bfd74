#pragma once
// DDS files made by tests: the magic, the 124-byte header and optionally the DX10 header,
// then data bytes (a counting pattern, or the given bytes).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::testing {

struct DdsFields {
  uint32_t width = 4, height = 4;
  uint32_t flags = 0x1007;
  uint32_t mip_count = 0;
  uint32_t pixel_flags = 0x4;
  const char* four_cc = "DXT1";
  uint32_t bit_count = 0, red_mask = 0, blue_mask = 0;
  bool dx10 = false;
  uint32_t dxgi = 0, dimension = 3, array_size = 1;
  size_t data_bytes = 0;
  uint32_t header_size = 124, pixel_format_size = 32;
  // When not empty, the data in place of the counting pattern.
  std::vector<uint8_t> data;
};

std::vector<uint8_t> MakeDds(const DdsFields& fields);

}  // namespace qv::testing
