/*
 * Calls the device functions by name or by register and compares the text log of the library calls
 * they make, so both arguments and order are checked. SetUp plants one camera with a colour and a
 * depth raster, and a made-up inverse matrix. TakeLog hands over the lines so far and empties the
 * log, so each expectation covers the calls since the last one. Projection, stage states and
 * material are also read back from guest memory.
 */
#include "engine/pipelines/device_camera.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d/library_data.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "engine/testing/device_layer.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/texture_records.h"

namespace qv::device_camera_test {
namespace {

using Log = std::vector<std::string>;

constexpr uint32_t kColourSurface = 0x0C100000;
constexpr uint32_t kDepthSurface = 0x0C200000;
constexpr uint32_t kFrame = 0x00E80000;
constexpr uint32_t kWorld = 0x00E90000;

// A format may use fewer than three values, as printf ignores the rest.
std::string Text(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
  char line[96];
  std::snprintf(line, sizeof(line), format, a, b, c);
  return line;
}

class DeviceCamera : public testing::DeviceLayerFixture {
 protected:
  void SetUp() override {
    DeviceLayerFixture::SetUp();
    // Starts from reset states; whatever this logs is dropped by the TakeLog at the end.
    CallNamed("game::DeviceStatesReset", {});
    world_matrix = kWorld;
    // Twelve different numbers, so the log shows which element went where and which column changed
    // sign.
    const float rows[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    std::copy(std::begin(rows), std::end(rows), inverse);
    // The entries the begin update leaves as the image holds them.
    for (uint32_t i = 0; i < 16; ++i) Projection(i) = 100.0f + i;
    // One flag word for each mode 0 to 3, so mode 2 must show up as f2.
    const testing::ImageDatum flags[] = {
        testing::ImageWords(game::kClearFlagTable, {0xF0, 0xF1, 0xF2, 0xF3})};
    PlantImageData(flags);
    colour = NewRaster(kColourSurface);
    depth = NewRaster(kDepthSurface);
    RasterAt(colour).type() = 2;
    RasterAt(colour).width() = 320;
    RasterAt(colour).height() = 240;
    RasterAt(colour).x_offset() = -8;
    RasterAt(colour).y_offset() = 16;
    camera = PlantRecord<game::Camera>().address;
    const game::Camera c = Cam();
    c.frame() = Guest<game::Frame>{kFrame};
    c.projection() = 1;
    c.raster() = colour;
    c.second_raster() = depth;
    c.inverse_window_x() = 0.5f;
    c.inverse_window_y() = 0.25f;
    c.offset_x() = 2.0f;
    c.offset_y() = 4.0f;
    c.near_clip() = 1.0f;
    c.far_clip() = 11.0f;
    TakeLog();
  }
  game::Camera Cam() { return env()[Guest<game::Camera>{camera}]; }
  game::Raster RasterAt(uint32_t raster) { return env()[Guest<game::Raster>{raster}]; }
  Ref<f32> Projection(uint32_t i) {
    return env()[Guest<d3d::GuestMatrix>{game::kProjectionMatrix}].m()[i];
  }
  uint32_t Begin() { return CallNamed("game::DeviceCameraBeginUpdate", {0, camera, 0}); }
  uint32_t Clear(uint32_t colour_bytes, uint32_t mode) {
    return CallNamed("game::DeviceCameraClear", {camera, PlantWords({colour_bytes}), mode});
  }

  uint32_t camera = 0, colour = 0, depth = 0;
};

TEST_F(DeviceCamera, BeginUpdateSetsTransformsAndTarget) {
  EXPECT_EQ(Begin(), 1u);
  EXPECT_EQ(env().Load<u32>(game::kCurrentCamera), camera);
  // The invert line shows the flags already set in the result matrix, and the target comes before
  // the viewport. Near 1 and far 11 give 1.1 and -1.1; offsets 2 and 4 times scales 0.5 and 0.25
  // both give 1. Numbers above 100 are the planted elements left alone.
  EXPECT_EQ(TakeLog(), (Log{Text("world matrix %x", kFrame), Text("invert 20003 %x", kWorld),
                            "transform 0 -1 2 3 0 -4 5 6 0 -7 8 9 0 -10 11 12 1",
                            "transform 1 0.5 101 102 103 104 0.25 106 107 1 1 1.1 1 -1 -1 -1.1 0",
                            Text("render target %x %x", kColourSurface, kDepthSurface),
                            Text("viewport fffffff8 10 140 f0 0 %x", std::bit_cast<uint32_t>(1.0f)),
                            "tss 0 1c 0"}));
  // State 21 leaves no line in the log, so its words are read instead.
  EXPECT_EQ(WantedStage(0, 21), 0u);
  EXPECT_EQ(CurrentStage(0, 21), 0u);
  // The same camera again finds the same surfaces bound.
  EXPECT_EQ(Begin(), 1u);
  const Log again = TakeLog();
  // One line fewer than before: the render target is skipped and the viewport takes place 4.
  ASSERT_EQ(again.size(), 6u);
  EXPECT_EQ(again[4].substr(0, 8), "viewport");
  EXPECT_EQ(CallNamed("game::DeviceCameraEndUpdate", {0, camera, 0}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kCurrentCamera), 0u);
}

TEST_F(DeviceCamera, ProjectionInSinglePrecision) {
  struct Case {
    uint32_t kind;
    float near_clip, far_clip;
  };
  // Kinds 0, 1 and 3 take the perspective form and only 2 the parallel one. Values such as 0.1 and
  // 0.3 have no exact binary form, so a result worked out in a wider type could differ in its last
  // bit.
  const Case cases[] = {{1, 0.1f, 1000.0f}, {2, 0.3f, 7.0f}, {0, 1.0f, 3.0f}, {3, 2.5f, 9.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Cam().projection() = c.kind;
    Cam().near_clip() = c.near_clip;
    Cam().far_clip() = c.far_clip;
    Cam().offset_x() = 0.3f;
    Cam().inverse_window_x() = 0.7f;
    const bool parallel = c.kind == 2;
    const float zz =
        parallel ? 1.0f / (c.far_clip - c.near_clip) : c.far_clip / (c.far_clip - c.near_clip);
    // The expected values are plain float products and must hold under each precision setting.
    ForEachPrecision([&] {
      Begin();
      EXPECT_EQ(Projection(0), 0.7f);
      EXPECT_EQ(Projection(8), 0.3f * 0.7f);
      EXPECT_EQ(Projection(12), -(0.3f * 0.7f));
      EXPECT_EQ(Projection(10), zz);
      EXPECT_EQ(Projection(14), -c.near_clip * zz);
      EXPECT_EQ(Projection(11), parallel ? 0.0f : 1.0f);
      EXPECT_EQ(Projection(15), parallel ? 1.0f : 0.0f);
      for (uint32_t i : {1u, 2u, 3u, 4u, 6u, 7u}) EXPECT_EQ(Projection(i), 100.0f + i);
    });
  }
}

TEST_F(DeviceCamera, ClearAndItsTarget) {
  CallNamed("game::DeviceClearStencilSet", {7});
  EXPECT_EQ(CallNamed("game::DeviceClearStencilGet", {}), 7u);
  // RGBA bytes 11 22 33 44; without bit 0 the colour is 0.
  EXPECT_EQ(Clear(0x44332211, 2), 1u);
  const uint32_t one = std::bit_cast<uint32_t>(1.0f);
  Log calls = TakeLog();
  // Target, viewport, clear; the next clear finds the target cached and logs two lines.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], Text("clear 0 0 f2 0 %x 7", one));
  EXPECT_EQ(Clear(0x44332211, 3), 1u);
  calls = TakeLog();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], Text("clear 0 0 f3 44112233 %x 7", one));

  // A camera texture binds its level-0 surface at offset 0; its sub-raster is refused by the
  // clear, which then clears nothing.
  const uint32_t texture = NewRaster(0x7E900000);
  // Type 5 is the camera texture. The x offset of 3 must not reach the viewport.
  RasterAt(texture).type() = 5;
  RasterAt(texture).width() = 64;
  RasterAt(texture).height() = 32;
  RasterAt(texture).x_offset() = 3;
  Cam().raster() = texture;
  Cam().second_raster() = 0;
  EXPECT_EQ(Clear(0, 1), 1u);
  EXPECT_EQ(TakeLog(), (Log{"surface level 7e900000 0", Text("render target %x 0", surface_level),
                            Text("release %x", surface_level), Text("viewport 0 0 40 20 0 %x", one),
                            Text("clear 0 0 f1 0 %x 7", one)}));
  const uint32_t sub = NewRaster(0);
  RasterAt(sub).parent() = texture;
  RasterAt(sub).type() = 5;
  Cam().raster() = sub;
  EXPECT_EQ(Clear(0xFFFFFFFF, 3), 0u);
  // The refusal comes before the surface is fetched, so not even a release is logged.
  EXPECT_EQ(TakeLog(), Log{});
  // The begin update does not check.
  EXPECT_EQ(Begin(), 1u);
  EXPECT_NE(TakeLog().size(), 0u);
}

TEST_F(DeviceCamera, RenderTargetCacheFlushesFirst) {
  // A state waiting to be sent shows that the flush comes before the bind. The second call matches
  // the cache and logs nothing; the third differs only in depth and binds again, with no state
  // left to send.
  game::SetWantedRenderState(env(), 150, 9);
  CallRegisters("game::DeviceSetRenderTargetCached", {{Reg::kEax, 0x1000}, {Reg::kEcx, 0x2000}});
  CallRegisters("game::DeviceSetRenderTargetCached", {{Reg::kEax, 0x1000}, {Reg::kEcx, 0x2000}});
  CallRegisters("game::DeviceSetRenderTargetCached", {{Reg::kEax, 0x1000}, {Reg::kEcx, 0}});
  EXPECT_EQ(TakeLog(), (Log{"rs150 9", "render target 1000 2000", "render target 1000 0"}));
}

TEST_F(DeviceCamera, ShowResetsOnlyWhenTheIntervalChanges) {
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(CallNamed("game::DeviceRasterShow", {0, 0, 1}), 1u);
  EXPECT_EQ(TakeLog(), (Log{Text("reset %x", game::kDevicePresentParams), "swap 0", "swap 0"}));
  EXPECT_EQ(game::PresentParamsOf(env()).interval(), 1u);
  // 0xFE sets the whole low byte except bit 0, the only bit read, so the interval goes back to
  // immediate.
  EXPECT_EQ(CallNamed("game::DeviceRasterShow", {0, 0, 0xFE}), 1u);
  EXPECT_EQ(TakeLog(), (Log{Text("reset %x", game::kDevicePresentParams), "swap 0"}));
  EXPECT_EQ(game::PresentParamsOf(env()).interval(), game::kIntervalImmediate);
}

TEST_F(DeviceCamera, MaterialSentWhenItChanged) {
  const testing::ImageDatum data[] = {
      testing::ImageWords(game::kAmbientLightColour,
                          {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.25f),
                           std::bit_cast<uint32_t>(1.0f)}),
      testing::ImageWord(game::k2DColourOffsetRead, std::bit_cast<uint32_t>(0.5f)),
  };
  PlantImageData(data);
  const game::DeviceMaterial m = env()[Guest<game::DeviceMaterial>{game::kDeviceMaterial}];
  const auto expect = [&](std::initializer_list<float> diffuse,
                          std::initializer_list<float> ambient) {
    uint32_t i = 0;
    for (float f : diffuse) EXPECT_EQ(f32{m.diffuse()[i++]}, f);
    i = 0;
    for (float f : ambient) EXPECT_EQ(f32{m.ambient()[i++]}, f);
  };
  const uint32_t white = PlantWords({0xFFFFFFFF});
  // The middle factor, 5, is not read; a material showing it would mean a wrong offset.
  const uint32_t ones = PlantWords({std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(5.0f),
                                    std::bit_cast<uint32_t>(1.0f)});
  ForEachPrecision([&] {
    // The first word of the new material is 1.0, not 0, so this makes the next apply send again in
    // each round.
    env().Store<u32>(game::kSentMaterial, 0);
    EXPECT_EQ(CallNamed("game::DeviceMaterialApply", {white, ones, 1}), 1u);
    expect({1, 1, 1, 1}, {0.5f, 0.25f, 1, 1});
    EXPECT_EQ(TakeLog(), Log{Text("material %x", game::kDeviceMaterial)});
    // White with the colour in use and another colour without it give the same material, so
    // neither call sends.
    EXPECT_EQ(CallNamed("game::DeviceMaterialApply", {white, ones, 1}), 1u);
    EXPECT_EQ(CallNamed("game::DeviceMaterialApply", {PlantWords({0x0A080402}), ones, 0}), 1u);
    EXPECT_EQ(TakeLog(), Log{});
    // All 17 words, 68 bytes, are copied and not just the eight compared.
    for (uint32_t i = 0; i < 17; ++i) {
      EXPECT_EQ(env().Load<u32>(game::kSentMaterial + 4 * i),
                env().Load<u32>(game::kDeviceMaterial + 4 * i));
    }

    // Bytes 2, 4, 8, 10 with scale 0.5, diffuse factor 2, ambient factor 3.
    const uint32_t factors =
        PlantWords({std::bit_cast<uint32_t>(3.0f), 0, std::bit_cast<uint32_t>(2.0f)});
    // For the first byte diffuse is 2 * 0.5 * 2 = 2 and ambient 0.5 * 2 * 0.5 * 3 = 1.5; alpha is
    // 10 * 0.5 = 5, with no factor.
    EXPECT_EQ(CallNamed("game::DeviceMaterialApply", {PlantWords({0x0A080402}), factors, 1}), 1u);
    expect({2, 4, 8, 5}, {1.5f, 1.5f, 12, 5});
    // Without the colour, diffuse is the factor itself, the first ambient 0.5 * 3 = 1.5, and alpha
    // 1.
    EXPECT_EQ(CallNamed("game::DeviceMaterialApply", {white, factors, 0}), 1u);
    expect({2, 2, 2, 1}, {1.5f, 0.75f, 3, 1});
    EXPECT_EQ(TakeLog().size(), 2u);
  });
}

}  // namespace
}  // namespace qv::device_camera_test
