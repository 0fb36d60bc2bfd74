/*
 * Prepares a faked engine in which tests can open the 2-D library, create paints, textures and
 * fonts, and see what was released or opened. SetUp plants the image words and installs the fakes
 * before a test calls the library. The helpers then go through the named game functions and check
 * their answers, while the private fakes append what they were given to vectors the test reads.
 * The library_open flag links opening, closing and TearDown.
 */
#include "engine/testing/draw_2d_fixture.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/file_functions.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {
namespace {

// The limit passed to every guest string read here: file names, open modes and each half of an
// append.
constexpr uint32_t kLongestText = 4096;

}  // namespace

void Draw2DFixture::SetUp() {
  // The base goes first because the planting below uses its env() and camera.
  TwoDFixture::SetUp();
  PlantImageData(LedgerData({game::k2DColourOffsetStore, game::kFontDefaultSearchPath,
                             game::kFontFileExtension, game::kFontOpenMode}));
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::TextureRelease.address, &Draw2DFixture::TextureRelease);
    FakeMethodAt(sym::game::TexDictDestroy.address, &Draw2DFixture::TexDictDestroy);
    // The render-state setter is reached through a slot of the device record, so the fake's
    // address is stored there. The string append and the file open are table slots too.
    env()[Guest<game::DeviceRecord>{game::kDeviceRecord}].set_render_state() = {
        immediate.InstallFakes()};
    game::EngineStrings(env()).append() = {FakeMethod(&Draw2DFixture::Strcat)};
    game::EngineFiles(env()).open() = {FakeMethod(&Draw2DFixture::OpenFile)};
  }
  // The game draws between a camera's begin and end update.
  env().Store<u32>(game::kCurrentCamera, camera);
}

void Draw2DFixture::TearDown() {
  // Closing comes before the camera word is cleared and the base is torn down. A test that closed
  // the library itself has already reset the flag, so it is not closed twice.
  if (library_open) CloseLibrary();
  env().Store<u32>(game::kCurrentCamera, 0);
  TwoDFixture::TearDown();
}

void Draw2DFixture::OpenLibrary() {
  EXPECT_EQ(CallNamed("game::Open2D", {camera}), 1u);
  library_open = true;
}

void Draw2DFixture::OpenLibraryInPixels() {
  OpenLibrary();
  const float rect[4] = {0, 0, 640, 480};
  std::vector<uint32_t> words;
  // Arguments travel as 32-bit words, so each float is passed by its bits: 640 goes as 0x44200000,
  // not as the integer 640.
  for (float f : rect) words.push_back(std::bit_cast<uint32_t>(f));
  EXPECT_EQ(CallNamed("game::Set2DViewRect", words), 1u);
}

void Draw2DFixture::CloseLibrary() {
  EXPECT_EQ(CallNamed("game::Close2D", {}), 1u);
  library_open = false;
}

uint32_t Draw2DFixture::NewPaint() {
  const uint32_t paint = CallNamed("game::PaintCreate", {});
  EXPECT_NE(paint, 0u);
  return paint;
}

void Draw2DFixture::SetColours(uint32_t paint, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  // The function takes the address of each colour, hence the planted words. For c0 = 0x80402010
  // the bytes in memory are r 0x10, g 0x20, b 0x40 and a 0x80.
  EXPECT_EQ(CallNamed("game::PaintSetColours", {paint, PlantWords({c0}), PlantWords({c1}),
                                                PlantWords({c2}), PlantWords({c3})}),
            paint);
}

uint32_t Draw2DFixture::PlantTexture(uint32_t texture_raster, uint32_t modes) {
  const Guest<game::Texture> texture = PlantRecord<game::Texture>();
  env()[texture].raster() = texture_raster;
  env()[texture].modes() = modes;
  env()[texture].references() = 1;
  return texture.address;
}

uint32_t Draw2DFixture::NewBitmapFont(const std::vector<PlantedGlyph>& glyphs, float spacing) {
  const uint32_t font = CallNamed("game::FontAllocate", {});
  EXPECT_NE(font, 0u);
  const game::Font f = FontAt(font);
  f.spacing() = spacing;
  for (const PlantedGlyph& p : glyphs) {
    // Only the listed characters are written; the others stay as FontAllocate left them.
    const game::Glyph glyph = env()[f.GlyphOf(p.c)];
    glyph.advance() = p.advance;
    glyph.raster() = p.raster;
    glyph.left_u() = p.left_u;
    glyph.top_v() = p.top_v;
    glyph.right_u() = p.right_u;
    glyph.bottom_v() = p.bottom_v;
  }
  return font;
}

// Lowers the count but leaves the record in place, so a test can still read it: a planted texture
// goes from 1 to 0, and one more release gives -1.
u32 Draw2DFixture::TextureRelease(Env& g, u32 texture) {
  released_textures.push_back(texture);
  const game::Texture t = g[Guest<game::Texture>{texture}];
  t.references() = s32{t.references()} - 1;
  return 1;
}

u32 Draw2DFixture::TexDictDestroy(u32 dictionary) {
  destroyed_dictionaries.push_back(dictionary);
  return 1;
}

u32 Draw2DFixture::Strcat(Env& g, u32 destination, u32 source) {
  // Both strings are copied out before anything is written, and the destination is returned as
  // strcat does.
  const std::string joined = ReadGuestCString(g.mem, destination, kLongestText) +
                             ReadGuestCString(g.mem, source, kLongestText);
  WriteGuestCString(g, destination, joined);
  return destination;
}

u32 Draw2DFixture::OpenFile(Env& g, u32 name, u32 mode) {
  const std::string path = ReadGuestCString(g.mem, name, kLongestText);
  // Noted before the open is tried, so names that fail are listed too, in the order tried.
  opened_files.push_back(path);
  return files.Open(path, ReadGuestCString(g.mem, mode, kLongestText));
}

}  // namespace qv::testing
