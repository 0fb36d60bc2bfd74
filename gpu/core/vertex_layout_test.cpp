/*
 * Checks how vertex data is described, against tables of expected values. FvfLayout turns a packed
 * format code into register, offset and type entries plus a stride; VertexTypeInfo maps a type
 * code to a host format; GuestElementSize gives the bytes that type takes in guest memory. The
 * type codes link them: the size of one field sets the offset of the next, so 0x142 places a
 * 12-byte 0x32, a 4-byte 0x40 and an 8-byte 0x22 at 0, 12 and 16, for a stride of 24.
 */
#include "gpu/core/vertex_layout.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/vertex_elements.h"

namespace qv::gpu::vertex_layout_test {
namespace {

struct Expected {
  int reg;
  uint32_t offset;
  uint32_t type;
};

// The layout is filled with stale values before the call, so a row also proves that registers
// outside its list are reset and that the program is kept.
TEST(FvfLayout, LaysOutEachFieldInVertexOrder) {
  struct Case {
    uint32_t fvf;
    std::vector<Expected> fed;
    uint32_t stride;
  };
  const Case cases[] = {
      {0x142, {{0, 0, 0x32}, {3, 12, 0x40}, {9, 16, 0x22}}, 24},
      {0x104, {{0, 0, 0x42}, {9, 16, 0x22}}, 24},
      {0x00A, {{0, 0, 0x32}, {1, 12, 0x32}}, 24},
      {0x006, {{0, 0, 0x32}, {1, 12, 0x12}}, 16},
      {0x00C, {{0, 0, 0x32}, {1, 12, 0x42}}, 28},
      // Normal, point size, diffuse, specular.
      {0x0F2, {{0, 0, 0x32}, {2, 12, 0x32}, {6, 24, 0x12}, {3, 28, 0x40}, {4, 32, 0x40}}, 36},
      // Texture size bits 1 and 3 on sets 0 and 1.
      {0x0200 | (1u << 16) | (3u << 18), {{9, 0, 0x32}, {10, 12, 0x12}}, 16},
      // Position field 14 has no position: the rest starts at 0.
      {0x04E, {{3, 0, 0x40}}, 4},
      // Five to fifteen sets lay out four; set 3 is typed by bits 22-23.
      {0x0500 | (2u << 22), {{9, 0, 0x22}, {10, 8, 0x22}, {11, 16, 0x22}, {12, 24, 0x42}}, 40},
      {0x0F00, {{9, 0, 0x22}, {10, 8, 0x22}, {11, 16, 0x22}, {12, 24, 0x22}}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "fvf " << c.fvf);
    VertexShader layout;
    // Register 5 is in no row's list, so this stale entry must come back with stream -1.
    layout.attributes[5] = {3, 8, 0x42};  // overwritten
    layout.strides[7] = 99;
    layout.program = {1, 2, 3, 4};  // not touched
    FvfLayout(c.fvf, layout);
    // Marks the registers the row lists; the loop below demands stream -1 of the others.
    std::vector<bool> fed(kVertexRegisterCount, false);
    for (const Expected& e : c.fed) {
      fed[e.reg] = true;
      EXPECT_EQ(layout.attributes[e.reg].stream, 0) << "v" << e.reg;
      EXPECT_EQ(layout.attributes[e.reg].offset, e.offset) << "v" << e.reg;
      EXPECT_EQ(layout.attributes[e.reg].format, e.type) << "v" << e.reg;
    }
    for (int r = 0; r < kVertexRegisterCount; ++r) {
      if (!fed[r]) {
        EXPECT_EQ(layout.attributes[r].stream, -1) << "v" << r;
      }
    }
    EXPECT_EQ(layout.strides[0], c.stride);
    EXPECT_EQ(layout.strides[7], 0u);
    EXPECT_EQ(layout.program.size(), 4u);
  }
}

TEST(VertexTypeInfo, GivesTheHostFormatOfEachConsoleType) {
  using C = VertexConversion;
  struct Case {
    uint32_t type;
    uint8_t dxgi;
    C conversion;
    uint8_t size;
  };
  // The host size can exceed the guest size where a conversion pads: 0x31 is 6 bytes in guest
  // memory but 8 here. The last row, 0x142, shares its low byte with 0x42, so a lookup that
  // dropped the upper bits would return 16 bytes instead of 0.
  const Case cases[] = {
      {0x11, 58, C::kNone, 2},
      {0x12, 41, C::kNone, 4},
      {0x14, 61, C::kNone, 1},
      {0x15, 59, C::kIntToFloat, 2},
      {0x16, 42, C::kUnpackNp3, 4},
      {0x21, 37, C::kNone, 4},
      {0x22, 16, C::kNone, 8},
      {0x24, 49, C::kNone, 2},
      {0x25, 38, C::kIntToFloat, 4},
      {0x31, 13, C::kPadW, 8},
      {0x32, 6, C::kNone, 12},
      {0x34, 28, C::kPadW, 4},
      {0x35, 14, C::kInt3PadW, 8},
      {0x40, 87, C::kNone, 4},
      {0x41, 13, C::kNone, 8},
      {0x42, 2, C::kNone, 16},
      {0x44, 28, C::kNone, 4},
      {0x45, 14, C::kIntToFloat, 8},
      {0x72, 6, C::kHomogeneousXY, 12},
      // No data, and types outside the table.
      {0x02, 0, C::kNone, 0},
      {0x26, 0, C::kNone, 0},
      {0x13, 0, C::kNone, 0},
      {0x142, 0, C::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "type " << c.type);
    const HostVertexFormat f = VertexTypeInfo(c.type);
    EXPECT_EQ(f.dxgiFormat, c.dxgi);
    EXPECT_EQ(f.conversion, c.conversion);
    EXPECT_EQ(f.hostSize, c.size);
  }
}

// For plain types the size is the high nibble (count) times the component size chosen by the low
// nibble: 0x45 is 4 x 2 = 8 and 0x34 is 3 x 1 = 3. The packed types 0x40 and 0x16 and the special
// 0x72 do not follow that product.
TEST(GuestElementSize, FollowsTheKindAndCountNibbles) {
  EXPECT_EQ(GuestElementSize(0x40), 4u);  // colour
  EXPECT_EQ(GuestElementSize(0x16), 4u);  // packed normal
  EXPECT_EQ(GuestElementSize(0x31), 6u);
  EXPECT_EQ(GuestElementSize(0x45), 8u);
  EXPECT_EQ(GuestElementSize(0x34), 3u);
  EXPECT_EQ(GuestElementSize(0x32), 12u);
  EXPECT_EQ(GuestElementSize(0x72), 12u);  // x, y, w: what is read, not 7 floats
  EXPECT_EQ(GuestElementSize(0x02), 0u);
}

}  // namespace
}  // namespace qv::gpu::vertex_layout_test
