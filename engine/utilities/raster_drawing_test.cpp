/*
 * Runs the raster clears and draws against a recording device and compares its log with the
 * expected calls, in order. Contexts and sources are raster records built in guest memory, with
 * the type tables taken from planted image data. Lock and unlock are replaced by fakes that write
 * into the same log, so their place among the device calls is visible. Memory clears are judged by
 * the bytes left in the pixels.
 */
#include "engine/utilities/raster_drawing.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/recording_device.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/pictures.h"

namespace qv::raster_drawing_test {
namespace {

// Raster types: 0 and 4 memory, 1 depth, 2 and 5 render targets, 3 refused.
constexpr uint8_t kClearKinds[6] = {2, 1, 0, 3, 2, 0};
constexpr uint8_t kMemoryType = 4;
constexpr uint8_t kDepthType = 1;
constexpr uint8_t kTargetType = 2;
constexpr uint8_t kRefusedType = 3;
constexpr uint8_t kTextureType = 4;
constexpr float kTexelOffset = 0.5f;

class RasterDrawing : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // Render targets (2, 5) draw sources of types 0, 4 and 5, ignore 2 and 3, refuse 1;
    // every other context ignores type 0 and refuses the rest.
    PlantImageData(testing::LedgerData(
        {game::kRasterClearKinds, game::kRasterDrawKinds, game::kRasterTexelOffset}));
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::RasterLock.address, &RasterDrawing::Lock);
      FakeMethodAt(sym::game::RasterUnlock.address, &RasterDrawing::Unlock);
    }
    // Marks the two floats of each vertex that the draw does not write. They must come out in the
    // log as 0.25 and 2.
    for (uint32_t i = 0; i < 4; ++i) {
      env().Store<f32>(game::kQuadVertexBlock + 24 * i + 8, 0.25f);
      env().Store<f32>(game::kQuadVertexBlock + 24 * i + 12, 2.0f);
    }
  }
  // Makes a raster that is its own parent, as a full memory clear requires. Without a stride it
  // gets no pixels, which is enough for rasters handled by the device.
  uint32_t NewRaster(int32_t width, int32_t height, int32_t depth, uint8_t type,
                     int32_t stride = 0) {
    const uint32_t r = Allocate(game::Raster::kSize);
    const game::Raster x = env()[Guest<game::Raster>{r}];
    x.parent() = r;
    x.width() = width;
    x.height() = height;
    x.depth() = depth;
    x.stride() = stride;
    x.type() = type;
    if (stride != 0) {
      x.pixels() = Allocate(static_cast<uint32_t>(stride * height));
      // The pattern 0xA5 shows afterwards which bytes a clear did not touch.
      for (int32_t i = 0; i < stride * height; ++i) env().Store<u8>(x.pixels() + i, 0xA5);
    }
    return r;
  }
  game::Raster At(uint32_t r) { return env()[Guest<game::Raster>{r}]; }
  // The context stays set until the next call, so changes made later to the same record are seen
  // without setting it again.
  void Context(uint32_t r) { EXPECT_EQ(Call("game::DeviceSetRasterContext", {0, r, 0}), 1u); }
  uint32_t Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return PlantWords({static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                       static_cast<uint32_t>(h)});
  }
  // Takes whole strides, so row padding can be checked too.
  std::vector<uint8_t> Pixels(uint32_t r) {
    const game::Raster x = At(r);
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < x.stride() * x.height(); ++i)
      out.push_back(env().Load<u8>(x.pixels() + i));
    return out;
  }
  // Logs before it refuses, so a failed lock still leaves its line, and the absence of an unlock
  // after it can be seen.
  u32 Lock(Env& g, u32 raster, u32 level, u32 mode) {
    Line2("lock " + std::to_string(level) + " " + std::to_string(mode));
    if (refuse_lock) return 0;
    return g[Guest<game::Raster>{raster}].pixels();
  }
  u32 Unlock(u32 raster) {
    Line2("unlock");
    return raster;
  }
  void Line2(const std::string& text) { device_log += text + "\n"; }

  bool refuse_lock = false;
};

using DeviceRasterClear = RasterDrawing;
using DeviceRasterClearRect = RasterDrawing;
using RasterClearArea = RasterDrawing;
using DeviceRasterRender = RasterDrawing;
using DeviceRasterRenderScaled = RasterDrawing;
using DeviceRasterRenderFast = RasterDrawing;
using RasterDrawDispatch = RasterDrawing;

TEST_F(DeviceRasterClear, FillsMemoryRastersByDepthUpToTheirWidthOrStride) {
  struct Case {
    int32_t depth, stride;
    uint32_t value;
    uint8_t pixel_bytes;
  };
  // Width 5 leaves padding in each row: 4 of 24 bytes at depth 32, 2 of 12 at depth 16, and 3 of 8
  // for the one-byte fills.
  for (const Case& c : {Case{32, 24, 0x11223344, 4}, Case{16, 12, 0x11225566, 2},
                        Case{8, 8, 0x112233C3, 1}, Case{4, 8, 0x7E, 1}, Case{32, 24, 0, 4}}) {
    SCOPED_TRACE(c.depth);
    const uint32_t r = NewRaster(5, 3, c.depth, kMemoryType, c.stride);
    Context(r);
    // Empties the log so that the comparison below covers this clear alone.
    TakeLog();
    EXPECT_EQ(Call("game::DeviceRasterClear", {0, 0, c.value}), 1u);
    EXPECT_EQ(TakeLog(), "lock 0 9\nunlock\n");
    const std::vector<uint8_t> bytes = Pixels(r);
    for (int32_t row = 0; row < 3; ++row) {
      for (int32_t b = 0; b < c.stride; ++b) {
        const uint8_t got = bytes[static_cast<size_t>(row * c.stride + b)];
        const bool pixel = b < 5 * c.pixel_bytes;
        // One-byte depths and the zero value fill the whole stride.
        const bool whole = c.pixel_bytes == 1 || c.value == 0;
        // Pixels are stored low byte first, so 0x11223344 reads back as 44 33 22 11. A 16-bit
        // pixel keeps the low half, 66 55 from 0x11225566.
        const uint8_t want =
            pixel || whole ? static_cast<uint8_t>(c.value >> (8 * (b % c.pixel_bytes))) : 0xA5;
        ASSERT_EQ(got, want) << row << " " << b;
      }
    }
  }
}

TEST_F(DeviceRasterClearRect, RefusesPartOfARasterOrASubRasterAndLocksOnlyWhenUnlocked) {
  const uint32_t r = NewRaster(200, 100, 32, kMemoryType, 800);
  Context(r);
  const std::vector<uint8_t> before = Pixels(r);
  TakeLog();
  // One row short of the full height. The empty log below shows that the refusal comes before the
  // lock.
  EXPECT_EQ(Call("game::DeviceRasterClearRect", {0, Rect(0, 0, 200, 99), 7}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 2}));
  EXPECT_EQ(Pixels(r), before);
  EXPECT_EQ(TakeLog(), "");

  const uint32_t sub = NewRaster(200, 100, 32, kMemoryType, 800);
  // The same size but another parent: a full rectangle is not enough for a raster that belongs to
  // another.
  At(sub).parent() = r;
  Context(sub);
  EXPECT_EQ(Call("game::DeviceRasterClearRect", {0, Rect(0, 0, 200, 100), 7}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 2}));

  // Already locked for writing: filled without a lock of its own.
  At(r).state_flags() = 0x04;
  Context(r);
  EXPECT_EQ(Call("game::DeviceRasterClearRect", {0, Rect(0, 0, 200, 100), 7}), 1u);
  EXPECT_EQ(TakeLog(), "");
  // The last pixel of the last row, at byte 79996 of 80000, shows that the fill reached the end.
  EXPECT_EQ(env().Load<u32>(At(r).pixels() + 800 * 99 + 4 * 199), 7u);
}

TEST_F(RasterClearArea, ReportsDepthAndTypeFaultsAndFillsNothingWhenTheLockFails) {
  const uint32_t odd = NewRaster(4, 4, 24, kMemoryType, 12);
  Context(odd);
  TakeLog();
  // A depth of 24 reports its error but still returns 1, and the lock is paired with an unlock.
  EXPECT_EQ(Call("game::RasterClearArea", {Rect(0, 0, 4, 4), 9}), 1u);
  // The first half is 0 for this code, while the refusals with code 2 read back with a 1 there.
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000C}));
  EXPECT_EQ(TakeLog(), "lock 0 9\nunlock\n");

  const uint32_t r = NewRaster(4, 4, 32, kMemoryType, 16);
  Context(r);
  const std::vector<uint8_t> before = Pixels(r);
  refuse_lock = true;
  EXPECT_EQ(Call("game::RasterClearArea", {Rect(0, 0, 4, 4), 9}), 0u);
  EXPECT_EQ(Pixels(r), before);
  // A failed lock must not be followed by an unlock.
  EXPECT_EQ(TakeLog(), "lock 0 9\n");

  // Type 3 is refused by its table entry, and 7 lies beyond the table; both must end in the same
  // error.
  for (uint8_t type : {kRefusedType, uint8_t{7}}) {
    Context(NewRaster(4, 4, 32, type));
    EXPECT_EQ(Call("game::RasterClearArea", {Rect(0, 0, 4, 4), 9}), 0u);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000D}));
  }
}

TEST_F(RasterClearArea, ClearsRenderTargetsAndDepthThroughTheDeviceAtTheRastersOffset) {
  const uint32_t target = NewRaster(640, 480, 32, kTargetType);
  At(target).x_offset() = 30;
  At(target).y_offset() = 40;
  Context(target);
  TakeLog();
  // The viewport starts at 30 + 5 = 35 and 40 + 6 = 46, and the clear itself names no rectangles.
  EXPECT_EQ(Call("game::DeviceRasterClearRect", {0, Rect(5, 6, 100, 50), 0x80FF0000}), 1u);
  EXPECT_EQ(TakeLog(),
            "viewport 35 46 100 50 0 1\n"
            "clear 0 0x0 0xF0 0x80FF0000 1 0\n");
  // The same raster now acts as a depth buffer. The value 0x1234 does not reach the device, which
  // logs 0x0 and depth 1.
  At(target).type() = kDepthType;
  EXPECT_EQ(Call("game::DeviceRasterClear", {0, 0, 0x1234}), 1u);
  EXPECT_EQ(TakeLog(),
            "viewport 30 40 640 480 0 1\n"
            "clear 0 0x0 0x1 0x0 1 0\n");
}

TEST_F(DeviceRasterRender, DrawsTheSourceAsAQuadAndRestoresTheStates) {
  const uint32_t context = NewRaster(640, 480, 32, kTargetType);
  At(context).x_offset() = 100;
  At(context).y_offset() = 50;
  const uint32_t texture = NewRaster(128, 64, 32, kTextureType);
  // A 64 by 32 part of a 128 by 64 texture, placed at 16, 8, so that its coordinates differ from
  // the full range.
  const uint32_t source = NewRaster(64, 32, 32, kTextureType);
  At(source).parent() = texture;
  At(source).x_offset() = 16;
  At(source).y_offset() = 8;
  Context(context);
  // U and V start out different, 3 and 4, so a restore through the joint state 2 would be caught.
  const std::map<uint32_t, uint32_t> before = {{1, 0x111}, {3, 3},   {4, 4},  {6, 1}, {9, 9},
                                               {10, 10},   {11, 11}, {12, 1}, {14, 1}};
  engine_states = before;
  TakeLog();
  EXPECT_EQ(Call("game::DeviceRasterRender", {source, PlantWords({10, 20}), 0}), 1u);
  // The parent's guest address depends on allocation, so its text is made at run time. The log
  // must name the parent, not the source.
  const std::string raster = "0x" + [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%X", texture);
    return std::string(t);
  }();
  // The quad starts at 100 + 10 = 110 and 50 + 20 = 70 and ends at 174 and 102. Texture
  // coordinates run from 16 / 128 = 0.125 to 80 / 128 = 0.625, and vertically from 8 / 64 to 40 /
  // 64. The stage states appear only after the stage raster, just before the draw.
  EXPECT_EQ(TakeLog(),
            "viewport 100 50 640 480 0 1\n"
            "vertex shader 0x104\n"
            "pixel shader 0x0\n"
            "set 6 = 0x0\n"
            "set 10 = 0x5\n"
            "set 11 = 0x6\n"
            "set 12 = 0x0\n"
            "set 14 = 0x0\n"
            "set 9 = 0x1\n"
            "set 2 = 0x3\n"
            "stage 0 raster " +
                raster +
                "\n"
                "  tss 0.12 = 0x2\n"
                "  tss 0.14 = 0x2\n"
                "  tss 0.16 = 0x2\n"
                "  tss 0.18 = 0x2\n"
                "draw up 8 4 stride 24\n"
                "  v0: 110 70 0.25 2 0.125 0.125\n"
                "  v1: 110 102 0.25 2 0.125 0.625\n"
                "  v2: 174 102 0.25 2 0.625 0.625\n"
                "  v3: 174 70 0.25 2 0.625 0.125\n"
                "set 6 = 0x1\n"
                "set 10 = 0xA\n"
                "set 11 = 0xB\n"
                "set 12 = 0x1\n"
                "set 14 = 0x1\n"
                "set 9 = 0x9\n"
                "stage 0 raster 0x111\n"
                "set 3 = 0x3\n"
                "set 4 = 0x4\n");
  // State 2 is the joint address mode. The draw sets it but it was not there before, so it is
  // taken out before the maps are compared.
  engine_states.erase(2);
  EXPECT_EQ(engine_states, before);
}

TEST_F(DeviceRasterRenderScaled, StretchesIntoTheRectangleWithTheScaledFilter) {
  Context(NewRaster(640, 480, 32, kTargetType));
  // Type 0 and its own parent, so the coordinates stay in texels: 0 and 64, each moved by 0.5. The
  // target is twice the size, yet the texture range still covers the source once.
  const uint32_t source = NewRaster(64, 64, 32, 0);
  TakeLog();
  EXPECT_EQ(Call("game::DeviceRasterRenderScaled", {source, Rect(0, 0, 128, 128), 0}), 1u);
  const std::string text = TakeLog();
  EXPECT_NE(text.find("set 9 = 0x2\n"), std::string::npos) << text;
  // Texel coordinates of a type-0 source, moved by the texel offset.
  EXPECT_NE(text.find("  v0: 0 0 0.25 2 0.5 0.5\n"
                      "  v1: 0 128 0.25 2 0.5 64.5\n"
                      "  v2: 128 128 0.25 2 64.5 64.5\n"
                      "  v3: 128 0 0.25 2 64.5 0.5\n"),
            std::string::npos)
      << text;
}

TEST_F(DeviceRasterRenderFast, DrawsWithoutBlending) {
  Context(NewRaster(640, 480, 32, kTargetType));
  TakeLog();
  EXPECT_EQ(Call("game::DeviceRasterRenderFast",
                 {NewRaster(8, 8, 32, kTextureType), PlantWords({0, 0}), 0}),
            1u);
  const std::string text = TakeLog();
  EXPECT_NE(text.find("set 10 = 0x2\nset 11 = 0x1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  tss 0.16 = 0x1\n"), std::string::npos) << text;
  // Without blending the alpha argument is not set, so it keeps its zero.
  EXPECT_EQ(WantedStage(0, game::kTssAlphaArg1), 0u);
}

TEST_F(RasterDrawDispatch, IgnoresOrRefusesThePairsTheDeviceDoesNotDraw) {
  struct Case {
    uint8_t context, source;
    uint32_t result;
    bool error;
  };
  // Types 7 and 6 lie beyond the table, and the two sides differ: an unknown context is refused,
  // while an unknown source is ignored with result 1.
  for (const Case& c : {Case{kTargetType, 3, 1, false}, Case{kTargetType, kDepthType, 0, true},
                        Case{kMemoryType, 0, 1, false}, Case{kMemoryType, kTextureType, 0, true},
                        Case{7, kTextureType, 0, true}, Case{kTargetType, 6, 1, false}}) {
    SCOPED_TRACE(::testing::Message() << int{c.context} << " " << int{c.source});
    Context(NewRaster(64, 64, 32, c.context));
    TakeLog();
    EXPECT_EQ(
        Call("game::DeviceRasterRender", {NewRaster(8, 8, 32, c.source), PlantWords({0, 0}), 0}),
        c.result);
    // Neither outcome may reach the device, not even with a viewport.
    EXPECT_EQ(TakeLog(), "");
    // With no error raised, the pair read back is 0 and 0x80000000.
    const std::pair<uint32_t, uint32_t> want = c.error
                                                   ? std::pair<uint32_t, uint32_t>{1, 2}
                                                   : std::pair<uint32_t, uint32_t>{0, 0x80000000};
    EXPECT_EQ(TakeError(), want);
  }
}

}  // namespace
}  // namespace qv::raster_drawing_test
