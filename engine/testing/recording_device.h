#pragma once
// The device layer as the engine's drawing code meets it, over the pipeline fixture:
// recording fakes at the table entries of the engine render-state set and get (states kept
// in a map), the stage-0 raster and stage texture binding, the cached shader setters, the
// wanted render-state query, the four draws and the Direct3D viewport, clear and transform
// setters; the engine device record's render-state words on those fakes and its 2-D words
// on the device's own 2-D functions; the 2-D and hardware primitive tables planted; a
// current camera, so that engine render states can be set. Every call is a line of the
// device_log, and every draw first logs what changed in the wanted render-state, texture-stage
// and stage-texture tables since the previous draw.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/testing/pipeline_layout.h"

namespace qv::testing {

constexpr float kRecordingNearZ = 0.125f;
constexpr float kRecordingFarZ = 0.875f;
// The planted engine-to-device primitive types of the 2-D functions and the hardware
// node: engine type t gives kDevicePrimitive[t].
constexpr uint32_t kDevicePrimitive[8] = {0, 2, 3, 4, 5, 6, 1, 0};

class RecordingDeviceFixture : public PipelineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The device_log since the last call, cleared.
  std::string TakeLog();
  // The wanted tables as they are now become the base of the next draw's changes.
  void SnapshotWanted();
  uint32_t WantedStage(uint32_t stage, uint32_t state);
  uint32_t WantedRender(uint32_t state);
  void SetWantedRender(uint32_t state, uint32_t value);
  void SetWantedStage(uint32_t stage, uint32_t state, uint32_t value);
  // A raster of 640 x 480 at (10, 20) behind the camera, which projects in perspective with
  // clip planes 1 and 100, depth scale -2 and offset 3, as the vertex nodes' tests see it;
  // gives the raster.
  uint32_t PlantScreen();

  uint32_t camera = 0;
  std::map<uint32_t, uint32_t> engine_states;
  std::string device_log;
  uint32_t draws = 0;

 protected:
  // A line of the log, for the fakes of tests.
  void Line(const std::string& text);

 private:
  void LogWantedChanges(Env& g);
  static std::string Vertices(Env& g, uint32_t at, uint32_t count, uint32_t stride);
  static std::string Indices(Env& g, uint32_t at, uint32_t count);

  u32 RenderStateSet(u32 state, u32 value);
  u32 RenderStateGet(Env& g, u32 state, u32 out);
  u32 Stage0RasterSet(u32 raster);
  u32 TextureSetForStage(Env& g, u32 texture, u32 stage);
  u32 VertexShader(u32 handle);
  u32 PixelShader(u32 handle);
  u32 DeviceRenderStateGet(Env& g, u32 state, u32 out);
  u32 DrawIndexed(Env& g, u32 primitive, u32 count, u32 indices);
  u32 Draw(Env& g, u32 primitive, u32 start, u32 count);
  u32 DrawUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride);
  u32 DrawIndexedUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices, u32 stride);
  u32 SetViewport(Env& g, u32 viewport);
  u32 Clear(u32 count, u32 rectangles, u32 flags, u32 colour, f32 z, u32 stencil);
  u32 SetTransform(Env& g, u32 state, u32 matrix);

  std::vector<uint32_t> wanted_;
};

}  // namespace qv::testing
