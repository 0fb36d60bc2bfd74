/*
 * Stands in for the device under the debug printer and records what reaches it. SetUp points the
 * device record's state calls at fakes and replaces the lower draw, state, shader and raster
 * functions at their own addresses. The fakes share one state map and append to one log, so a test
 * can check the order of state changes, draws and raster work together. Draws and filled rasters
 * are also copied to the host for a look at their contents.
 */
#include "engine/testing/printer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::testing {

void PrinterFixture::SetUp() {
  // The base set-up comes first, because the camera used below is its own.
  TwoDFixture::SetUp();
  PlantImageData(LedgerData({game::kDebugFontGlyphs, game::kDebugTextSkipChar}));
  // The device's primitive types of the engine's 2-D types: 3, the triangle list, is 5.
  for (uint32_t t = 0; t < 8; ++t) env().Store<u32>(game::k2DPrimitiveTypes + 4 * t, t + 2);
  env()[Guest<game::Camera>{camera}].near_clip() = kNearClip;
  {
    FakeBatch batch(*this);
    const game::DeviceRecord device = game::EngineDevice(env());
    device.set_render_state() = {FakeMethod(&PrinterFixture::SetState)};
    device.get_render_state() = {FakeMethod(&PrinterFixture::GetState)};
    // This slot gets a guest function instead of a fake, so the 2-D draw code itself runs;
    // recording happens at the indexed draw faked on the next line.
    device.draw_indexed_primitive() = {sym::game::Device2DDrawIndexedPrimitive.address};
    FakeMethodAt(sym::game::DeviceDrawIndexedVerticesUP.address, &PrinterFixture::DrawIndexedUP);
    // The device layer's 2-D set-up reads the texture raster and sets its shaders.
    FakeMethodAt(sym::game::RenderStateGet.address, &PrinterFixture::DeviceStateGet);
    FakeMethodAt(sym::game::DeviceSetVertexShaderCached.address, &PrinterFixture::Accept);
    FakeMethodAt(sym::game::DeviceSetPixelShaderCached.address, &PrinterFixture::Accept);
    FakeMethodAt(sym::game::RasterCreate.address, &PrinterFixture::RasterCreate);
    FakeMethodAt(sym::game::RasterFromImage.address, &PrinterFixture::RasterFromImage);
    FakeMethodAt(sym::game::RasterDestroy.address, &PrinterFixture::RasterDestroy);
  }
  env().Store<u32>(game::kCurrentCamera, camera);
}

void PrinterFixture::TearDown() {
  // The current camera is cleared before the base tears down, so the global doesn't keep pointing
  // at this test's camera.
  env().Store<u32>(game::kCurrentCamera, 0);
  TwoDFixture::TearDown();
}

uint32_t PrinterFixture::FontRaster(int32_t width, int32_t height) {
  const uint32_t r = Allocate(game::Raster::kSize);
  // Only the two sizes are written; the record has no pixels set here.
  env()[Guest<game::Raster>{r}].width() = width;
  env()[Guest<game::Raster>{r}].height() = height;
  return r;
}

HostDebugTarget PrinterFixture::Target(uint32_t font_raster, uint8_t skip) {
  // The sizes are read at the time of the call, so a SetTargetSize must come before this to be
  // seen.
  const game::Raster target = env()[Guest<game::Raster>{raster}];
  const game::Raster font = env()[Guest<game::Raster>{font_raster}];
  HostDebugTarget t{target.width(), target.height()};
  t.font_width = font.width();
  t.font_height = font.height();
  t.z = game::EngineDevice(env()).near_screen_z();
  // The reciprocal of the near clip distance: with a unit of 1 and a distance of 0.5 it is 2.
  t.rhw = constants.unit / kNearClip;
  t.one = constants.unit;
  t.half = constants.half;
  t.skip = skip;
  return t;
}

void PrinterFixture::SetTargetSize(int32_t width, int32_t height) {
  env()[Guest<game::Raster>{raster}].width() = width;
  env()[Guest<game::Raster>{raster}].height() = height;
}

u32 PrinterFixture::SetState(u32 state, u32 value) {
  states[state] = value;
  log.push_back("set " + std::to_string(state) + " " + std::to_string(value));
  return 1;
}

u32 PrinterFixture::GetState(Env& g, u32 state, u32 out) {
  // A state that was not set before reads as 0, and the lookup adds it to the map.
  g.Store<u32>(out, states[state]);
  log.push_back("get " + std::to_string(state));
  return 1;
}

u32 PrinterFixture::DeviceStateGet(Env& g, u32 state, u32 out) {
  // Answers from the same map as GetState but leaves the log alone, so the device layer's own
  // reads don't show up among the printer's.
  g.Store<u32>(out, states[state]);
  return 1;
}

u32 PrinterFixture::Accept(u32 /*handle*/) {
  return 1;
}

u32 PrinterFixture::DrawIndexedUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                  u32 stride) {
  // The copy below steps by 28 bytes a vertex, so any other stride would make the recorded
  // vertices meaningless.
  EXPECT_EQ(stride, 28u);
  PrinterDraw d;
  d.primitive = primitive;
  d.indices.resize(count);
  uint32_t highest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    d.indices[i] = g.Load<u16>(indices + 2 * i);
    highest = std::max<uint32_t>(highest, d.indices[i]);
  }
  // The call passes no vertex count, so it is taken from the highest index: 0, 1, 2, 2, 1, 3 gives
  // four vertices. Without the test for a zero count, an empty draw would read one vertex.
  d.vertices.resize(count == 0 ? 0 : highest + 1);
  for (uint32_t i = 0; i < d.vertices.size(); ++i) {
    std::memcpy(&d.vertices[i], g.mem + vertices + 28 * i, 28);
  }
  log.push_back("draw " + std::to_string(primitive) + " " + std::to_string(count) + " indices");
  draws.push_back(std::move(d));
  return 1;
}

u32 PrinterFixture::RasterCreate(Env& /*g*/, s32 width, s32 height, s32 depth, u32 flags) {
  // Depth and flags go only to the log; the record returned holds just the width and height.
  const uint32_t r = FontRaster(width, height);
  log.push_back("raster create " + std::to_string(width) + " " + std::to_string(height) + " " +
                std::to_string(depth) + " " + std::to_string(flags));
  return r;
}

u32 PrinterFixture::RasterFromImage(Env& g, u32 raster_address, u32 image) {
  const game::Image im = g[Guest<game::Image>{image}];
  FilledRaster fr;
  fr.raster = raster_address;
  fr.width = im.width();
  fr.height = im.height();
  fr.depth = im.depth();
  fr.stride = im.stride();
  const uint32_t size = static_cast<uint32_t>(fr.stride * fr.height);
  // The pixels are copied, so they stay readable in the test even if the image is freed after the
  // call. Row padding is included, since the size is stride times height.
  fr.pixels.assign(g.mem + im.pixels(), g.mem + im.pixels() + size);
  // An image without a palette leaves the vector empty, which tells it apart from one whose two
  // entries are 0.
  if (im.palette() != 0) fr.palette = {g.Load<u32>(im.palette()), g.Load<u32>(im.palette() + 4)};
  filled.push_back(std::move(fr));
  log.push_back("raster from image");
  return raster_address;
}

u32 PrinterFixture::RasterDestroy(u32 /*raster*/) {
  // The record itself is left in place, so its address can still be read after the call.
  log.push_back("raster destroy");
  return 1;
}

}  // namespace qv::testing
