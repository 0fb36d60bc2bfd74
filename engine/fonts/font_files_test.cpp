/*
 * Reads fonts from planted files and checks the glyphs, the drawn batches and what is destroyed on
 * failure. The raster, dictionary and texture functions are replaced by fakes that record their
 * calls, while the font functions are called by name as guest code would call them. Each case
 * plants its pictures and font text, reads the font, compares the records in guest memory with
 * numbers worked out from the text, and destroys the font. The recorded lists grow through a whole
 * case, so a case that reads several fonts clears the ones it indexes from zero.
 */
#include "engine/fonts/font_files.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/fonts/font_loaders.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/testing/bmp_bytes.h"
#include "engine/testing/draw_2d_fixture.h"
#include "engine/testing/format_scan.h"
#include "engine/testing/image_ledger.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::font_files_test {
namespace {

using testing::RecordedBatch;
using testing::Word;
using Bytes = std::vector<uint8_t>;

// One call of the fake RasterCreate: the address it returned and the arguments it was given.
struct RasterMade {
  uint32_t raster;
  int32_t width, height, depth;
  uint32_t flags;
};

class FontFiles : public testing::Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    PlantImageData(testing::LedgerData({
        game::kFontMarkerPictureList,
        game::kFontMarkerPictureGrid,
        game::kFontMarkerOutline,
        game::kOutlineSecondLineFormat,
        game::kOutlineGlyphFormat,
        game::kOutlineMoveFormat,
        game::kOutlineLineFormat,
        game::kOutlineCurveFormat,
        game::kOutlineBeginText,
        game::kOutlineEndText,
        game::kOutlineCloseText,
        game::kPictureLineFormat,
        game::kBaselineFormat,
        game::kGlyphLineFormat,
        game::kCellCharacterFormat,
        game::kMaskNameFormat,
        game::kListFontTextureName,
        game::kGridPitchMargin.address,
        game::kBitLengths,
    }));
    string_library.ScriptScan(testing::ScanFormatted);
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::ImageFindRasterFormat.address, &FontFiles::FindRasterFormat);
      FakeMethodAt(sym::game::RasterCreate.address, &FontFiles::RasterCreate);
      FakeMethodAt(sym::game::RasterFromImage.address, &FontFiles::RasterFromImage);
      FakeMethodAt(sym::game::RasterDestroy.address, &FontFiles::RasterDestroy);
      FakeMethodAt(sym::game::TexDictCreate.address, &FontFiles::TexDictCreate);
      FakeMethodAt(sym::game::TexDictAddTexture.address, &FontFiles::TexDictAdd);
      FakeMethodAt(sym::game::TextureCreate.address, &FontFiles::TextureCreate);
      FakeMethodAt(sym::game::TextureSetName.address, &FontFiles::TextureSetName);
    }
    OpenLibrary();
    // Pictures named .tbm go through the BMP reader, which is why the bytes planted for them come
    // from Bmp24.
    ASSERT_EQ(CallNamed("game::ImageRegisterFileFormat",
                        {PlantString("tbm"), sym::game::BmpReadFile.address, 0}),
              1u);
  }

  uint32_t ReadFont(const std::string& name) {
    return CallNamed("game::FontReadFile", {PlantString(name)});
  }
  // Adds the folder and the extension that FontOpenFile will try, so the name given here is the
  // one passed to ReadFont.
  void PutFont(const std::string& name, const std::string& text) {
    files.Put(std::string(testing::kDefaultFontPath) + name + testing::kFontExtension, text);
  }
  // The name carries its own extension here, unlike that of PutFont.
  void PutPicture(const std::string& name, const Bytes& bytes) {
    files.Put(std::string(testing::kDefaultFontPath) + name, bytes);
  }
  game::Glyph GlyphAt(uint32_t font, uint32_t c) { return env()[FontAt(font).GlyphOf(c)]; }
  void Destroy(uint32_t font) { EXPECT_EQ(CallNamed("game::FontDestroy", {font}), 1u); }
  std::string ImageSearchPath() {
    return ReadGuestCString(mem, CallNamed("game::ImageGetSearchPath", {}), 1024);
  }

  // What the device answers for a picture of the size: the size given, or the picture's.
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> device_sizes;
  std::vector<RasterMade> rasters;
  std::vector<std::vector<uint8_t>> raster_pixels;  // the images written into rasters
  std::vector<std::string> texture_names;
  std::vector<uint32_t> destroyed_rasters;
  std::vector<uint32_t> dictionary_adds;

 private:
  // Answers for the size of the picture as it stands at the call, so a picture that has been
  // resized and offered again is looked up under its new size. A size not in device_sizes is
  // accepted unchanged.
  u32 FindRasterFormat(Env& g, u32 image, u32 type, u32 w, u32 h, u32 d, u32 f) {
    EXPECT_EQ(type, 4u);
    const game::Image im = g[Guest<game::Image>{image}];
    std::pair<int32_t, int32_t> size{im.width(), im.height()};
    const auto it = device_sizes.find(size);
    if (it != device_sizes.end()) size = it->second;
    g.Store<s32>(w, size.first);
    g.Store<s32>(h, size.second);
    g.Store<s32>(d, 32);
    g.Store<u32>(f, 0x500);
    return image;
  }
  u32 RasterCreate(s32 width, s32 height, s32 depth, u32 flags) {
    const uint32_t r = Allocate(game::Raster::kSize);
    env()[Guest<game::Raster>{r}].width() = width;
    env()[Guest<game::Raster>{r}].height() = height;
    rasters.push_back({r, width, height, depth, flags});
    return r;
  }
  u32 RasterFromImage(Env& g, u32 raster_address, u32 image) {
    const game::Image im = g[Guest<game::Image>{image}];
    const uint32_t size = static_cast<uint32_t>(s32{im.stride()} * s32{im.height()});
    // The pixels are copied out, so they can be examined after the loader has finished with the
    // image.
    raster_pixels.emplace_back(g.mem + im.pixels(), g.mem + im.pixels() + size);
    return raster_address;
  }
  u32 RasterDestroy(u32 raster_address) {
    destroyed_rasters.push_back(raster_address);
    return 1;
  }
  u32 TexDictCreate() { return Allocate(game::TexDictionary::kSize); }
  u32 TexDictAdd(u32 dictionary, u32 texture) {
    dictionary_adds.push_back(texture);
    return dictionary;
  }
  u32 TextureCreate(u32 raster_address) { return PlantTexture(raster_address, 0); }
  u32 TextureSetName(Env& g, u32 texture, u32 name) {
    texture_names.push_back(ReadGuestCString(g.mem, name, 64));
    return texture;
  }
};

// Each glyph covers one case: A moves before its begin marker and again after closing, B begins
// twice, byte 0xC8 holds a curve, C ends without beginning, and D runs into the end of the file.
const char kOutline[] =
    "#outline\n"
    "1\n"
    "g A\n"
    "m 5 5\n"
    "begin\n"
    "m 0 0\n"
    "l 1 0\n"
    "l 1 1\n"
    "close\n"
    "m 0.6 0\n"
    "end\n"
    "g B\n"
    "begin\n"
    "m 0 0\n"
    "l 2 0\n"
    "begin\n"
    "m 0 0\n"
    "l 3 3\n"
    "end\n"
    "g \xC8\n"
    "begin\n"
    "m 0 0\n"
    "c 0 1 1 1 2 0\n"
    "end\n"
    "g C\n"
    "end\n"
    "g D\n"
    "begin\n"
    "m 0 0\n"
    "l 1 1\n";

TEST_F(FontFiles, OutlineGlyphsAreThePathsBetweenTheirMarkers) {
  PutFont("outline", kOutline);
  const uint32_t font = ReadFont("outline");
  ASSERT_NE(font, 0u);
  const game::Font f = FontAt(font);
  EXPECT_EQ(u32{f.kind()}, 1u);
  EXPECT_EQ(u32{f.draw_routine()}, sym::game::OutlineFontDrawString.address);
  // The last command before the end marker gives the advance; its single point is pruned.
  const game::Glyph a = GlyphAt(font, 'A');
  EXPECT_EQ(f32{a.advance()}, 0.6f);
  const auto sub_paths = SubPaths(a.path().Get().address);
  ASSERT_EQ(sub_paths.size(), 1u);
  // The points are (0, 0), (1, 0), (1, 1) and (0, 0) again. The move to (5, 5) stands before the
  // begin marker and leaves no point.
  ASSERT_EQ(sub_paths[0].size(), 4u);  // closed back to its start
  EXPECT_EQ(sub_paths[0][2].x, 1.0f);
  EXPECT_EQ(sub_paths[0][2].y, 1.0f);
  // A second begin marker starts a new path.
  const auto b = SubPaths(GlyphAt(font, 'B').path().Get().address);
  ASSERT_EQ(b.size(), 1u);
  // The first begin and its line to (2, 0) are dropped, which leaves (0, 0) and (3, 3). The
  // advance of 3 comes from the x of that last line.
  ASSERT_EQ(b[0].size(), 2u);
  EXPECT_EQ(b[0][1].x, 3.0f);
  EXPECT_EQ(f32{GlyphAt(font, 'B').advance()}, 3.0f);
  // A byte of 128 or more has its glyph; the curve is flattened into lines.
  const game::Glyph high = GlyphAt(font, 0xC8);
  ASSERT_NE(high.path().Get().address, 0u);
  // A straight line would have two points, so more than two shows that the curve was divided.
  EXPECT_GT(SubPaths(high.path().Get().address)[0].size(), 2u);
  // Ended without a path: path 0; still open at the end of the file: not stored.
  EXPECT_EQ(GlyphAt(font, 'C').path().Get().address, 0u);
  EXPECT_EQ(GlyphAt(font, 'D').path().Get().address, 0u);
  EXPECT_EQ(f32{GlyphAt(font, 'D').advance()}, 0.0f);
  Destroy(font);

  // A second line without exactly one value: no glyphs.
  PutFont("bad", "#outline\nx\ng A\nbegin\nm 0 0\nl 1 1\nend\n");
  const uint32_t bad = ReadFont("bad");
  ASSERT_NE(bad, 0u);
  EXPECT_EQ(GlyphAt(bad, 'A').path().Get().address, 0u);
  // The outline routine is set even though no glyph was read, so such a font draws as an outline
  // font with nothing in it.
  EXPECT_EQ(u32{FontAt(bad).draw_routine()}, sym::game::OutlineFontDrawString.address);
  Destroy(bad);
}

TEST_F(FontFiles, OutlineStringsStrokeEachGlyphAndKeepThePosition) {
  PutFont("outline", kOutline);
  const uint32_t font = ReadFont("outline");
  const uint32_t paint = NewPaint();
  const uint32_t position = PlantWords({Word(3.0f), Word(4.0f)});
  const auto draw = [&](const char* text) {
    return CallNamed("game::FontDrawString",
                     {font, PlantString(text), Word(2.0f), position, paint});
  };
  // Taken before the drawing, to show that the routine leaves the current matrix as it found it.
  const std::vector<float> top = Floats(Call("game::CtmGet", {}), 16);
  EXPECT_EQ(draw("AA"), font);
  // The pen moves along the string inside the routine, but the caller's position is not written
  // back.
  EXPECT_EQ(env().Load<f32>(position), 3.0f);
  EXPECT_EQ(env().Load<f32>(position + 4), 4.0f);
  ASSERT_EQ(immediate.batches.size(), 2u);
  EXPECT_EQ(Floats(Call("game::CtmGet", {}), 16), top);
  // The second A sits 0.6 glyph heights further on: where one drawn there lies.
  const std::vector<RecordedBatch> two = immediate.batches;
  immediate.Clear();
  // The advance is in glyph heights, so at height 2 the second A starts at 3 + 0.6 * 2 = 4.2.
  env().Store<f32>(position, 3.0f + 0.6f * 2.0f);
  draw("A");
  env().Store<f32>(position, 3.0f);
  ASSERT_EQ(immediate.batches.size(), 1u);
  for (size_t k = 0; k < 16; ++k) {
    // The two matrices are reached by different sums, so they are compared within a rounding
    // tolerance.
    EXPECT_NEAR(two[1].matrix[k], immediate.batches[0].matrix[k], 1e-5f) << k;
  }
  // Without this the comparison above would also pass if both glyphs were drawn in one place.
  EXPECT_NE(two[0].matrix, two[1].matrix);
  // A glyph with a raster is neither drawn nor advanced over.
  GlyphAt(font, 'A').raster() = 1;
  immediate.Clear();
  draw("AA");
  EXPECT_TRUE(immediate.batches.empty());
  // Put back to 0, or the draw at full depth below would give no batch for this reason instead of
  // the depth.
  GlyphAt(font, 'A').raster() = 0;
  // At depth 31 nothing is drawn and the caller's level stays.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  const std::vector<float> full = Floats(Call("game::CtmGet", {}), 16);
  immediate.Clear();
  // The routine reports failure with 0 here, where a finished string returns the font.
  EXPECT_EQ(draw("A"), 0u);
  EXPECT_TRUE(immediate.batches.empty());
  EXPECT_EQ(s32{Block().ctm_depth()}, 31);
  EXPECT_EQ(Floats(Call("game::CtmGet", {}), 16), full);
  for (int i = 0; i < 31; ++i) Call("game::CtmPop", {});
  // Called by its own name because FontDrawString reads the routine out of the font record, and so
  // cannot be used to reach it with a null font.
  EXPECT_EQ(
      CallNamed("game::OutlineFontDrawString", {0, PlantString("A"), Word(1), position, paint}),
      0u);
  Call("game::PaintDestroy", {paint});
  Destroy(font);
}

TEST_F(FontFiles, APictureListFontIsPaddedToTheRasterTheDeviceOffers) {
  PutPicture("pic.tbm",
             testing::Bmp24(200, 100, [](int32_t x, int32_t) { return x < 100 ? 0x102030u : 0u; }));
  // After the picture line comes the baseline, 3, then one line per glyph: character code, left,
  // top, right and bottom in pixels. The 67 line is one number short, and 300 lies beyond the 256
  // glyphs.
  PutFont("list", "#list\npic.tbm\n3\n65 0 0 10 20\n66 10 0 30 20\n67 1 2 3\n300 0 0 1 1\n");
  device_sizes[{200, 100}] = {256, 256};
  const uint32_t font = ReadFont("list");
  ASSERT_NE(font, 0u);
  const game::Font f = FontAt(font);
  // The picture loader changes the kind from the 1 that FontAllocate stores.
  EXPECT_EQ(u32{f.kind()}, 0u);
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_EQ(rasters[0].width, 256);
  EXPECT_EQ(rasters[0].height, 256);
  EXPECT_EQ(rasters[0].flags, 0x9500u);
  EXPECT_EQ(texture_names, (std::vector<std::string>{"tex"}));
  EXPECT_EQ(dictionary_adds.size(), 1u);
  const game::Glyph a = GlyphAt(font, 'A');
  EXPECT_EQ(u32{a.raster()}, rasters[0].raster);
  // The divisor is the 256 of the raster, not the 200 of the picture, since the padding widens
  // what u = 1 stands for.
  EXPECT_EQ(f32{a.right_u()}, 10.0f / 256.0f);
  EXPECT_EQ(f32{a.bottom_v()}, 20.0f / 256.0f);
  // Width over height in pixels: 10 / 20 for A, and (30 - 10) / 20 = 1 for B.
  EXPECT_EQ(f32{a.advance()}, 0.5f);
  EXPECT_EQ(f32{GlyphAt(font, 'B').left_u()}, 10.0f / 256.0f);
  EXPECT_EQ(f32{GlyphAt(font, 'B').advance()}, 1.0f);
  // The glyph records the letter a, although the texture itself was named "tex".
  EXPECT_EQ(FontAt(font).texture_names()['A'], 'a');
  // Four numbers: skipped, the glyph keeps zero metrics.
  EXPECT_EQ(u32{GlyphAt(font, 'C').raster()}, 0u);
  EXPECT_EQ(f32{GlyphAt(font, 'C').advance()}, 0.0f);
  EXPECT_EQ(f32{f.pixel_height()}, 20.0f);
  // The baseline is kept as a share of the glyph height, so the 3 in the file becomes 3 / 20 =
  // 0.15.
  EXPECT_EQ(f32{f.baseline()}, 3.0f / 20.0f);
  // The picture kept its pixels where they were, padded to the right and bottom.
  ASSERT_EQ(raster_pixels.size(), 1u);
  EXPECT_EQ(raster_pixels[0].size(), 256u * 256 * 4);
  EXPECT_EQ(raster_pixels[0][0], 0x10u);
  // Column 99 of the top row is the last coloured one. Byte 2 of a pixel holds the low byte of its
  // colour, here the 0x30 of 0x102030.
  EXPECT_EQ(raster_pixels[0][4 * 99 + 2], 0x30u);
  // Without a mask on disk (its name formed from the picture's) the alpha stays 255.
  EXPECT_EQ(raster_pixels[0][3], 255u);
  EXPECT_NE(std::find(opened_files.begin(), opened_files.end(), "fonts\\mpic.tbm"),
            opened_files.end());
  Destroy(font);
}

TEST_F(FontFiles, APictureTooLargeForTheDeviceIsSquaredFirst) {
  PutPicture("wide.tbm", testing::Bmp24(300, 100, [](int32_t, int32_t) { return 0x808080u; }));
  PutFont("wide", "#list\nwide.tbm\n0\n65 0 0 10 10\n");
  for (const bool offered : {true, false}) {
    // The device offers 256 for a picture 300 wide, which would cut it. The picture is then made
    // 512 by 512 and offered again, and the second answer decides: 512 is taken, 256 refuses the
    // font.
    device_sizes = {{{300, 100}, {256, 256}}};
    if (offered) device_sizes[{512, 512}] = {512, 512};
    if (!offered) device_sizes[{512, 512}] = {256, 256};
    rasters.clear();
    const uint32_t font = ReadFont("wide");
    if (!offered) {
      EXPECT_EQ(font, 0u);
      // The refusal comes before a raster is made, so there is none to give back.
      EXPECT_TRUE(rasters.empty());
      continue;
    }
    ASSERT_NE(font, 0u);
    ASSERT_EQ(rasters.size(), 1u);
    EXPECT_EQ(rasters[0].width, 512);
    // Pixel 10 is still pixel 10 after the squaring, so the picture was padded and not stretched.
    EXPECT_EQ(f32{GlyphAt(font, 'A').right_u()}, 10.0f / 512.0f);
    Destroy(font);
  }
  // One dictionary went with the font destroyed in the first pass, the other with the font refused
  // in the second.
  EXPECT_EQ(destroyed_dictionaries.size(), 2u);
}

TEST_F(FontFiles, MasksGiveThePictureItsAlpha) {
  PutPicture("pic.tbm", testing::Bmp24(4, 4, [](int32_t, int32_t) { return 0x102030u; }));
  // A mask found by its formed name, m before the picture's name. Its 0x40 lies in the low byte of
  // column 0, the column whose alpha is checked.
  PutPicture("mpic.tbm",
             testing::Bmp24(4, 4, [](int32_t x, int32_t) { return x == 0 ? 0x000040u : 0u; }));
  PutPicture("own.tbm", testing::Bmp24(4, 4, [](int32_t, int32_t) { return 0x000090u; }));
  for (const auto& [line, alpha] :
       {std::pair{"pic.tbm", 0x40}, std::pair{"pic.tbm own.tbm", 0x90}}) {
    PutFont("masked", std::string("#list\n") + line + "\n0\n65 0 0 4 4\n");
    raster_pixels.clear();
    const uint32_t font = ReadFont("masked");
    ASSERT_NE(font, 0u);
    ASSERT_EQ(raster_pixels.size(), 1u);
    EXPECT_EQ(raster_pixels[0][3], alpha) << line;
    Destroy(font);
  }
  // A picture line of 250 characters is read whole and its mask name formed; with 254 the
  // mask name might not fit its 256 bytes, and no mask is read.
  for (const size_t length : {250u, 254u}) {
    // The extension counts towards the length, so 246 letters and ".tbm" make the 250 characters.
    const std::string name = std::string(length - 4, 'n') + ".tbm";
    PutPicture(name, testing::Bmp24(4, 4, [](int32_t, int32_t) { return 0x102030u; }));
    PutFont("long", "#list\n" + name + "\n0\n65 0 0 4 4\n");
    // Cleared in each pass, so that the search below sees just the files opened for this name.
    opened_files.clear();
    const uint32_t font = ReadFont("long");
    ASSERT_NE(font, 0u) << length;
    const bool mask_tried = std::find(opened_files.begin(), opened_files.end(),
                                      "fonts\\m" + name) != opened_files.end();
    EXPECT_EQ(mask_tried, length == 250) << length;
    // The picture is used in both passes, with or without a mask: the glyph spans all 4 of its 4
    // columns, so its right edge is 1.
    EXPECT_EQ(f32{GlyphAt(font, 'A').right_u()}, 1.0f);
    Destroy(font);
  }
}

TEST_F(FontFiles, PictureListFailuresDestroyTheFont) {
  PutFont("missing", "#list\nnone.tbm\n0\n");
  EXPECT_EQ(ReadFont("missing"), 0u);
  // The font already had its dictionary when the picture failed to load, and the dictionary went
  // with it.
  EXPECT_EQ(destroyed_dictionaries.size(), 1u);
  // An unparseable picture line keeps the font without glyphs; without glyph lines the
  // height and baseline offset stay 1.0 and 0.
  PutFont("empty", "#list\n\n");
  uint32_t font = ReadFont("empty");
  ASSERT_NE(font, 0u);
  // Kind 0 shows that the picture loader ran, as a blank font has kind 1.
  EXPECT_EQ(u32{FontAt(font).kind()}, 0u);
  Destroy(font);
  PutPicture("pic.tbm", testing::Bmp24(4, 4, [](int32_t, int32_t) { return 0u; }));
  // The 7 is a baseline offset, but with no glyph line there is no glyph height to measure it
  // against.
  PutFont("noglyphs", "#list\npic.tbm\n7\n");
  font = ReadFont("noglyphs");
  ASSERT_NE(font, 0u);
  EXPECT_EQ(f32{FontAt(font).pixel_height()}, 1.0f);
  EXPECT_EQ(f32{FontAt(font).baseline()}, 0.0f);
  Destroy(font);
  // A first line that is no marker: the blank font.
  PutFont("plain", "hello\n");
  font = ReadFont("plain");
  ASSERT_NE(font, 0u);
  // Kind 1 and the bitmap routine are the values FontAllocate stores, so no loader has touched
  // this font.
  EXPECT_EQ(u32{FontAt(font).kind()}, 1u);
  EXPECT_EQ(u32{FontAt(font).draw_routine()}, sym::game::BitmapFontDrawString.address);
  Destroy(font);
  EXPECT_EQ(ReadFont("nowhere"), 0u);
}

// Marker pixels (black) at (0, 0) and (0, 20) in column 0, and in row 0 at 0, 10, 25, 26.
uint32_t GridColour(int32_t x, int32_t y) {
  if (x == 0 && (y == 0 || y == 20)) return 0;
  if (y == 0 && (x == 10 || x == 25 || x == 26)) return 0;
  return 0xFFFFFF;
}

TEST_F(FontFiles, AGridFontFindsItsCellsBetweenMarkers) {
  PutPicture("grid.tbm", testing::Bmp24(40, 40, GridColour));
  PutFont("grid", "#grid\ngrid.tbm\n5\nAB\n");
  const uint32_t font = ReadFont("grid");
  ASSERT_NE(font, 0u);
  const float w = 1.0f / 40.0f;
  const game::Glyph a = GlyphAt(font, 'A');
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_EQ(rasters[0].flags, 0x504u);
  EXPECT_EQ(u32{a.raster()}, rasters[0].raster);
  // A cell is drawn in by two pixels from the markers around it: columns 0 and 10 give 2 to 8, and
  // rows 0 and 20 give 2 to 18.
  EXPECT_EQ(f32{a.left_u()}, 2.0f * w);
  EXPECT_EQ(f32{a.right_u()}, 8.0f * w);
  EXPECT_EQ(f32{a.top_v()}, 2.0f * w);
  EXPECT_EQ(f32{a.bottom_v()}, 18.0f * w);
  // The advance divides the 6 columns by 18, not by the glyph's pixel height, which is checked as
  // 16 below.
  EXPECT_EQ(f32{a.advance()}, 6.0f / 18.0f);
  const game::Glyph b = GlyphAt(font, 'B');
  // From the markers at 10 and 25: 10 + 2 = 12 and 25 - 2 = 23, which makes 11 columns.
  EXPECT_EQ(f32{b.left_u()}, 12.0f * w);
  EXPECT_EQ(f32{b.right_u()}, 23.0f * w);
  EXPECT_EQ(f32{b.advance()}, 11.0f / 18.0f);
  EXPECT_EQ(FontAt(font).texture_names()['B'], 'a');
  EXPECT_EQ(texture_names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(f32{FontAt(font).pixel_height()}, 16.0f);
  EXPECT_EQ(f32{FontAt(font).baseline()}, 5.0f / 16.0f);
  Destroy(font);

  // With a mask the cells move to the raster the device asks for, u and v rescaled.
  PutPicture("mask.tbm", testing::Bmp24(40, 40, [](int32_t, int32_t) { return 0x202020u; }));
  PutFont("masked", "#grid\ngrid.tbm mask.tbm\n5\nAB\n");
  // Set after the first font was read, so that one kept its 40 by 40 raster.
  device_sizes[{40, 40}] = {64, 64};
  rasters.clear();
  const uint32_t masked = ReadFont("masked");
  ASSERT_NE(masked, 0u);
  ASSERT_EQ(rasters.size(), 2u);
  // The masked font makes two rasters: the first is destroyed and the second is the one its glyphs
  // point to. The list holds this single entry, so the font without a mask destroyed none.
  EXPECT_EQ(destroyed_rasters, (std::vector<uint32_t>{rasters[0].raster}));
  EXPECT_EQ(rasters[1].flags, 0x9500u);
  EXPECT_EQ(u32{GlyphAt(masked, 'A').raster()}, rasters[1].raster);
  // Pixel 8 stays where it was while the raster grows: 8 / 40 * 40 / 64 = 8 / 64 = 0.125.
  EXPECT_EQ(f32{GlyphAt(masked, 'A').right_u()}, 8.0f * w * (40.0f / 64.0f));
  Destroy(masked);
}

TEST_F(FontFiles, GridPicturesWithoutAPitchOrCharactersAreHandled) {
  // No second marker in column 0: refused like a missing picture.
  PutPicture("flat.tbm", testing::Bmp24(40, 10, [](int32_t x, int32_t y) {
               return y == 0 && (x == 0 || x == 10) ? 0u : 0xFFFFFFu;
             }));
  PutFont("flat", "#grid\nflat.tbm\n5\nA\n");
  EXPECT_EQ(ReadFont("flat"), 0u);
  // The raster made for the picture is given back along with the font.
  EXPECT_EQ(destroyed_rasters.size(), 1u);
  // Cell characters past the end of the file end that picture's cells.
  PutPicture("grid.tbm", testing::Bmp24(40, 40, GridColour));
  // The picture has cells for two characters, but the text stops after the A without even a line
  // end.
  PutFont("short", "#grid\ngrid.tbm\n5\nA");
  const uint32_t font = ReadFont("short");
  ASSERT_NE(font, 0u);
  // The refused picture above made a raster as well, so the one wanted here is the last.
  EXPECT_EQ(u32{GlyphAt(font, 'A').raster()}, rasters.back().raster);
  EXPECT_EQ(u32{GlyphAt(font, 'B').raster()}, 0u);
  Destroy(font);
  // A missing picture destroys the font.
  PutFont("none", "#grid\nnone.tbm\n5\n");
  EXPECT_EQ(ReadFont("none"), 0u);
}

TEST_F(FontFiles, FindingAFontReadsItOnceAndKeepsTheImageSearchPath) {
  PutFont("outline", kOutline);
  // 303 characters, far more than the 128 bytes of the font search path, so a copy held in a small
  // fixed buffer would show up as a changed path.
  const std::string path = std::string(300, 'p') + ";q\\";
  ASSERT_NE(CallNamed("game::ImageSetSearchPath", {PlantString(path)}), 0u);
  const uint32_t name = PlantString("outline");
  const uint32_t ref = CallNamed("game::FontFind", {name});
  ASSERT_NE(ref, 0u);
  EXPECT_EQ(ImageSearchPath(), path);
  const size_t opens = opened_files.size();
  // The name is planted again at another address, so the match has to be by text. The count of
  // opened files then shows that the entry came from the list.
  EXPECT_EQ(CallNamed("game::FontFind", {PlantString("outline")}), ref);
  EXPECT_EQ(opened_files.size(), opens);
  const game::FontRef r = env()[Guest<game::FontRef>{ref}];
  EXPECT_EQ(ReadGuestCString(mem, r.name(), 64), "outline");
  EXPECT_EQ(r.font().Get().address, FontAt(r.font().Get().address).Address());
  // A NULL name reads nothing; a missing font adds nothing; no block for the saved path.
  EXPECT_EQ(CallNamed("game::FontFind", {0}), 0u);
  EXPECT_EQ(opened_files.size(), opens);
  EXPECT_EQ(CallNamed("game::FontFind", {PlantString("nowhere")}), 0u);
  // The entry found earlier is still the head of the list, so the failed read put nothing in front
  // of it.
  EXPECT_EQ(u32{game::FontModuleBlock(env()).font_list().Get().address}, ref);
  // The name "other" is not in the list, so FontFind goes on to take the block for the saved path,
  // its first allocation. When that fails it returns before any file is opened.
  FailAllocation(1);
  const size_t before = opened_files.size();
  EXPECT_EQ(CallNamed("game::FontFind", {PlantString("other")}), 0u);
  EXPECT_EQ(opened_files.size(), before);
  EXPECT_EQ(ImageSearchPath(), path);
}

TEST_F(FontFiles, AFontReadByNameDrawsItsGoldenBatches) {
  // The largest values are 31 * 8 = 248 and 15 * 16 = 240, so each part of the colour stays within
  // its own byte.
  PutPicture("face.tbm", testing::Bmp24(32, 16, [](int32_t x, int32_t y) {
               return static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 16) << 8 |
                      0x40;
             }));
  // The left half, glyph A, gets alpha 0xFF and the right half, glyph B, gets 0x80. In "ABBA" each
  // glyph is therefore drawn once before and once after the other.
  PutPicture("mface.tbm",
             testing::Bmp24(32, 16, [](int32_t x, int32_t) { return x < 16 ? 0xFFu : 0x80u; }));
  PutFont("face", "#list\nface.tbm\n4\n65 0 0 16 16\n66 16 0 32 16\n");
  const uint32_t ref = CallNamed("game::FontFind", {PlantString("face")});
  ASSERT_NE(ref, 0u);
  const uint32_t font = env()[Guest<game::FontRef>{ref}].font().Get().address;
  const uint32_t paint = NewPaint();
  SetColours(paint, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF);
  const uint32_t position = PlantWords({Word(0.1f), Word(0.2f)});
  // The log is compared whole, so nothing recorded earlier may remain in it.
  immediate.Clear();
  EXPECT_EQ(
      CallNamed("game::FontDrawString", {font, PlantString("ABBA"), Word(0.25f), position, paint}),
      font);
  // With the variable set, the golden file is written from this run before it is read back. Such a
  // run passes whatever was drawn, and the new file has to be checked by eye.
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr)
    std::ofstream(QV_FONT_FILES_GOLDEN) << immediate.log;
  std::ifstream in(QV_FONT_FILES_GOLDEN);
  ASSERT_TRUE(in) << QV_FONT_FILES_GOLDEN;
  const std::string golden{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(immediate.log, golden);
  Call("game::PaintDestroy", {paint});
}

}  // namespace
}  // namespace qv::font_files_test
