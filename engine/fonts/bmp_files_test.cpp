#include "engine/fonts/bmp_files.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/bmp_bytes.h"
#include "engine/testing/picture_fixture.h"
#include "symbols/engine/fonts.h"

namespace qv::testing::bmp_files_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kUnsupported = 0x80000009;
constexpr uint32_t kNoConversion = 0x80000008;
constexpr uint32_t kOutOfMemory = 0x80000013;

// A BMP file: the file header, an information header of `header_size` bytes (12: the core
// header), the colour table, and the data at its offset.
struct BmpFile {
  int32_t width = 1, height = 1;
  uint32_t bits = 24, compression = 0, colours_used = 0, header_size = 40;
  Bytes table;
  Bytes data;
  uint32_t gap = 0;  // bytes between the table and the data

  Bytes Build() const {
    Bytes b = {'B', 'M'};
    const uint32_t offset = 14 + header_size + static_cast<uint32_t>(table.size()) + gap;
    PutLittle32(b, offset + static_cast<uint32_t>(data.size()));
    PutLittle32(b, 0);
    PutLittle32(b, offset);
    PutLittle32(b, header_size);
    if (header_size == 12) {
      PutLittle16(b, static_cast<uint32_t>(width));
      PutLittle16(b, static_cast<uint32_t>(height));
      PutLittle16(b, 1);
      PutLittle16(b, bits);
    } else {
      Bytes info;
      PutLittle32(info, static_cast<uint32_t>(width));
      PutLittle32(info, static_cast<uint32_t>(height));
      PutLittle16(info, 1);
      PutLittle16(info, bits);
      PutLittle32(info, compression);
      PutLittle32(info, 0);
      PutLittle32(info, 0);
      PutLittle32(info, 0);
      PutLittle32(info, colours_used);
      PutLittle32(info, 0);
      info.resize(header_size - 4, 0xEE);
      b.insert(b.end(), info.begin(), info.end());
    }
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), gap, 0x55);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

class Bmp : public PictureFixture {
 protected:
  uint32_t Read(const BmpFile& file) {
    files.Put("pic.bmp", file.Build());
    return CallNamed("game::BmpReadFile", {PlantString("pic.bmp")});
  }
  uint32_t ReadBytes(const Bytes& bytes) {
    files.Put("pic.bmp", bytes);
    return CallNamed("game::BmpReadFile", {PlantString("pic.bmp")});
  }
  void Destroy(uint32_t image) { CallNamed("game::ImageDestroy", {image}); }
  // One read and its image destroyed, so that the pools the reads take from have grown.
  void WarmUp() {
    BmpFile f;
    f.data = {0, 0, 0, 0};
    Destroy(Read(f));
    TakeError();
  }
  uint32_t Write(uint32_t image, const std::string& name) {
    return CallNamed("game::BmpWriteFile", {image, PlantString(name)});
  }
};

TEST_F(Bmp, TwentyFourBitRowsAreReadBottomUpAsRedGreenBlue) {
  BmpFile f;
  f.width = 3;
  f.height = 2;
  // Stored rows of 12 bytes, the bottom one first.
  f.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  const uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(ImageAt(image).depth(), 32);
  EXPECT_EQ(Rows(image), (Bytes{13, 12, 11, 255, 16, 15, 14, 255, 19, 18, 17, 255,  //
                                3,  2,  1,  255, 6,  5,  4,  255, 9,  8,  7,  255}));
  Destroy(image);
  EXPECT_EQ(TakeError().second, game::kNoError);
  // The core header reads the same rows; a compression word is not read from it.
  f.header_size = 12;
  const uint32_t core = Read(f);
  ASSERT_NE(core, 0u);
  EXPECT_EQ(Rows(core)[0], 13u);
  Destroy(core);
}

TEST_F(Bmp, PalettedFilesGiveIndexedImagesWithTheirPalette) {
  BmpFile f;
  f.width = 10;
  f.height = 1;
  f.bits = 1;
  f.table = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
  f.data = {0xA5, 0x80, 0, 0};
  uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(ImageAt(image).depth(), 4);
  EXPECT_EQ(Rows(image), (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}));
  const Bytes two = Palette(image);
  EXPECT_EQ(Bytes(two.begin(), two.begin() + 8),
            (Bytes{0x30, 0x20, 0x10, 255, 0x60, 0x50, 0x40, 255}));
  Destroy(image);

  // Colours used 16 at 8 bits: 16 entries before the data; 300 counts as 256.
  for (const uint32_t used : {16u, 300u}) {
    BmpFile e;
    e.width = 4;
    e.bits = 8;
    e.colours_used = used;
    const uint32_t entries = used == 16 ? 16 : 256;
    for (uint32_t k = 0; k < entries; ++k) e.table.insert(e.table.end(), {uint8_t(k), 0, 0, 0});
    e.data = {3, 2, 1, 0};
    image = Read(e);
    ASSERT_NE(image, 0u) << used;
    EXPECT_EQ(ImageAt(image).depth(), 8);
    EXPECT_EQ(Rows(image), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(Palette(image)[4 * 3 + 2], 3u);
    Destroy(image);
  }

  // Four bits, high nibble first; the core header's three-byte entries.
  BmpFile n;
  n.width = 3;
  n.bits = 4;
  n.header_size = 12;
  for (uint32_t k = 0; k < 16; ++k) n.table.insert(n.table.end(), {0, uint8_t(k), 0});
  n.data = {0x12, 0x30, 0, 0};
  image = Read(n);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 3}));
  EXPECT_EQ(Palette(image)[4 * 2 + 1], 2u);
  Destroy(image);
}

TEST_F(Bmp, SixteenAndThirtyTwoBitPixels) {
  BmpFile f;
  f.width = 2;
  f.bits = 16;
  f.data = {0x00, 0xF8, 0x1F, 0x00};
  uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{0xF8, 0, 0, 255, 0, 0, 0xF8, 255}));
  Destroy(image);
  f.bits = 15;
  f.data = {0x00, 0x7C, 0xE0, 0x03};
  image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{0xF8, 0, 0, 255, 0, 0xF8, 0, 255}));
  Destroy(image);
  // 32 bits: bytes copied in order, alpha 255; a row of width 16 is longer than 3 x 16.
  f.width = 16;
  f.bits = 32;
  f.data.clear();
  Bytes want;
  for (uint8_t k = 0; k < 16; ++k) {
    f.data.insert(f.data.end(), {k, uint8_t(k + 1), uint8_t(k + 2), 9});
    want.insert(want.end(), {k, uint8_t(k + 1), uint8_t(k + 2), 255});
  }
  image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), want);
  Destroy(image);
}

TEST_F(Bmp, RunLengthRowsEndLinesAndTheBitmap) {
  BmpFile f;
  f.width = 4;
  f.height = 3;
  f.bits = 8;
  f.compression = 1;
  for (uint32_t k = 0; k < 256; ++k) f.table.insert(f.table.end(), {0, 0, 0, 0});
  // Row 2 (bottom): a run of 4; row 1: a literal of 3 with its pad byte and a run of 1;
  // then the end of the bitmap after a run of 2, which lands in image row 0.
  f.data = {4, 7, 0, 0, 0, 3, 1, 2, 3, 0xEE, 1, 9, 0, 0, 2, 5, 0, 1};
  uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{5, 5, 3, 9, 1, 2, 3, 9, 7, 7, 7, 7}));
  Destroy(image);
  EXPECT_EQ(TakeError().second, game::kNoError);

  // A delta, a short pair, a run or literal past the buffer's end: 0, and nothing recorded
  // by the reader (a short read is the stream's end of data).
  WarmUp();
  const uint32_t live = LiveBlocks();
  const uint32_t kNothing = game::kNoError;
  const uint32_t kEndOfData = 5;
  for (const auto& [data, error] :
       {std::pair{Bytes{0, 2, 1, 1}, kNothing}, std::pair{Bytes{4, 7, 0}, kEndOfData},
        std::pair{Bytes{33, 1, 0, 0}, kNothing}, std::pair{Bytes{16, 1, 17, 1, 0, 0}, kNothing},
        std::pair{Bytes{0, 40, 1}, kNothing}}) {
    f.data = data;
    EXPECT_EQ(Read(f), 0u);
    EXPECT_EQ(TakeError().second, error);
    EXPECT_EQ(LiveBlocks(), live);
  }
}

TEST_F(Bmp, RefusedFilesCloseTheirStreamAndKeepNothing) {
  WarmUp();
  const uint32_t live = LiveBlocks();
  BmpFile f;
  f.width = 3;
  f.data = Bytes(12, 1);
  Bytes reversed = f.Build();
  std::swap(reversed[0], reversed[1]);
  EXPECT_EQ(ReadBytes(reversed), 0u);
  EXPECT_EQ(TakeError().second, game::kNoError);
  EXPECT_EQ(ReadBytes({'B', 'M', 0}), 0u);
  EXPECT_EQ(CallNamed("game::BmpReadFile", {PlantString("missing.bmp")}), 0u);
  Bytes short_row = f.Build();
  short_row.resize(short_row.size() - 1);
  EXPECT_EQ(ReadBytes(short_row), 0u);
  EXPECT_EQ(TakeError().second, 5u);  // the stream's end of data

  struct Case {
    uint32_t compression, bits, error;
  };
  // 4-bit run-length coding, an unknown compression, a table under a header of 64 bytes.
  for (const Case c : {Case{2, 8, kUnsupported}, Case{3, 8, kUnsupported}}) {
    BmpFile e;
    e.bits = c.bits;
    e.compression = c.compression;
    e.table = Bytes(1024, 0);
    e.data = {1, 0, 0, 0};
    EXPECT_EQ(Read(e), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, c.error));
  }
  BmpFile wide;
  wide.header_size = 64;
  wide.bits = 8;
  wide.table = Bytes(1024, 0);
  wide.data = {1, 0, 0, 0};
  EXPECT_EQ(Read(wide), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kUnsupported));
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST_F(Bmp, HeadersOfOtherSizesKeepTheirKnownFields) {
  BmpFile f;
  f.width = 2;
  f.data = {1, 2, 3, 4, 5, 6, 0, 0};
  // A 124-byte header: its rest skipped.
  f.header_size = 124;
  uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  Destroy(image);
  // A 16-byte header: the size, planes and bits only, compression and colours used 0.
  f.header_size = 16;
  image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  Destroy(image);
  // Sizes that cannot hold the width and height: refused like a short header.
  WarmUp();
  const uint32_t before = LiveBlocks();
  for (const uint32_t size : {2u, 4u, 8u, 15u}) {
    Bytes b = BmpFile{}.Build();
    b[14] = static_cast<uint8_t>(size);
    EXPECT_EQ(ReadBytes(b), 0u) << size;
  }
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(TakeError().second, game::kNoError);
}

TEST_F(Bmp, NegativeSizesAndUnconvertibleRowsAreRecorded) {
  WarmUp();
  const uint32_t before = LiveBlocks();
  for (const auto& [w, h] : {std::pair{-2, 1}, std::pair{2, -1}}) {
    BmpFile f;
    f.width = w;
    f.height = h;
    f.data = Bytes(8, 0);
    EXPECT_EQ(Read(f), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, kUnsupported));
  }
  EXPECT_EQ(LiveBlocks(), before);

  // 48 bits a pixel: a 32-bit image, its rows read whole into the buffer and left.
  BmpFile f;
  f.width = 9;
  f.height = 2;
  f.bits = 48;
  f.data = Bytes(2 * 56, 0x42);
  uint32_t image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kNoConversion));
  Destroy(image);
  // Two bits: the table is read and dropped, the rows cannot convert.
  f.width = 4;
  f.height = 1;
  f.bits = 2;
  f.table = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 1, 0};
  f.data = {0x1B, 0, 0, 0};
  image = Read(f);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(ImageAt(image).depth(), 32);
  EXPECT_EQ(ImageAt(image).palette(), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kNoConversion));
  Destroy(image);
  // The row buffer's allocation failing.
  f.bits = 24;
  f.table.clear();
  f.data = Bytes(12, 0);
  // The row buffer is the read's last allocation.
  const uint32_t name = PlantString("pic.bmp");
  files.Put("pic.bmp", f.Build());
  const uint32_t first = Allocations();
  image = CallNamed("game::BmpReadFile", {name});
  ASSERT_NE(image, 0u);
  const uint32_t per_read = Allocations() - first;
  Destroy(image);
  FailAllocation(per_read);
  EXPECT_EQ(CallNamed("game::BmpReadFile", {name}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kOutOfMemory));
}

TEST_F(Bmp, RowConversionTakesItsRegistersAndLeavesUnsupportedRows) {
  const uint32_t image = NewImage(2, 1, 32, Bytes(8, 0x11));
  const uint32_t row = PlantBytes(Bytes{1, 2, 3, 4, 5, 6}.data(), 6);
  ctx.eax = image;
  ctx.ecx = 24;
  ctx.edx = row;
  EXPECT_EQ(CallNamed("game::BmpConvertRow", {0, 1}), 1u);
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  ctx.eax = image;
  ctx.ecx = 2;
  ctx.edx = row;
  EXPECT_EQ(CallNamed("game::BmpConvertRow", {0, 0}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0u, kNoConversion));
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  Destroy(image);
}

TEST_F(Bmp, TheWriterStoresTwentyFourBitRowsBottomUp) {
  const uint32_t image = NewImage(3, 2, 32, Bytes{1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0,  //
                                                  11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0});
  EXPECT_EQ(Write(image, "out.bmp"), image);
  Bytes want = {'B', 'M'};
  PutLittle32(want, 78);
  PutLittle32(want, 0);
  PutLittle32(want, 54);
  PutLittle32(want, 40);
  PutLittle32(want, 3);
  PutLittle32(want, 2);
  PutLittle16(want, 1);
  PutLittle16(want, 24);
  for (int k = 0; k < 6; ++k) PutLittle32(want, 0);
  want.insert(want.end(), {13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0,  //
                           3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0});
  EXPECT_EQ(files.Bytes("out.bmp"), want);
  // Without a row buffer, the write's last allocation, the same bytes go out pixel by pixel.
  const uint32_t name = PlantString("again.bmp");
  const uint32_t first = Allocations();
  CallNamed("game::BmpWriteFile", {image, name});
  FailAllocation(Allocations() - first);
  EXPECT_EQ(Write(image, "slow.bmp"), image);
  EXPECT_EQ(files.Bytes("slow.bmp"), want);
  // Read back: the same colours with alpha 255.
  const uint32_t back = CallNamed("game::BmpReadFile", {PlantString("out.bmp")});
  ASSERT_NE(back, 0u);
  EXPECT_EQ(Rows(back), (Bytes{1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,  //
                               11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255}));
  Destroy(back);
  Destroy(image);
}

TEST_F(Bmp, TheWriterTakesPaletteColoursAndRefusesOtherDepths) {
  const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80};
  const uint32_t image = NewImage(4, 1, 8, Bytes{1, 0, 1, 1}, palette);
  EXPECT_EQ(Write(image, "pal.bmp"), image);
  const Bytes file = files.Bytes("pal.bmp");
  ASSERT_EQ(file.size(), 54u + 12);
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()),
            (Bytes{70, 60, 50, 30, 20, 10, 70, 60, 50, 70, 60, 50}));
  Destroy(image);
  const uint32_t sixteen = NewImage(2, 2, 16);
  EXPECT_EQ(Write(sixteen, "no.bmp"), 0u);
  EXPECT_FALSE(files.Exists("no.bmp"));
  Destroy(sixteen);
  files.RefuseOpen("refused.bmp");
  const uint32_t other = NewImage(1, 1, 32, Bytes(4, 0));
  EXPECT_EQ(Write(other, "refused.bmp"), 0u);
  Destroy(other);
}

TEST_F(Bmp, TheCoreHeaderOfTheStreamWriter) {
  const uint32_t image = NewImage(1, 1, 32, Bytes{1, 2, 3, 0});
  files.Put("core.bmp", Bytes{});
  const uint32_t stream = OpenFile("core.bmp", 2);
  ASSERT_NE(stream, 0u);
  ctx.eax = game::kBmpCoreHeader;
  ctx.ecx = stream;
  EXPECT_EQ(CallNamed("game::BmpWriteStream", {1, 1, image}), 4u);
  Close(stream);
  Bytes want = {'B', 'M'};
  PutLittle32(want, 30);
  PutLittle32(want, 0);
  PutLittle32(want, 26);
  PutLittle32(want, 12);
  PutLittle16(want, 1);
  PutLittle16(want, 1);
  PutLittle16(want, 1);
  PutLittle16(want, 24);
  want.insert(want.end(), {3, 2, 1, 0});
  EXPECT_EQ(files.Bytes("core.bmp"), want);
  Destroy(image);
}

TEST_F(Bmp, TheReaderServesAnExtensionOfItsOwn) {
  ASSERT_EQ(CallNamed("game::ImageRegisterFileFormat",
                      {PlantString("tbm"), sym::game::BmpReadFile.address, 0}),
            1u);
  BmpFile f;
  f.data = {1, 2, 3, 0};
  files.Put("pic.tbm", f.Build());
  const uint32_t image = CallNamed("game::ImageRead", {PlantString("pic.tbm")});
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{3, 2, 1, 255}));
  Destroy(image);
}

}  // namespace
}  // namespace qv::testing::bmp_files_test
