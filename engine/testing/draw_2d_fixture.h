#pragma once
// The 2-D fixture with the whole library opened by game::Open2D and what its drawing
// reaches faked: a recording immediate mode (render states included, set during a camera
// update), texture release and dictionary destruction that record, the string append and
// the file table's open that record the names tried. The image values of paints and fonts
// are planted: the colour ceiling 255, a default search path, a font file extension and an
// open mode of the tests' own.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fonts/font.h"
#include "engine/fonts/paint.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/recording_immediate.h"
#include "engine/testing/two_d_fixture.h"

namespace qv::testing {

constexpr float kColourCeiling = ledger::kFullLevel;
constexpr const char* kDefaultFontPath = ledger::kDefaultFontPath;
constexpr const char* kFontExtension = ledger::kFontExtension;
constexpr const char* kFontMode = ledger::kFontMode;

struct PlantedGlyph {
  uint8_t c;
  float advance;
  uint32_t raster;
  float left_u, top_v, right_u, bottom_v;
};

class Draw2DFixture : public TwoDFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // game::Open2D on the camera, checked; game::Close2D, also at TearDown while open.
  void OpenLibrary();
  // Opened with one user unit a pixel (game::Set2DViewRect(0, 0, 640, 480)).
  void OpenLibraryInPixels();
  void CloseLibrary();

  uint32_t NewPaint();
  game::Paint PaintAt(uint32_t paint) { return env()[Guest<game::Paint>{paint}]; }
  // game::PaintSetColours with each corner's bytes r, g, b, a given as a little-endian word.
  void SetColours(uint32_t paint, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
  // A texture record with one reference.
  uint32_t PlantTexture(uint32_t texture_raster, uint32_t modes);
  // A font from game::FontAllocate with the glyphs planted.
  uint32_t NewBitmapFont(const std::vector<PlantedGlyph>& glyphs, float spacing = 0.0f);
  game::Font FontAt(uint32_t font) { return env()[Guest<game::Font>{font}]; }

  RecordingImmediate immediate;
  std::vector<uint32_t> released_textures;
  std::vector<uint32_t> destroyed_dictionaries;
  std::vector<std::string> opened_files;
  bool library_open = false;

 private:
  u32 TextureRelease(Env& g, u32 texture);
  u32 TexDictDestroy(u32 dictionary);
  u32 Strcat(Env& g, u32 destination, u32 source);
  u32 OpenFile(Env& g, u32 name, u32 mode);
};

}  // namespace qv::testing
