/*
 * Tests the picture file functions through their registered names, with a fake file format whose
 * reader and writer are methods of the fixture. The fixture logs the names that reach the reader,
 * the writer and the search callback, so a test can check which files were tried and in what order
 * as well as the result. Failures are provoked by refusing allocations or by scripting the
 * device's slots, and live blocks are counted to find leaks. The last test runs a picture through
 * reading, palettising and halving and compares it with host code and fixed bytes.
 */
#include "engine/pictures/image_files.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/palette_tree.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/host_pictures.h"
#include "engine/testing/picture_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::image_files_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;
// The pair TakeError gives when no error has been raised.
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};
// The halved picture's bytes.
constexpr std::string_view kGolden =
    "0D 15 11 FF 58 18 38 FF 8D 0D 4D FF CA 12 6E FF\n"
    "1A 52 36 FF 4D 49 4B FF 97 5C 79 FF C0 50 88 FF\n"
    "15 8D 51 FF 51 8F 70 FF 99 8B 92 FF C0 90 A8 FF\n"
    "12 CA 6E FF 58 C8 90 FF 98 D0 B4 FF C0 D0 C8 FF";

// Arguments of CallNamed are unsigned words, so the signed stride is converted explicitly.
uint32_t U32(int32_t v) {
  return static_cast<uint32_t>(v);
}

// The fake format's files: width and height words, then 32-bit pixels.
Bytes PictureFile(uint32_t width, uint32_t height, const Bytes& pixels) {
  Bytes bytes;
  for (uint32_t word : {width, height}) {
    // Words are written low byte first, so a width of 8 becomes 08 00 00 00 and the pixels begin
    // at byte 8.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(word >> (8 * k)));
  }
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// Holds the fake format's functions, the guest addresses they are called by, and their logs. Tests
// register the addresses they need; no format is registered by SetUp.
class PictureFiles : public testing::PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    FakeBatch batch(*this);
    reader = FakeMethod(&PictureFiles::Read);
    other_reader = FakeMethod(&PictureFiles::OtherRead);
    writer = FakeMethod(&PictureFiles::Write);
    recorder = FakeMethod(&PictureFiles::Record);
  }

  // Reads the fake format through the image module; NULL for a name in `unreadable`.
  u32 Read(Env& g, u32 name) {
    const std::string text = ReadGuestCString(g.mem, name, 256);
    // Logged before the refusal below, so a refused file still counts as one the reader was asked
    // for.
    reads.push_back(text);
    if (unreadable == text) return 0;
    const Bytes file = files.Bytes(text);
    // Takes the low two bytes of each size word, enough for pictures of up to 65535 pixels a side.
    const u32 width = file[0] | file[1] << 8, height = file[4] | file[5] << 8;
    const u32 image = game::ImageCreate(g, static_cast<s32>(width), static_cast<s32>(height), 32);
    game::ImageAllocatePixels(g, {image});
    const game::Image i = g[Guest<game::Image>{image}];
    // Copied row by row, since the rows are packed in the file but lie a stride apart in guest
    // memory. The 8 skips the size words.
    for (u32 y = 0; y < height; ++y) {
      std::memcpy(g.mem + i.pixels() + y * static_cast<u32>(s32{i.stride()}),
                  file.data() + 8 + 4 * width * y, 4 * width);
    }
    return image;
  }
  u32 OtherRead(Env& g, u32 name) {
    // The prefix shows in the log if this reader was picked in place of the other one.
    reads.push_back("other " + ReadGuestCString(g.mem, name, 256));
    return 0;
  }
  u32 Write(Env& g, u32 image, u32 name) {
    writes.push_back(ReadGuestCString(g.mem, name, 256));
    // A value unlike the image itself, so a test can tell that ImageWrite hands on the writer's
    // own result.
    return image + 1;
  }
  u32 Record(Env& g, u32 candidate, u32 data) {
    candidates.push_back(ReadGuestCString(g.mem, candidate, 256));
    // Ends the search at the candidate numbered stop_after. With 0 it doesn't end it, as the count
    // is at least 1 here. Otherwise the data comes back, which Search passes as 1, so a lost data
    // argument would stop the search early.
    return candidates.size() == stop_after ? 0 : data;
  }

  uint32_t Register(std::string_view extension, uint32_t read, uint32_t write) {
    return CallNamed("game::ImageRegisterFileFormat", {PlantString(extension), read, write});
  }
  void SetPath(std::string_view path) {
    ASSERT_NE(CallNamed("game::ImageSetSearchPath", {PlantString(path)}), 0u);
  }
  uint32_t ReadImage(std::string_view name) {
    return CallNamed("game::ImageRead", {PlantString(name)});
  }
  Names Search(std::string_view name) {
    candidates.clear();
    const uint32_t text = PlantString(name);
    // The name's address is expected whether or not the callback ended the search. The reserve of
    // 4 has room for the zero byte.
    EXPECT_EQ(CallNamed("game::ImagePathSearch", {text, 4, recorder, 1}), text);
    return candidates;
  }
  std::vector<game::ImageFileFormat> Formats() {
    std::vector<game::ImageFileFormat> list;
    // Follows the links from the module's head, so the format registered last is at index 0.
    for (uint32_t at = ImageBlock().formats(); at != 0; at = list.back().next()) {
      list.push_back(env()[Guest<game::ImageFileFormat>{at}]);
    }
    return list;
  }
  std::string Text(uint32_t address) { return ReadGuestCString(mem, address, 1024); }
  void PutPicture(const std::string& name, uint32_t width, uint32_t height, const Bytes& pixels) {
    files.Put(name, PictureFile(width, height, pixels));
  }
  void Destroy(uint32_t image) { EXPECT_EQ(CallNamed("game::ImageDestroy", {image}), 1u); }

  uint32_t reader = 0, other_reader = 0, writer = 0, recorder = 0;
  Names reads, writes, candidates;
  std::string unreadable;
  size_t stop_after = 0;
};

using ImageRegisterFileFormat = PictureFiles;
using ImageSetSearchPath = PictureFiles;
using ImagePathSearch = PictureFiles;
using ImageRead = PictureFiles;
using ImageWrite = PictureFiles;
using ImageFindFileExtension = PictureFiles;
using ImageReadWithMask = PictureFiles;
using RasterReadFile = PictureFiles;
using PictureFilesEndToEnd = PictureFiles;

TEST_F(ImageRegisterFileFormat, KeepsOneRecordAnExtensionWithBothKeys) {
  EXPECT_EQ(Register("Tst", reader, 0), 1u);
  // Both spellings become ".tst", so the second call finds the first record; its zero reader must
  // not wipe out the one already set.
  EXPECT_EQ(Register("tST", 0, writer), 1u);
  ASSERT_EQ(Formats().size(), 1u);
  const game::ImageFileFormat f = Formats()[0];
  EXPECT_EQ(Text(f.lower_key()), ".tst");
  EXPECT_EQ(Text(f.upper_key()), ".TST");
  EXPECT_EQ(f.read().Get().address, reader);
  EXPECT_EQ(f.write().Get().address, writer);
  // A new extension goes to the front; one of 25 characters is kept to 18.
  EXPECT_EQ(Register("abcdefghijklmnopqrstuvwxy", reader, 0), 1u);
  ASSERT_EQ(Formats().size(), 2u);
  // The dot and the letters a to r make 19 characters, which leaves byte 19 for the zero.
  EXPECT_EQ(Text(Formats()[0].lower_key()), ".abcdefghijklmnopqr");
  EXPECT_EQ(Text(Formats()[0].upper_key()), ".ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(mem[Formats()[0].lower_key() + 19], 0);
  files.Put("pic.abcdefghijklmnopqrstuvwxy", PictureFile(1, 1, Bytes(4, 1)));
  // The name's extension keeps its 25 letters and so differs from the shortened key; the format
  // exists, but its reader isn't reached.
  EXPECT_EQ(ReadImage("pic.abcdefghijklmnopqrstuvwxy"), 0u);
  EXPECT_TRUE(reads.empty());
}

TEST_F(ImageRegisterFileFormat, AFullFormatPoolChangesNothing) {
  // The refused allocation makes the format pool give no record, so registering must return 0
  // before it touches the list.
  FailAllocation(1);
  EXPECT_EQ(Register("tst", reader, writer), 0u);
  EXPECT_TRUE(Formats().empty());
  TakeError();
  // The same call succeeds once memory is to be had, so the failure left nothing behind that
  // blocks it.
  EXPECT_EQ(Register("tst", reader, writer), 1u);
}

TEST_F(ImageSetSearchPath, GrowsItsBufferAndKeepsItWhenTheHookFails) {
  const uint32_t first = CallNamed("game::ImageGetSearchPath", {});
  SetPath("A\\;B\\");
  // Five characters and the zero fit the buffer already there, so its address stays the same.
  EXPECT_EQ(CallNamed("game::ImageGetSearchPath", {}), first);
  EXPECT_EQ(Text(first), "A\\;B\\");
  const std::string longer(299, 'x');
  SetPath(longer);
  const uint32_t grown = CallNamed("game::ImageGetSearchPath", {});
  EXPECT_EQ(Text(grown), longer);
  // The buffer grows to just what is needed: 299 characters and the zero.
  EXPECT_EQ(s32{ImageBlock().search_capacity()}, 300);
  FailAllocation(1);
  // 401 bytes exceed the capacity of 300, so a reallocation is tried, and it fails.
  EXPECT_EQ(CallNamed("game::ImageSetSearchPath", {PlantString(std::string(400, 'y'))}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000013}));
  // After the failure both the address and the text must be the old ones.
  EXPECT_EQ(CallNamed("game::ImageGetSearchPath", {}), grown);
  EXPECT_EQ(Text(grown), longer);
  SetPath("C\\");
  // A shorter path reuses the large buffer.
  EXPECT_EQ(CallNamed("game::ImageGetSearchPath", {}), grown);
}

TEST_F(ImagePathSearch, OffersEachFolderOrAnAbsoluteNameAlone) {
  // No path has been set yet, so the bare name is the one candidate.
  EXPECT_EQ(Search("pic.tst"), (Names{"pic.tst"}));
  SetPath("A\\;B\\");
  EXPECT_EQ(Search("pic.tst"), (Names{"A\\pic.tst", "B\\pic.tst"}));
  EXPECT_EQ(Search("C:\\pic.tst"), (Names{"C:\\pic.tst"}));
  // A leading backslash makes a name absolute even without a drive.
  EXPECT_EQ(Search("\\pic.tst"), (Names{"\\pic.tst"}));
  SetPath("A\\;B\\;");
  // The final ';' must not add a third candidate.
  EXPECT_EQ(Search("n"), (Names{"A\\n", "B\\n"}));
  SetPath("A\\;;C\\");
  // The empty folder between the two semicolons has length 0, so its candidate is the name alone.
  EXPECT_EQ(Search("n"), (Names{"A\\n", "n", "C\\n"}));
  stop_after = 1;
  EXPECT_EQ(Search("n"), (Names{"A\\n"}));
  // An absolute name is tried once whatever the callback says.
  stop_after = 5;
  // A drive and colon are enough to make the name absolute. The recorder asks to go on here, yet
  // the folders A and B are not tried.
  EXPECT_EQ(Search("D:n"), (Names{"D:n"}));
}

TEST_F(ImageRead, FindsTheReaderByExtensionAlongThePath) {
  Register("tst", reader, 0);
  Register("oth", other_reader, 0);
  SetPath("A\\;B\\");
  PutPicture("A\\pic.tst", 1, 1, {1, 2, 3, 4});
  PutPicture("B\\pic.tst", 1, 1, {5, 6, 7, 8});
  PutPicture("B\\pic.TST", 1, 1, {9, 9, 9, 9});
  // Both folders hold the file; the one named first in the path must win.
  uint32_t image = ReadImage("pic.tst");
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 3, 4}));
  Destroy(image);
  // A reader that refuses a candidate lets the search go on; the upper-case key matches.
  unreadable = "A\\pic.tst";
  image = ReadImage("pic.tst");
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{5, 6, 7, 8}));
  Destroy(image);
  // The file names differ by case, and the candidate keeps the case asked for, so this one is
  // found in folder B under its upper-case name.
  image = ReadImage("pic.TST");
  ASSERT_NE(image, 0u);
  EXPECT_EQ(Rows(image), (Bytes{9, 9, 9, 9}));
  Destroy(image);
  // Two reads of A's file, the second one refused, then B's two files. "A\pic.TST" doesn't exist
  // and so isn't passed to the reader.
  EXPECT_EQ(reads, (Names{"A\\pic.tst", "A\\pic.tst", "B\\pic.tst", "B\\pic.TST"}));

  // Mixed case, no extension, a dot only in a folder, an unknown or reader-less format:
  // NULL, no reader asked, no error.
  reads.clear();
  // This format has a writer but no reader, so "pic.wri" finds a record and must still give 0.
  Register("wri", 0, writer);
  for (const char* name : {"pic.Tst", "pic", "dir.tst\\pic", "a.b/pic", "c.tst:pic", "pic.bmp",
                           "pic.wri", "missing.tst"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadImage(name), 0u);
  }
  // "missing.tst" has a matching reader too, but without a file the reader isn't called.
  EXPECT_EQ(reads, (Names{}));
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(ImageWrite, TakesTheExtensionFromTheLastDotWithoutThePath) {
  Register("tst", reader, writer);
  // A key may hold a backslash; this one shows that ImageWrite, unlike ImageRead, doesn't cut off
  // folders before it looks for the dot.
  Register("d\\pic", 0, writer);
  // Any number will do as the image, because ImageWrite passes the address on without reading the
  // record.
  const uint32_t image = 0x1000;
  EXPECT_EQ(CallNamed("game::ImageWrite", {image, PlantString("out\\pic.TST")}), image + 1);
  EXPECT_EQ(CallNamed("game::ImageWrite", {image, PlantString("dir.d\\pic")}), image + 1);
  // Here the last dot gives ".e\pic", for which no format is registered.
  EXPECT_EQ(CallNamed("game::ImageWrite", {image, PlantString("dir.e\\pic")}), 0u);
  EXPECT_EQ(CallNamed("game::ImageWrite", {image, PlantString("pic")}), 0u);
  Register("rdo", reader, 0);
  EXPECT_EQ(CallNamed("game::ImageWrite", {image, PlantString("pic.rdo")}), 0u);
  // The three refused calls must not have reached the writer.
  EXPECT_EQ(writes, (Names{"out\\pic.TST", "dir.d\\pic"}));
}

TEST_F(ImageFindFileExtension, PrefersTheMostRecentFormatAndTriesBothCases) {
  Register("one", reader, 0);
  // Registered second, so this format stands at the front of the list and is probed before "one".
  Register("two", reader, 0);
  SetPath("A\\;B\\");
  files.Put("B\\pic.one", "x");
  files.Put("B\\pic.two", "x");
  files.Put("A\\up.ONE", "x");
  const uint32_t found = CallNamed("game::ImageFindFileExtension", {PlantString("pic")});
  EXPECT_EQ(Text(found), ".two");
  // The result is the key inside the record itself, not a copy of the text.
  EXPECT_EQ(found, Formats()[0].lower_key());
  // "up" exists just as "up.ONE", so the lower-case key fails first and the upper-case key of the
  // older format is the answer.
  EXPECT_EQ(CallNamed("game::ImageFindFileExtension", {PlantString("up")}),
            Formats()[1].upper_key());
  EXPECT_EQ(CallNamed("game::ImageFindFileExtension", {PlantString("none")}), 0u);
}

TEST_F(ImageReadWithMask, TakesTheMasksBrightnessAsAlphaAndLeavesNothingOnFailure) {
  Register("tst", reader, 0);
  PutPicture("pic.tst", 2, 1, {10, 20, 30, 0, 40, 50, 60, 0});
  PutPicture("mask.tst", 2, 1, {7, 90, 3, 0, 200, 1, 2, 0});
  const uint32_t image =
      CallNamed("game::ImageReadWithMask", {PlantString("pic.tst"), PlantString("mask.tst")});
  ASSERT_NE(image, 0u);
  // The colours are the picture's; the alphas 90 and 200 are the largest colour bytes of the
  // mask's two pixels.
  EXPECT_EQ(Rows(image), (Bytes{10, 20, 30, 90, 40, 50, 60, 200}));
  Destroy(image);
  const uint32_t plain =
      CallNamed("game::ImageReadWithMask", {PlantString("pic.tst"), PlantString("")});
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(Rows(plain), (Bytes{10, 20, 30, 0, 40, 50, 60, 0}));
  Destroy(plain);

  Destroy(CallNamed("game::ImageCreate", {1, 1, 32}));  // the image pool's first block
  // Counted once the pool holds its block, so a difference later on means an image or its pixels
  // were not freed.
  const uint32_t live = LiveBlocks();
  // The picture is read before the mask turns out to be missing, so it has to be destroyed again.
  EXPECT_EQ(CallNamed("game::ImageReadWithMask", {PlantString("pic.tst"), PlantString("gone.tst")}),
            0u);
  EXPECT_EQ(LiveBlocks(), live);
  // A mask of three pixels can be read but doesn't fit a picture of two, so copying the alpha
  // fails with both images alive.
  PutPicture("wide.tst", 3, 1, Bytes(12, 5));
  EXPECT_EQ(CallNamed("game::ImageReadWithMask", {PlantString("pic.tst"), PlantString("wide.tst")}),
            0u);
  EXPECT_EQ(LiveBlocks(), live);
  TakeError();
}

TEST_F(RasterReadFile, GivesARasterOfThePicturesSizeEvenWhenTheDeviceCannotConvert) {
  Register("tst", reader, 0);
  PutPicture("pic.tst", 3, 2, Bytes(24, 1));
  Destroy(CallNamed("game::ImageCreate", {1, 1, 32}));  // the image pool's first block
  const uint32_t live = LiveBlocks();
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    // Slot 7 is the device's conversion from image to raster; returning 0 makes it refuse.
    if (refuse) ScriptStandard(7, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
    const uint32_t raster = CallNamed("game::RasterReadFile", {PlantString("pic.tst")});
    ASSERT_NE(raster, 0u);
    EXPECT_EQ(s32{RasterAt(raster).width()}, 3);
    EXPECT_EQ(s32{RasterAt(raster).height()}, 2);
    // Slot 4 is the device's part in creating a raster and gets the new raster as its second
    // argument.
    EXPECT_EQ(SlotCalls(4).back(), (std::vector<uint32_t>{0, raster, 0}));
    EXPECT_EQ(SlotCalls(7).back()[0], raster);
    CallNamed("game::RasterDestroy", {raster});
  }
  // After both rounds the images and rasters are gone, also the image whose conversion was
  // refused.
  EXPECT_EQ(LiveBlocks(), live + 1);  // the raster pool's first block
  EXPECT_EQ(CallNamed("game::RasterReadFile", {PlantString("gone.tst")}), 0u);
  // Now creation itself is refused: the result must be 0 and the image already read must be freed.
  // The mask of 0 takes the path without a mask.
  ScriptStandard(4, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(CallNamed("game::RasterReadFileWithMask", {PlantString("pic.tst"), 0}), 0u);
  EXPECT_EQ(LiveBlocks(), live + 1);
}

// A picture read along two folders through a registered format, palettised to 16 colours
// and halved, against the host's palettiser and resampler and the golden bytes.
TEST_F(PictureFilesEndToEnd, ReadPalettiseAndResample) {
  const testing::PaletteScales palette_scales;
  testing::ResampleScales resample_scales;
  // One channel scale is planted below, so the host resampler gets the palettiser's value.
  resample_scales.channel = palette_scales.channel;
  resample_scales.out_scale = 1.0f;
  const testing::ImageDatum constants[] = {
      testing::ImageWord(game::kPaletteChannelScale,
                         std::bit_cast<uint32_t>(palette_scales.channel)),
      testing::ImageWord(game::kPaletteWeightThreshold,
                         std::bit_cast<uint32_t>(palette_scales.threshold)),
      testing::ImageWord(game::kPalettePaletteScale,
                         std::bit_cast<uint32_t>(palette_scales.palette)),
      testing::ImageWord(game::kResampleFixedToFloat,
                         std::bit_cast<uint32_t>(resample_scales.fixed_to_float)),
      testing::ImageWord(game::kResampleFloatToFixed,
                         std::bit_cast<uint32_t>(resample_scales.float_to_fixed)),
      testing::ImageWord(game::kResampleNumerator,
                         std::bit_cast<uint32_t>(resample_scales.numerator)),
      testing::ImageWord(game::kResampleOutputScale,
                         std::bit_cast<uint32_t>(resample_scales.out_scale)),
      testing::ImageWord(game::kResampleOutputBias,
                         std::bit_cast<uint32_t>(resample_scales.out_bias)),
  };
  // The engine's code takes its scales from these planted words, so they must be in place before
  // it is called, and they equal the ones the host code uses.
  PlantImageData(constants);

  constexpr int kSide = 8;
  Bytes pixels;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Red rises with x, green with y and blue with their sum. The largest value is 7 * 32 = 224,
      // so nothing overflows a byte.
      pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 32), static_cast<uint8_t>(y * 32),
                                   static_cast<uint8_t>((x + y) * 16), 0xFF});
    }
  }
  Register("tst", reader, 0);
  SetPath("first\\;second\\");
  PutPicture("second\\scene.tst", kSide, kSide, pixels);
  const uint32_t picture = ReadImage("scene.tst");
  ASSERT_NE(picture, 0u);
  // The first folder has no such file, so the reader sees one name only.
  EXPECT_EQ(reads, (Names{"second\\scene.tst"}));

  // Four bits a pixel allow 16 colours, the number the palette is built with below.
  const uint32_t indexed = CallNamed("game::ImageCreate", {kSide, kSide, 4});
  // Must come before the palettising, which writes to the image's palette and pixels.
  ASSERT_EQ(CallNamed("game::ImageAllocatePixels", {indexed}), indexed);
  const Guest<game::PaletteTree> tree = PlantRecord<game::PaletteTree>();
  ASSERT_EQ(CallNamed("game::PaletteTreeOpen", {tree.address}), 1u);
  // The tree takes in the picture, then the palette is built from the tree, then the same tree
  // turns pixels into indices; it is closed after that last use.
  CallNamed("game::PaletteTreeAddImage", {tree.address, picture, std::bit_cast<uint32_t>(1.0f)});
  CallNamed("game::PaletteBuild", {ImageAt(indexed).palette(), 16, tree.address});
  CallNamed("game::PaletteTreeMapImage", {ImageAt(indexed).pixels(), U32(ImageAt(indexed).stride()),
                                          4, 0, tree.address, picture});
  CallNamed("game::PaletteTreeClose", {tree.address});
  const uint32_t halved = CallNamed("game::ImageResample", {indexed, kSide / 2, kSide / 2});
  ASSERT_NE(halved, 0u);

  const auto [host_palette, host_indices] = testing::HostPalettise(pixels, 16, palette_scales);
  // 16 entries of 4 bytes make the 64 bytes compared.
  EXPECT_EQ(Palette(indexed), Bytes(host_palette.begin(), host_palette.begin() + 64));
  EXPECT_EQ(Rows(indexed), host_indices);
  Bytes expanded;
  // The host resampler works on colours, so each index is replaced by its palette entry: index 3
  // stands for bytes 12 to 15.
  for (uint8_t index : host_indices) {
    expanded.insert(expanded.end(), host_palette.begin() + 4 * index,
                    host_palette.begin() + 4 * index + 4);
  }
  const Bytes result = Rows(halved);
  EXPECT_EQ(result,
            testing::HostResample(expanded, kSide, kSide, kSide / 2, kSide / 2, resample_scales));
  // The fixed bytes also catch a change that alters the host code and the engine's in the same
  // way.
  EXPECT_EQ(testing::DumpBytes(result), kGolden);
  for (uint32_t image : {picture, indexed, halved}) Destroy(image);
  EXPECT_EQ(TakeError(), kNoError);
}

}  // namespace
}  // namespace qv::image_files_test
