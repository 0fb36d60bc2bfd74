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

PrinterFixture* PrinterFixture::current_ = nullptr;

PrinterFixture& PrinterFixture::Current() {
  if (current_ == nullptr) std::abort();
  return *current_;
}

void PrinterFixture::SetUp() {
  TwoDFixture::SetUp();
  current_ = this;
  PlantImageData(LedgerData({game::kDebugFontGlyphs, game::kDebugTextSkipChar}));
  // The device's primitive types of the engine's 2-D types: 3, the triangle list, is 5.
  for (uint32_t t = 0; t < 8; ++t) env().Store<u32>(game::k2DPrimitiveTypes + 4 * t, t + 2);
  env()[Guest<game::Camera>{camera}].near_clip() = kNearClip;
  {
    FakeBatch batch(*this);
    const game::DeviceRecord device = game::EngineDevice(env());
    device.set_render_state() = {InstallFake(Cdecl<SetState>)};
    device.get_render_state() = {InstallFake(Cdecl<GetState>)};
    device.draw_indexed_primitive() = {sym::game::Device2DDrawIndexedPrimitive.address};
    InstallFakeOver(sym::game::DeviceDrawIndexedVerticesUP.address, Cdecl<DrawIndexedUP>);
    // The device layer's 2-D set-up reads the texture raster and sets its shaders.
    InstallFakeOver(sym::game::RenderStateGet.address, Cdecl<DeviceStateGet>);
    InstallFakeOver(sym::game::DeviceSetVertexShaderCached.address, Cdecl<Accept>);
    InstallFakeOver(sym::game::DeviceSetPixelShaderCached.address, Cdecl<Accept>);
    InstallFakeOver(sym::game::RasterCreate.address, Cdecl<RasterCreate>);
    InstallFakeOver(sym::game::RasterFromImage.address, Cdecl<RasterFromImage>);
    InstallFakeOver(sym::game::RasterDestroy.address, Cdecl<RasterDestroy>);
  }
  env().Store<u32>(game::kCurrentCamera, camera);
}

void PrinterFixture::TearDown() {
  env().Store<u32>(game::kCurrentCamera, 0);
  TwoDFixture::TearDown();
  current_ = nullptr;
}

uint32_t PrinterFixture::FontRaster(int32_t width, int32_t height) {
  const uint32_t r = Allocate(game::Raster::kSize);
  env()[Guest<game::Raster>{r}].width() = width;
  env()[Guest<game::Raster>{r}].height() = height;
  return r;
}

HostDebugTarget PrinterFixture::Target(uint32_t font_raster, uint8_t skip) {
  const game::Raster target = env()[Guest<game::Raster>{raster}];
  const game::Raster font = env()[Guest<game::Raster>{font_raster}];
  HostDebugTarget t{target.width(), target.height()};
  t.font_width = font.width();
  t.font_height = font.height();
  t.z = game::EngineDevice(env()).near_screen_z();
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
  PrinterFixture& f = Current();
  f.states[state] = value;
  f.log.push_back("set " + std::to_string(state) + " " + std::to_string(value));
  return 1;
}

u32 PrinterFixture::GetState(Env& g, u32 state, u32 out) {
  PrinterFixture& f = Current();
  g.Store<u32>(out, f.states[state]);
  f.log.push_back("get " + std::to_string(state));
  return 1;
}

u32 PrinterFixture::DeviceStateGet(Env& g, u32 state, u32 out) {
  g.Store<u32>(out, Current().states[state]);
  return 1;
}

u32 PrinterFixture::Accept(u32 /*handle*/) {
  return 1;
}

u32 PrinterFixture::DrawIndexedUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                  u32 stride) {
  PrinterFixture& f = Current();
  EXPECT_EQ(stride, 28u);
  PrinterDraw d;
  d.primitive = primitive;
  d.indices.resize(count);
  uint32_t highest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    d.indices[i] = g.Load<u16>(indices + 2 * i);
    highest = std::max<uint32_t>(highest, d.indices[i]);
  }
  d.vertices.resize(count == 0 ? 0 : highest + 1);
  for (uint32_t i = 0; i < d.vertices.size(); ++i) {
    std::memcpy(&d.vertices[i], g.mem + vertices + 28 * i, 28);
  }
  f.log.push_back("draw " + std::to_string(primitive) + " " + std::to_string(count) + " indices");
  f.draws.push_back(std::move(d));
  return 1;
}

u32 PrinterFixture::RasterCreate(Env& /*g*/, s32 width, s32 height, s32 depth, u32 flags) {
  PrinterFixture& f = Current();
  const uint32_t r = f.FontRaster(width, height);
  f.log.push_back("raster create " + std::to_string(width) + " " + std::to_string(height) + " " +
                  std::to_string(depth) + " " + std::to_string(flags));
  return r;
}

u32 PrinterFixture::RasterFromImage(Env& g, u32 raster_address, u32 image) {
  PrinterFixture& f = Current();
  const game::Image im = g[Guest<game::Image>{image}];
  FilledRaster fr;
  fr.raster = raster_address;
  fr.width = im.width();
  fr.height = im.height();
  fr.depth = im.depth();
  fr.stride = im.stride();
  const uint32_t size = static_cast<uint32_t>(fr.stride * fr.height);
  fr.pixels.assign(g.mem + im.pixels(), g.mem + im.pixels() + size);
  if (im.palette() != 0) fr.palette = {g.Load<u32>(im.palette()), g.Load<u32>(im.palette() + 4)};
  f.filled.push_back(std::move(fr));
  f.log.push_back("raster from image");
  return raster_address;
}

u32 PrinterFixture::RasterDestroy(u32 /*raster*/) {
  Current().log.push_back("raster destroy");
  return 1;
}

}  // namespace qv::testing
