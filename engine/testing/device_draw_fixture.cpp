#include "engine/testing/device_draw_fixture.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/native_data.h"

namespace qv::testing {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::string Float(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void DeviceDrawFixture::SetUp() {
  WorldsFixture::SetUp();
  if (HasFatalFailure()) return;
  std::vector<ImageDatum> data = LedgerData({
      game::kPackedNormalScaleXY,
      game::kPackedNormalScaleZ,
      game::kByteNormalScale,
      game::kTexCoordRegisters,
      game::kScaleToleranceUpper,
      game::kScaleToleranceLower,
      game::kLightAttenuationFactor,
      game::k2DColourOffsetRead,
      game::kNativeDataPlatform,
      game::kSectorNodeWorldMatrix,
      game::kPartRenderNodeDefinitionRecord,
      game::kSectorRenderNodeDefinitionRecord,
  });
  for (uint32_t t = 0; t < 8; ++t)
    data.push_back(ImageWord(game::kHardwarePrimitiveTypes + 4 * t, 10 + t));
  PlantImageData(data);
  {
    FakeBatch batch(*this);
    const auto over = [&](const char* name, HostFunction fake) {
      InstallFakeOver(SymbolNamed(name), fake);
    };
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkCreateVertexBuffer"),
                                       &DeviceDrawFixture::CreateBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkVertexBufferLock"),
                                       &DeviceDrawFixture::LockBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkResourceRelease"),
                                       &DeviceDrawFixture::ReleaseResource);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceCreateVertexShader"),
                                       &DeviceDrawFixture::CreateShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceDeleteVertexShader"),
                                       &DeviceDrawFixture::DeleteShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetStreamSource"),
                                       &DeviceDrawFixture::SetStreamSource);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetTransform"),
                                       &DeviceDrawFixture::SetTransform);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetMaterial"),
                                       &DeviceDrawFixture::SetMaterial);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetLight"),
                                       &DeviceDrawFixture::SetLight);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceLightEnable"),
                                       &DeviceDrawFixture::LightEnable);
    FakeMethodAt(SymbolNamed("game::DeviceRenderStateGet"), &DeviceDrawFixture::RenderStateGet);
    FakeMethodAt(SymbolNamed("game::TextureSetForStage"), &DeviceDrawFixture::TextureForStage);
    FakeMethodAt(SymbolNamed("game::DeviceSetVertexShaderCached"),
                 &DeviceDrawFixture::VertexShader);
    FakeMethodAt(SymbolNamed("game::DeviceSetPixelShaderCached"), &DeviceDrawFixture::PixelShader);
    FakeMethodAt(SymbolNamed("game::DeviceDrawIndexedVertices"), &DeviceDrawFixture::DrawIndexed);
    FakeMethodAt(SymbolNamed("game::EngineSetRenderState"), &DeviceDrawFixture::EngineState);
    // The stream plugins' own functions in place of the worlds fixture's empty ones.
    over("game::GeometryMeshStreamRead", Cdecl<game::GeometryMeshStreamRead>);
    over("game::GeometryMeshStreamWrite", Cdecl<game::GeometryMeshStreamWrite>);
    over("game::GeometryMeshStreamSize", Cdecl<game::GeometryMeshStreamSize>);
    over("game::SectorMeshStreamRead", Cdecl<game::SectorMeshStreamRead>);
    over("game::SectorMeshStreamWrite", Cdecl<game::SectorMeshStreamWrite>);
    over("game::SectorMeshStreamSize", Cdecl<game::SectorMeshStreamSize>);
    over("game::GeometryNativeStreamRead", Cdecl<game::GeometryNativeStreamRead>);
    over("game::GeometryNativeStreamWrite", Cdecl<game::GeometryNativeStreamWrite>);
    over("game::GeometryNativeStreamSize", Cdecl<game::GeometryNativeStreamSize>);
    over("game::SectorNativeStreamRead", Cdecl<game::SectorNativeStreamRead>);
    over("game::SectorNativeStreamWrite", Cdecl<game::SectorNativeStreamWrite>);
    over("game::SectorNativeStreamSize", Cdecl<game::SectorNativeStreamSize>);
  }
  ASSERT_NE(CallNamed("game::ResourceArenaSetCapacity", {0x40000}), 0u);
  CallNamed("game::VertexFormatCacheReset", {});
  node = Allocate(40);
  for (uint32_t i = 0; i < 10; ++i) env().Store<u32>(node + 4 * i, 0);
  env()[Guest<game::PipelineNode>{node}].private_table() = Allocate(16);
  ASSERT_EQ(CallNamed("game::PartRenderNodeSetUp", {node}), 1u);
  log.clear();
}

uint32_t DeviceDrawFixture::Material(uint32_t colour) {
  const uint32_t m = CallNamed("game::MaterialCreate", {});
  const game::Material r = env()[Guest<game::Material>{m}];
  r.colour() = colour;
  r.diffuse() = 0.5f;
  r.ambient() = 0.25f;
  return m;
}

uint32_t DeviceDrawFixture::Geometry(uint32_t format, int32_t targets) {
  const uint32_t geometry = CallNamed("game::GeometryCreate", {4, 2, format});
  if (targets > 1) {
    CallNamed("game::GeometryAddMorphTargets", {geometry, static_cast<uint32_t>(targets - 1)});
  }
  const game::Geometry geo = game::GeometryAt(env(), geometry);
  const uint32_t t0 = geo.TriangleAt(0).address;
  const uint32_t t1 = geo.TriangleAt(1).address;
  CallNamed("game::TriangleSetVertices", {geometry, t0, 0, 1, 2});
  CallNamed("game::TriangleSetVertices", {geometry, t1, 1, 2, 3});
  for (const auto& [triangle, colour] : {std::pair{t0, kColourA}, std::pair{t1, kColourB}}) {
    const uint32_t m = Material(colour);
    CallNamed("game::TriangleSetMaterial", {geometry, triangle, m});
    CallNamed("game::MaterialRelease", {m});
  }
  for (int32_t t = 0; t < targets; ++t) {
    const game::MorphTarget target = env()[geo.TargetAt(static_cast<uint32_t>(t))];
    for (uint32_t i = 0; i < 12; ++i) {
      env().Store<f32>(target.positions() + 4 * i,
                       static_cast<float>(100 * t + static_cast<int32_t>(i)));
    }
  }
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  geometries.push_back(geometry);
  return geometry;
}

uint32_t DeviceDrawFixture::Part(uint32_t geometry) {
  const uint32_t part = NewPart({1, 2, 3}, 1.0f);
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  SyncFrames();
  parts.push_back(part);
  return part;
}

uint32_t DeviceDrawFixture::Run(uint32_t part) {
  const uint32_t data = Allocate(4);
  env().Store<u32>(data, part);
  return CallNamed("game::PartRenderNodeBody", {node, data});
}

void DeviceDrawFixture::TearDown() {
  for (uint32_t light : lights) CallNamed("game::LightDestroy", {light});
  for (uint32_t part : parts) CallNamed("game::ModelPartDestroy", {part});
  for (uint32_t geometry : geometries) CallNamed("game::GeometryRelease", {geometry});
  for (uint32_t world : worlds) CallNamed("game::WorldDestroy", {world});
  WorldsFixture::TearDown();
}

void DeviceDrawFixture::Line(const std::string& text) {
  log.push_back(text);
}

std::vector<std::string> DeviceDrawFixture::TakeLog() {
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> DeviceDrawFixture::MeshColoursAndCounts(
    uint32_t header) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  for (uint32_t i = 0; i < h.mesh_count(); ++i) {
    const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * i}];
    out.push_back({env()[Guest<game::Material>{m.material()}].colour(), m.index_count()});
  }
  return out;
}

void DeviceDrawFixture::ExpectSameDraws(const std::vector<std::string>& drawn,
                                        const std::vector<std::string>& original) {
  ASSERT_FALSE(drawn.empty());
  ASSERT_EQ(drawn.size(), original.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].rfind("stream", 0) != 0) {
      EXPECT_EQ(drawn[i], original[i]) << i;
    }
  }
}

uint32_t DeviceDrawFixture::PlantHeader(uint32_t kind, uint16_t serial,
                                        const std::vector<PlantedDrawMesh>& meshes) {
  const uint32_t header = Allocate(16 + 12 * static_cast<uint32_t>(meshes.size()));
  game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  h.kind() = kind;
  h.mesh_count() = static_cast<uint16_t>(meshes.size());
  h.serial() = serial;
  uint32_t total = 0;
  for (size_t i = 0; i < meshes.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(meshes[i].indices.size());
    const uint32_t indices = Allocate(2 * n + 2, 2);
    for (uint32_t k = 0; k < n; ++k) env().Store<u16>(indices + 2 * k, meshes[i].indices[k]);
    const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * static_cast<uint32_t>(i)}];
    m.indices() = indices;
    m.index_count() = n;
    m.material() = meshes[i].material;
    total += n;
  }
  h.total_indices() = total;
  h.first_mesh_offset() = 0;
  return header;
}

uint32_t DeviceDrawFixture::PlantPrivate(uint32_t instance, uint32_t update, uint32_t lighting,
                                         uint32_t render) {
  const uint32_t p = Allocate(16);
  env().Store<u32>(p, instance);
  env().Store<u32>(p + 4, update);
  env().Store<u32>(p + 8, lighting);
  env().Store<u32>(p + 12, render);
  return p;
}

// A buffer is a word naming its data, which follows it.
u32 DeviceDrawFixture::CreateBuffer(Env& g, u32 length) {
  if (fail_buffers) return 0;
  ++buffers_made;
  const uint32_t buffer = Allocate(16 + length);
  g.Store<u32>(buffer, buffer + 16);
  Line("create buffer " + std::to_string(length));
  return buffer;
}

u32 DeviceDrawFixture::LockBuffer(Env& g, u32 buffer, u32 flags) {
  EXPECT_EQ(flags, 0u);
  return g.Load<u32>(buffer);
}

u32 DeviceDrawFixture::ReleaseResource(u32 resource) {
  Line("release " + Hex(resource));
  return 0;
}

u32 DeviceDrawFixture::CreateShader(Env& g, u32 declaration, u32 function, u32 handle, u32 usage) {
  std::string text = "create shader";
  for (uint32_t at = declaration;; at += 4) {
    const uint32_t token = g.Load<u32>(at);
    text += " " + Hex(token);
    if (token == 0xFFFFFFFF) break;
  }
  Line(text);
  EXPECT_EQ(function, 0u);
  EXPECT_EQ(usage, 0u);
  if (fail_shaders) return 0x8007000E;
  g.Store<u32>(handle, kFirstShaderHandle + shaders_made++);
  return 0;
}

u32 DeviceDrawFixture::DeleteShader(u32 handle) {
  Line("delete shader " + Hex(handle));
  return 0;
}

u32 DeviceDrawFixture::SetStreamSource(u32 stream, u32 buffer, u32 stride) {
  Line("stream " + std::to_string(stream) + " " + Hex(buffer) + " " + std::to_string(stride));
  return 0;
}

u32 DeviceDrawFixture::SetTransform(Env& g, u32 state, u32 matrix) {
  std::string text = "transform " + std::to_string(state);
  for (uint32_t i = 0; i < 16; ++i) text += " " + Float(g.Load<f32>(matrix + 4 * i));
  Line(text);
  return 0;
}

u32 DeviceDrawFixture::SetMaterial(Env& g, u32 material) {
  std::string text = "material";
  for (uint32_t i = 0; i < 8; ++i) text += " " + Float(g.Load<f32>(material + 4 * i));
  Line(text);
  return 0;
}

u32 DeviceDrawFixture::SetLight(Env& g, u32 index, u32 light) {
  Line("light " + std::to_string(index) + " type " + std::to_string(g.Load<u32>(light)));
  return 0;
}

u32 DeviceDrawFixture::LightEnable(u32 index, u32 enable) {
  Line("enable " + std::to_string(index) + " " + std::to_string(enable));
  return 0;
}

u32 DeviceDrawFixture::RenderStateGet(Env& g, u32 state, u32 out) {
  g.Store<u32>(out, g.Load<u32>(game::WantedRenderState(state)));
  return 1;
}

u32 DeviceDrawFixture::TextureForStage(u32 texture, u32 stage) {
  Line("texture " + Hex(texture) + " " + std::to_string(stage));
  return 1;
}

u32 DeviceDrawFixture::VertexShader(u32 handle) {
  Line("vertex shader " + Hex(handle));
  return 1;
}

u32 DeviceDrawFixture::PixelShader(u32 handle) {
  Line("pixel shader " + Hex(handle));
  return 1;
}

u32 DeviceDrawFixture::DrawIndexed(Env& g, u32 primitive, u32 count, u32 indices) {
  std::string text = "draw " + std::to_string(primitive) + " " + std::to_string(count) + ":";
  for (uint32_t i = 0; i < count; ++i) text += " " + std::to_string(g.Load<u16>(indices + 2 * i));
  // What the draw meets of the states the drawing writes straight into the wanted tables.
  const auto rs = [&](uint32_t state) { return Hex(g.Load<u32>(game::WantedRenderState(state))); };
  const auto ts = [&](uint32_t stage, uint32_t state) {
    return Hex(g.Load<u32>(game::WantedStageState(stage, state)));
  };
  text += " | s0 " + ts(0, game::kTssColourOp) + " " + ts(0, game::kTssColourArg1) + " " +
          ts(0, game::kTssColourArg2) + " s1 " + ts(1, game::kTssColourOp) + " " +
          ts(1, game::kTssColourArg1) + " " + ts(1, game::kTssColourArg2) + " tf " + rs(148) +
          " n " + rs(142);
  Line(text);
  return 1;
}

u32 DeviceDrawFixture::EngineState(u32 state, u32 value) {
  Line("engine state " + std::to_string(state) + " " + std::to_string(value));
  return 1;
}

}  // namespace qv::testing
