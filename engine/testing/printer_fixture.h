#pragma once
// The 2-D fixture with what the debug printer and its font reach recorded in one log: the
// engine render states on the device record (kept in a map, gets and sets logged), the
// 2-D draws at the device layer's indexed draw (vertices and indices copied; its 2-D
// set-up's state read and shader setters answered quietly), and the
// rasters made, filled from images (the image's pixels and palette copied) and destroyed.
// The glyph bits, the skip character and the camera's near clip distance are planted.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/testing/host_debug_text.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/two_d_fixture.h"

namespace qv::testing {

struct PrinterDraw {
  uint32_t primitive = 0;
  std::vector<HostDebugVertex> vertices;
  std::vector<uint16_t> indices;
};

struct FilledRaster {
  uint32_t raster = 0;
  int32_t width = 0, height = 0, depth = 0, stride = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;  // the first two entries
};

constexpr uint8_t kPlantedSkip = ledger::kDebugSkip;
constexpr float kNearClip = 0.5f;
constexpr uint32_t kFontRasterBytes = 64;

class PrinterFixture : public TwoDFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The glyph bits planted: glyph g's row r is (g + 7 r) & 0xFF.
  static uint8_t GlyphRow(uint32_t glyph, uint32_t row) {
    return ledger::DebugGlyphRow(glyph, row);
  }
  // A raster record of the size, as a font raster.
  uint32_t FontRaster(int32_t width = 128, int32_t height = 128);
  // The target the oracle draws into: the camera's raster and the planted values.
  HostDebugTarget Target(uint32_t font_raster, uint8_t skip = kPlantedSkip);
  void SetTargetSize(int32_t width, int32_t height);

  std::vector<std::string> log;
  std::vector<PrinterDraw> draws;
  std::vector<FilledRaster> filled;
  std::map<uint32_t, uint32_t> states;

 private:
  u32 SetState(u32 state, u32 value);
  u32 GetState(Env& g, u32 state, u32 out);
  u32 DeviceStateGet(Env& g, u32 state, u32 out);
  u32 Accept(u32 handle);
  u32 DrawIndexedUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices, u32 stride);
  u32 RasterCreate(Env& g, s32 width, s32 height, s32 depth, u32 flags);
  u32 RasterFromImage(Env& g, u32 raster, u32 image);
  u32 RasterDestroy(u32 raster);

  uint32_t next_raster_ = 0;
};

}  // namespace qv::testing
