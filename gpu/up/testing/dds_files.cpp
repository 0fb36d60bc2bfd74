/*
 * Builds a DDS file in memory by writing each field at its fixed byte offset into a zeroed buffer,
 * so any offset not written here stays zero.
 */
#include "gpu/up/testing/dds_files.h"

#include <cstring>

namespace qv::testing {

std::vector<uint8_t> MakeDds(const DdsFields& s) {
  std::vector<uint8_t> file(s.dx10 ? 148 : 128, 0);
  // Copies the host's byte order, which matches the format on little-endian machines.
  auto put = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, s.header_size);
  put(8, s.flags);
  put(12, s.height);
  put(16, s.width);
  put(28, s.mip_count);
  put(76, s.pixel_format_size);
  put(80, s.pixel_flags);
  std::memcpy(file.data() + 84, s.four_cc, 4);
  put(88, s.bit_count);
  put(92, s.red_mask);
  put(100, s.blue_mask);
  if (s.dx10) {
    put(128, s.dxgi);
    put(132, s.dimension);
    put(140, s.array_size);
  }
  // Given bytes win and data_bytes is then ignored. Otherwise the pattern runs 1, 14, 27 and wraps
  // at 256.
  if (!s.data.empty()) {
    file.insert(file.end(), s.data.begin(), s.data.end());
    return file;
  }
  for (size_t i = 0; i < s.data_bytes; ++i) file.push_back(static_cast<uint8_t>(i * 13 + 1));
  return file;
}

}  // namespace qv::testing
