/*
 * Turns an FVF code into a one-stream attribute table, and maps guest vertex types to host formats
 * through a 256-entry table built at compile time. FvfLayout packs elements in the order it adds
 * them, and the final offset becomes the stride of stream 0. Code 0x142 gives 0x32 at 0, 0x40 at
 * 12 and 0x22 at 16, stride 24.
 */
#include "gpu/core/vertex_layout.h"

#include <algorithm>
#include <array>

#include "gpu/core/vertex_elements.h"

namespace qv::gpu {

void FvfLayout(uint32_t fvf, VertexShader& layout) {
  // Cleared first, so a reused record keeps no register of an earlier code.
  layout.attributes.fill(VertexAttribute{});
  layout.strides.fill(0);
  uint32_t offset = 0;
  auto add = [&](int reg, uint32_t type) {
    layout.attributes[reg] = {0, offset, type};
    offset += GuestElementSize(type);
  };

  const uint32_t position = fvf & 0xE;
  if (position == 2) {
    add(0, 0x32);
  } else if (position == 4) {
    add(0, 0x42);
  } else if (position >= 6 && position <= 12) {
    add(0, 0x32);
    // Position 8 gives 34, which is 0x22: two floats.
    add(1, 8 * position - 30);  // one to four blend weights: 0x12 .. 0x42
  }
  if (fvf & 0x10) add(2, 0x32);
  if (fvf & 0x20) add(6, 0x12);
  if (fvf & 0x40) add(3, 0x40);
  if (fvf & 0x80) add(4, 0x40);

  constexpr uint32_t kTexCoordTypes[4] = {0x22, 0x32, 0x42, 0x12};
  const uint32_t sets = std::min<uint32_t>((fvf >> 8) & 0xF, 4);
  for (uint32_t i = 0; i < sets; ++i) {
    // Two bits per set, from bit 16 up, choose the type; 0 means two floats.
    add(9 + static_cast<int>(i), kTexCoordTypes[(fvf >> (16 + 2 * i)) & 3]);
  }
  layout.strides[0] = offset;
}

namespace {

using C = VertexConversion;

struct Row {
  uint8_t type;
  HostVertexFormat format;
};

// Types 0x31 and 0x35 hold 6 bytes but their host formats read 8, so the last size can exceed the
// guest element's.
constexpr Row kRows[] = {
    {0x11, {dxgi::kR16Snorm, C::kNone, 2}},
    {0x12, {dxgi::kR32Float, C::kNone, 4}},
    {0x14, {dxgi::kR8Unorm, C::kNone, 1}},
    {0x15, {dxgi::kR16Sint, C::kIntToFloat, 2}},
    {0x16, {dxgi::kR32Uint, C::kUnpackNp3, 4}},
    {0x21, {dxgi::kR16G16Snorm, C::kNone, 4}},
    {0x22, {dxgi::kR32G32Float, C::kNone, 8}},
    {0x24, {dxgi::kR8G8Unorm, C::kNone, 2}},
    {0x25, {dxgi::kR16G16Sint, C::kIntToFloat, 4}},
    {0x31, {dxgi::kR16G16B16A16Snorm, C::kPadW, 8}},
    {0x32, {dxgi::kR32G32B32Float, C::kNone, 12}},
    {0x34, {dxgi::kR8G8B8A8Unorm, C::kPadW, 4}},
    {0x35, {dxgi::kR16G16B16A16Sint, C::kInt3PadW, 8}},
    {0x40, {dxgi::kB8G8R8A8Unorm, C::kNone, 4}},
    {0x41, {dxgi::kR16G16B16A16Snorm, C::kNone, 8}},
    {0x42, {dxgi::kR32G32B32A32Float, C::kNone, 16}},
    {0x44, {dxgi::kR8G8B8A8Unorm, C::kNone, 4}},
    {0x45, {dxgi::kR16G16B16A16Sint, C::kIntToFloat, 8}},
    {0x72, {dxgi::kR32G32B32Float, C::kHomogeneousXY, 12}},
};
static_assert(sizeof kRows / sizeof kRows[0] == 19);

// Looked up for every input of every draw: indexed by the type byte.
constexpr std::array<HostVertexFormat, 256> MakeTable() {
  // Types without a row keep format 0, which means no host format.
  std::array<HostVertexFormat, 256> table{};
  for (const Row& row : kRows) table[row.type] = row.format;
  return table;
}
constexpr std::array<HostVertexFormat, 256> kTable = MakeTable();

}  // namespace

void VertexTypeInfo(uint32_t type, HostVertexFormat& out) {
  // The table covers one byte, so larger values must not index it.
  out = type < 256 ? kTable[type] : HostVertexFormat{};
}

HostVertexFormat VertexTypeInfo(uint32_t type) {
  HostVertexFormat out;
  VertexTypeInfo(type, out);
  return out;
}

}  // namespace qv::gpu
