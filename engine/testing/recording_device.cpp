/*
 * Stands in for the engine's device layer and turns what drawing code asks of it into text. SetUp
 * puts fakes over the device functions, points the engine device record at them and takes a first
 * copy of the wanted-state tables. The faked setters append their own lines to device_log, while a
 * change made in the wanted tables is noticed at the next draw, where LogWantedChanges compares
 * them with wanted_ and lists the differences ahead of the draw's line. A test therefore arranges
 * its state, runs the drawing code and compares what TakeLog gives with the text it expects.
 */
#include "engine/testing/recording_device.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "d3d/library_data.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/image.h"

namespace qv::testing {
namespace {

// The three wanted tables are numbered as one run of words: render states, then stage states, then
// stage textures. WantedWordAddress, WantedName and the entries of wanted_ share this numbering,
// so a change of order or size has to be made in all of them together.
constexpr uint32_t kWantedWords =
    game::kWantedRenderStateCount + game::kWantedStageStateCount + game::kDeviceStageCount;

uint32_t WantedWordAddress(uint32_t i) {
  if (i < game::kWantedRenderStateCount) return game::WantedRenderState(i);
  // Each subtraction rebases i onto the next table. With R render states and S stage states, index
  // R + S + 2 ends as 2 and gives the word 8 bytes into kWantedStageTextures.
  i -= game::kWantedRenderStateCount;
  if (i < game::kWantedStageStateCount) return game::kWantedStageStates + 4 * i;
  i -= game::kWantedStageStateCount;
  return game::kWantedStageTextures + 4 * i;
}

std::string WantedName(uint32_t i) {
  char text[48];
  if (i < game::kWantedRenderStateCount) {
    std::snprintf(text, sizeof text, "rs %u", i);
  } else if (i < game::kWantedRenderStateCount + game::kWantedStageStateCount) {
    // The first number printed is k modulo 4 and the second is k divided by 4, so word 9 of the
    // stage-state table reads "tss 1.2".
    const uint32_t k = i - game::kWantedRenderStateCount;
    std::snprintf(text, sizeof text, "tss %u.%u", k % 4, k / 4);
  } else {
    std::snprintf(text, sizeof text, "texture %u",
                  i - game::kWantedRenderStateCount - game::kWantedStageStateCount);
  }
  return text;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Float(float value) {
  char text[32];
  // Nine significant digits are enough for any two different finite floats to print differently,
  // so even a change in the last bit of a coordinate shows in the log.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

void RecordingDeviceFixture::SetUp() {
  PipelineFixture::SetUp();
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::RenderStateSet.address, &RecordingDeviceFixture::RenderStateSet);
    FakeMethodAt(sym::game::RenderStateGet.address, &RecordingDeviceFixture::RenderStateGet);
    FakeMethodAt(sym::game::Stage0RasterSet.address, &RecordingDeviceFixture::Stage0RasterSet);
    FakeMethodAt(sym::game::TextureSetForStage.address,
                 &RecordingDeviceFixture::TextureSetForStage);
    FakeMethodAt(sym::game::DeviceSetVertexShaderCached.address,
                 &RecordingDeviceFixture::VertexShader);
    FakeMethodAt(sym::game::DeviceSetPixelShaderCached.address,
                 &RecordingDeviceFixture::PixelShader);
    FakeMethodAt(sym::game::DeviceRenderStateGet.address,
                 &RecordingDeviceFixture::DeviceRenderStateGet);
    FakeMethodAt(sym::game::DeviceDrawIndexedVertices.address,
                 &RecordingDeviceFixture::DrawIndexed);
    FakeMethodAt(sym::game::DeviceDrawVertices.address, &RecordingDeviceFixture::Draw);
    FakeMethodAt(sym::game::DeviceDrawVerticesUP.address, &RecordingDeviceFixture::DrawUP);
    FakeMethodAt(sym::game::DeviceDrawIndexedVerticesUP.address,
                 &RecordingDeviceFixture::DrawIndexedUP);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceSetViewport.address,
                                       &RecordingDeviceFixture::SetViewport);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceClear.address,
                                       &RecordingDeviceFixture::Clear);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceSetTransform.address,
                                       &RecordingDeviceFixture::SetTransform);
  }
  // The state words get the same entries that were faked above, so a call through the device
  // record and a direct call end in the same fake. The four draw words get the 2-D functions, over
  // which no fake is installed here.
  const game::DeviceRecord device = game::EngineDevice(env());
  device.near_screen_z() = kRecordingNearZ;
  device.far_screen_z() = kRecordingFarZ;
  device.set_render_state() = {sym::game::RenderStateSet.address};
  device.get_render_state() = {sym::game::RenderStateGet.address};
  device.draw_28() = {sym::game::Device2DDrawLine.address};
  device.draw_2c() = {sym::game::Device2DDrawTriangle.address};
  device.draw_primitive() = {sym::game::Device2DDrawPrimitive.address};
  device.draw_indexed_primitive() = {sym::game::Device2DDrawIndexedPrimitive.address};
  // Both tables receive the same eight words, so engine type 1 becomes device type 2 on either
  // path, and types 0 and 7 both become 0.
  for (uint32_t t = 0; t < 8; ++t) {
    env().Store<u32>(game::k2DPrimitiveTypes + 4 * t, kDevicePrimitive[t]);
    env().Store<u32>(game::kHardwarePrimitiveTypes + 4 * t, kDevicePrimitive[t]);
  }
  camera = Allocate(0x200);
  env().Store<u32>(game::kCurrentCamera, camera);
  // This has to come last and cannot be left out: it sizes wanted_, which LogWantedChanges indexes
  // without a check, and it makes the tables as set-up leaves them the base for the first draw.
  SnapshotWanted();
}

void RecordingDeviceFixture::TearDown() {
  PipelineFixture::TearDown();
}

uint32_t RecordingDeviceFixture::PlantScreen() {
  const uint32_t raster = Allocate(game::Raster::kSize);
  const game::Raster r = env()[Guest<game::Raster>{raster}];
  r.width() = 640;
  r.height() = 480;
  r.x_offset() = 10;
  r.y_offset() = 20;
  // This is the camera SetUp made current, so the planted raster and clip planes apply to engine
  // code without a further step. Fields not written here stay as Allocate left them.
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  c.projection() = 1;
  c.raster() = raster;
  c.near_clip() = 1.0f;
  c.far_clip() = 100.0f;
  c.depth_scale() = -2.0f;
  c.depth_offset() = 3.0f;
  return raster;
}

std::string RecordingDeviceFixture::TakeLog() {
  std::string out;
  // Swapping with an empty string hands over the text and clears the log in one step. The draws
  // counter and engine_states are not reset.
  out.swap(device_log);
  return out;
}

void RecordingDeviceFixture::SnapshotWanted() {
  wanted_.resize(kWantedWords);
  for (uint32_t i = 0; i < kWantedWords; ++i) wanted_[i] = env().Load<u32>(WantedWordAddress(i));
}

uint32_t RecordingDeviceFixture::WantedStage(uint32_t stage, uint32_t state) {
  return env().Load<u32>(game::WantedStageState(stage, state));
}

uint32_t RecordingDeviceFixture::WantedRender(uint32_t state) {
  return env().Load<u32>(game::WantedRenderState(state));
}

void RecordingDeviceFixture::SetWantedRender(uint32_t state, uint32_t value) {
  // The write goes to the guest table and leaves wanted_ alone, so the next draw reports it as a
  // change, unless the word already had this value or SnapshotWanted runs in between.
  env().Store<u32>(game::WantedRenderState(state), value);
}

void RecordingDeviceFixture::SetWantedStage(uint32_t stage, uint32_t state, uint32_t value) {
  env().Store<u32>(game::WantedStageState(stage, state), value);
}

void RecordingDeviceFixture::Line(const std::string& text) {
  device_log += text + "\n";
}

// Compares values and not writes: a state that is changed and put back between two draws leaves no
// line. Each draw fake calls this before adding its own text, so that changes stand above the draw
// they apply to, and the stored copy moves on so that a change is listed once.
void RecordingDeviceFixture::LogWantedChanges(Env& g) {
  for (uint32_t i = 0; i < kWantedWords; ++i) {
    const uint32_t now = g.Load<u32>(WantedWordAddress(i));
    if (now != wanted_[i]) Line("  " + WantedName(i) + " = " + Hex(now));
    wanted_[i] = now;
  }
  ++draws;
}

std::string RecordingDeviceFixture::Vertices(Env& g, uint32_t at, uint32_t count, uint32_t stride) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    out += "  v" + std::to_string(i) + ":";
    // Vertices are dumped in whole words, so a 28-byte stride gives seven values per line.
    for (uint32_t w = 0; w < stride / 4; ++w) {
      const uint32_t word = g.Load<u32>(at + stride * i + 4 * w);
      // The colour word of 28-byte vertices and 36-byte vertices in hex, the rest as floats.
      const bool colour = (stride == 28 && w == 4) || (stride == 36 && w == 6);
      out += " " + (colour ? Hex(word) : Float(std::bit_cast<float>(word)));
    }
    out += "\n";
  }
  return out;
}

std::string RecordingDeviceFixture::Indices(Env& g, uint32_t at, uint32_t count) {
  std::string out = "  indices:";
  for (uint32_t i = 0; i < count; ++i) out += " " + std::to_string(g.Load<u16>(at + 2 * i));
  return out + "\n";
}

// Every call is logged, even one that repeats the current value. The wanted tables are not
// touched, so engine states set here do not turn up among a draw's changes.
u32 RecordingDeviceFixture::RenderStateSet(u32 state, u32 value) {
  engine_states[state] = value;
  Line("set " + std::to_string(state) + " = " + Hex(value));
  return 1;
}

u32 RecordingDeviceFixture::RenderStateGet(Env& g, u32 state, u32 out) {
  // A state that was never set reads as 0, because the map's operator[] inserts a zero entry for
  // it. Queries leave no line in the log.
  g.Store<u32>(out, engine_states[state]);
  return 1;
}

u32 RecordingDeviceFixture::Stage0RasterSet(u32 raster) {
  // Kept under the key RenderStateGet looks up, so a later query for kErsTextureRaster gives this
  // raster just as if it had been set as a render state.
  engine_states[game::kErsTextureRaster] = raster;
  Line("stage 0 raster " + Hex(raster));
  return 1;
}

u32 RecordingDeviceFixture::TextureSetForStage(Env& g, u32 texture, u32 stage) {
  // The table takes the first word of the texture record, or 0 for no texture, while the line
  // below logs the record's address. The new table word then shows as a change at the next draw.
  // The mask keeps the write within four words: stage 5 is stored in word 1 but logged as 5.
  g.Store<u32>(game::kWantedStageTextures + 4 * (stage & 3),
               texture != 0 ? g.Load<u32>(texture) : 0);
  Line("stage texture " + std::to_string(stage) + " " + Hex(texture));
  return 1;
}

u32 RecordingDeviceFixture::VertexShader(u32 handle) {
  Line("vertex shader " + Hex(handle));
  return 1;
}

u32 RecordingDeviceFixture::PixelShader(u32 handle) {
  Line("pixel shader " + Hex(handle));
  return 1;
}

u32 RecordingDeviceFixture::DeviceRenderStateGet(Env& g, u32 state, u32 out) {
  // Answers from the wanted table in guest memory and not from engine_states, so it sees values
  // written straight into the table.
  g.Store<u32>(out, g.Load<u32>(game::WantedRenderState(state)));
  return 1;
}

// Logs the address of the index list and not its contents, unlike DrawIndexedUP, which is also
// handed the vertices and dumps both.
u32 RecordingDeviceFixture::DrawIndexed(Env& g, u32 primitive, u32 count, u32 indices) {
  LogWantedChanges(g);
  Line("draw indexed " + std::to_string(primitive) + " " + std::to_string(count) + " " +
       Hex(indices));
  return 0;
}

u32 RecordingDeviceFixture::Draw(Env& g, u32 primitive, u32 start, u32 count) {
  LogWantedChanges(g);
  Line("draw " + std::to_string(primitive) + " " + std::to_string(start) + " " +
       std::to_string(count));
  return 0;
}

u32 RecordingDeviceFixture::DrawUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride) {
  LogWantedChanges(g);
  device_log += "draw up " + std::to_string(primitive) + " " + std::to_string(count) + " stride " +
                std::to_string(stride) + "\n" + Vertices(g, vertices, count, stride);
  return 0;
}

u32 RecordingDeviceFixture::DrawIndexedUP(Env& g, u32 primitive, u32 count, u32 indices,
                                          u32 vertices, u32 stride) {
  LogWantedChanges(g);
  // The call carries no vertex count, so it is taken from the largest index plus one. Indices 0,
  // 2, 5 dump v0 to v5, including the vertices that no index names, and an empty list dumps none.
  uint32_t highest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = g.Load<u16>(indices + 2 * i);
    if (index + 1 > highest) highest = index + 1;
  }
  device_log += "draw indexed up " + std::to_string(primitive) + " " + std::to_string(count) +
                " stride " + std::to_string(stride) + "\n" + Indices(g, indices, count) +
                Vertices(g, vertices, highest, stride);
  return 0;
}

u32 RecordingDeviceFixture::SetViewport(Env& g, u32 viewport) {
  const d3d::GuestViewport v = g[Guest<d3d::GuestViewport>{viewport}];
  Line("viewport " + std::to_string(u32{v.x()}) + " " + std::to_string(u32{v.y()}) + " " +
       std::to_string(u32{v.width()}) + " " + std::to_string(u32{v.height()}) + " " +
       Float(v.min_z()) + " " + Float(v.max_z()));
  return 0;
}

u32 RecordingDeviceFixture::Clear(u32 count, u32 rectangles, u32 flags, u32 colour, f32 z,
                                  u32 stencil) {
  Line("clear " + std::to_string(count) + " " + Hex(rectangles) + " " + Hex(flags) + " " +
       Hex(colour) + " " + Float(z) + " " + std::to_string(stencil));
  return 0;
}

u32 RecordingDeviceFixture::SetTransform(Env& g, u32 state, u32 matrix) {
  std::string text = "transform " + std::to_string(state) + ":";
  // The matrix is read during the call, in memory order, so the line keeps these values even if
  // the caller reuses the memory afterwards.
  for (uint32_t i = 0; i < 16; ++i) text += " " + Float(g.Load<f32>(matrix + 4 * i));
  Line(text);
  return 0;
}

}  // namespace qv::testing
