// The engine brought up as the game brings it up, but on its own device layer over the real
// Direct3D replacements, which draw into a recording backend on the calling thread.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/pixel_shaders.h"
#include "d3d/render_states.h"
#include "d3d/resources.h"
#include "d3d/textures.h"
#include "d3d/transforms.h"
#include "d3d/vertex_shaders.h"
#include "engine/core/device.h"
#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/core/list_links.h"
#include "engine/fonts/font.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_record.h"
#include "engine/pipelines/device_state.h"
#include "engine/pipelines/immediate_3d.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/symbols.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/image_ledger.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/utilities/immediate_nodes.h"
#include "engine/utilities/record_sort.h"
#include "engine/utilities/texture_records.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/mesh_instances.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/vertex_lighting.h"
#include "engine/worlds/world_records.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"

namespace qv {
namespace {

using gpu::testing::Slot;
using testing::ImageDatum;
using testing::ImageWord;
using testing::ImageWords;

// The display modes the faked adapter lists: 640 x 480 in the four frame-buffer formats.
constexpr uint32_t kModeFormats[] = {0x11, 0x12, 0x1C, 0x1E};
// The engine's depth function after the state reset, and the GPU method that carries it.
constexpr uint32_t kResetDepthFunction = 0x203;
constexpr uint32_t kDepthFunctionMethod = 0x354;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kScreenFormat = 0x144;  // position with 1 / w, colour, one texture pair
constexpr uint32_t kScreenStride = 28;
constexpr uint32_t kEngineTriangles = 3;  // the engine's code of triangle lists
// Billboards with positions, colours and sizes, each a quad of the set's texture rectangle.
constexpr uint32_t kBillboardFlags = 0x10080007;
constexpr uint32_t kBillboardStride = 24;  // position, colour, texture pair
constexpr float kNearScreenZ = 0.125f;
// A sector vertex: position, packed normal, prelight, one texture pair; a model vertex:
// position and packed normal.
constexpr uint32_t kSectorStride = 28;
constexpr uint32_t kModelStride = 16;
constexpr uint32_t kTexturedModelStride = 24;
// The immediate-mode vertex the device transforms: position, normal, colour, texture pair.
constexpr uint32_t kObjectFormat = 0x152;
constexpr uint32_t kObjectStride = 36;
// The fixed-function light types and the render state of the ambient colour.
constexpr uint32_t kDeviceDirectional = 3;
constexpr uint32_t kDevicePoint = 1;
constexpr uint32_t kAmbientRenderState = 115;

// What the backend was handed at a draw.
struct DrawSeen {
  uint32_t primitive = 0, count = 0;
  bool indexed = false;
  std::vector<uint16_t> indices;
  gpu::DeviceState state;
  std::vector<uint8_t> vertices;  // stream 0's, up to the largest vertex drawn
};

uint32_t Bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

consteval uint32_t At(std::string_view name) {
  return game::SymbolAddress(name);
}

class EngineOnD3D : public testing::BootedEngineFixture {
 protected:
  EngineOnD3D() { boot_in_setup = false; }

  // Every module runs its own code, 3-D immediate mode's open and close too.
  bool Faked(const game::Symbol& symbol) const override { return !symbol.built; }

  void SetUp() override {
    BootedEngineFixture::SetUp();
    current_ = this;
    memory::InitRegions();
    d3d::ResetForTest();
    d3d::ResetDeviceCreationForTest();
    kernel::Locals().thread_draws = 0;
    kernel::Locals().d3d_depth = 0;
    settings::Get().graphics_renderer = gpu::kRendererVulkan;
    gpu::InstallD3D12Factory(nullptr);
    gpu::InstallVkFactory(&MakeRecording);
    // The vertical-blank thread is never run.
    kernel::SetHostThreadStarterForTest([](uint64_t, platform::ThreadEntry, void* argument) {
      kept_thread_argument = argument;
      return 0;
    });
    PlantDeviceImageData();
    PlantNodeDefinitions();
    BindLibrary();
    InitAsGame();
    if (HasFatalFailure()) return;
    RegisterStartUpPlugins();
    AttachPlugins();
    if (HasFatalFailure()) return;
    OpenWithFakeDevice();
    if (HasFatalFailure()) return;
    SelectGameVideoMode();
    Start();
  }
  void TearDown() override {
    BootedEngineFixture::TearDown();
    kernel::SetHostThreadStarterForTest(nullptr);
    gpu::InstallVkFactory(nullptr);
    d3d::ResetForTest();
    current_ = nullptr;
  }

  // Every value of the image the engine reads, as the ledger holds it: the device layer's
  // conversion and dirty-bit tables, the GPU methods of the simple render states (the depth
  // function's the console's own), the device record with the layer's entries, the vertex
  // nodes' bounds, routines and plane tables, and the rest.
  void PlantDeviceImageData() { PlantImageData(testing::AllLedgerData()); }

  // The node definitions of the default pipelines, as the image holds them, over one set of
  // clusters: 3-D immediate mode's (behind their placeholder words), the vertex nodes' and
  // the render pipelines' first and hardware nodes', the model-part and sector render nodes'
  // and the model-part and sector packet nodes' (at their addresses); the names that connect the
  // render pipelines.
  void PlantNodeDefinitions() {
    enum Kind : uint32_t {
      kObject,
      kCamera,
      kScreen,
      kInstance,
      kStates,
      kIndex,
      kRecords,
      kLights,
      kSelection
    };
    const char* kinds[] = {"object", "camera",  "screen", "instance", "states",
                           "index",  "records", "lights", "selection"};
    uint32_t c[9];
    for (uint32_t k = 0; k < 9; ++k) c[k] = PlantCluster(kinds[k]);
    const auto first = game::kRenderSourceNodeName;
    WriteGuestCString(env(), first, "first");
    WriteGuestCString(env(), game::kTriangleTargetNodeName, "submit");
    WriteGuestCString(env(), game::kLineTargetNodeName, "line submit");
    WriteGuestCString(env(), game::kRenderSourceOutputName, "direct");
    const uint32_t next = PlantString("next");
    const uint32_t out = PlantString("out");
    const uint32_t hardware = PlantString("hardware");
    const std::vector<uint32_t> all = {c[kObject], c[kCamera], c[kScreen], c[kInstance],
                                       c[kStates], c[kIndex],  c[kRecords]};
    using R = game::Requirement;
    auto word = [](uint32_t address, uint32_t definition) {
      return ImageWord(address, definition);
    };
    const std::vector<ImageDatum> words = {
        word(game::kTransformNodeDefinition,
             PlantNode(0, PlantString("immediate transform"),
                       At("game::Immediate3DTransformNodeBody"),
                       {c[kObject], c[kInstance], c[kStates], c[kCamera], c[kScreen]},
                       R::kNotRequired, 1, {out}, game::kProduced)),
        word(game::kResultNodeDefinition,
             PlantNode(0, PlantString("finish"), At("game::Immediate3DResultNodeBody"),
                       {c[kObject], c[kCamera], c[kScreen], c[kInstance], c[kStates]}, R::kRequired,
                       0, {}, game::kPassOn)),
        word(game::kTriangleIndexNodeDefinition,
             PlantNode(0, PlantString("triangle"), At("game::Immediate3DTriangleIndexNodeBody"),
                       {c[kInstance], c[kIndex]}, R::kRequired, 0, {out}, game::kPassOn)),
        word(game::kLineIndexNodeDefinition,
             PlantNode(0, PlantString("line index"), At("game::Immediate3DLineIndexNodeBody"),
                       {c[kInstance], c[kIndex]}, R::kRequired, 0, {out}, game::kPassOn)),
        word(game::kLineClipNodeDefinition,
             PlantNode(0, PlantString("line clip"), At("game::Immediate3DLineClipNodeBody"),
                       {c[kCamera], c[kScreen], c[kIndex], c[kInstance]}, R::kOptional, 0, {out},
                       game::kPassOn)),
        word(game::kLineSubmitNodeDefinition,
             PlantNode(0, game::kLineTargetNodeName, At("game::Immediate3DLineSubmitNodeBody"),
                       {c[kScreen], c[kIndex], c[kInstance]}, R::kOptional, 0, {}, game::kPassOn)),
        ImageWords(game::kResultNodeExtraClusters,
                   {PlantCluster("extra 1"), PlantCluster("extra 2"), PlantCluster("extra 3"),
                    PlantCluster("extra 4")}),
        ImageWords(game::kRenderPipelineSourceKey,
                   {PlantString("first"), PlantString("hardware"), PlantString("direct")}),
    };
    PlantImageData(words);
    PlantNode(game::kVertexTransformDefinition, PlantString("transform"),
              At("game::TransformNodeBody"), {c[kObject], c[kCamera], c[kScreen], c[kInstance]},
              R::kRequired, 0, {PlantString("drawn"), PlantString("empty")}, game::kPassOn);
    PlantNode(game::kVertexCullDefinition, PlantString("cull"), At("game::CullNodeBody"),
              {c[kCamera], c[kScreen], c[kIndex], c[kInstance]}, R::kRequired, 0,
              {PlantString("drawn"), PlantString("empty")}, game::kPassOn);
    PlantNode(game::kVertexClipDefinition, PlantString("clip"), At("game::ClipNodeBody"),
              {c[kCamera], c[kScreen], c[kIndex], c[kInstance], c[kStates], c[kRecords]},
              R::kRequired, 0, {PlantString("drawn"), PlantString("empty")}, game::kPassOn, 4);
    PlantNode(game::kVertexSubmitDefinition, game::kTriangleTargetNodeName,
              At("game::SubmitNodeBody"), {c[kScreen], c[kIndex], c[kInstance], c[kStates]},
              R::kRequired, 0, {}, game::kPassOn, 1);
    PlantNode(game::kImmediateInstanceNode, first, At("game::Immediate3DInstanceNodeBody"), all,
              R::kNotRequired, 1, {next, game::kRenderSourceOutputName}, game::kProduced);
    // The three clusters the hardware node's body reads, in its order.
    PlantNode(game::kImmediateDeviceDrawNode, hardware, At("game::ImmediateRenderNodeBody"),
              {c[kObject], c[kIndex], c[kInstance]}, R::kOptional, 0, {}, game::kPassOn);
    // The model parts' and the world sectors' render, instance and light-collecting nodes.
    const struct {
      uint32_t render, instance, lights;
      const char *render_body, *render_setup, *instance_body, *lights_body;
    } owners[] = {
        {game::kPartRenderNodeDefinitionRecord, game::kPartPacketInstanceNodeDefinitionRecord,
         game::kPartLightCollectNodeDefinitionRecord, "game::PartRenderNodeBody",
         "game::PartRenderNodeSetUp", "game::PartPacketInstanceNodeBody",
         "game::PartLightCollectNodeBody"},
        {game::kSectorRenderNodeDefinitionRecord, game::kSectorPacketInstanceNodeDefinitionRecord,
         game::kSectorLightCollectNodeDefinitionRecord, "game::SectorRenderNodeBody",
         "game::SectorRenderNodeSetUp", "game::SectorPacketInstanceNodeBody",
         "game::SectorLightCollectNodeBody"},
    };
    for (const auto& o : owners) {
      PlantNode(o.render, PlantString("render"), SymbolNamed(o.render_body), {}, game::kOptional, 0,
                {}, game::kPassOn);
      const game::NodeDefinition d = env()[Guest<game::NodeDefinition>{o.render}];
      d.node_setup() = GuestFn<u32(u32)>{SymbolNamed(o.render_setup)};
      d.private_size() = 16;
      PlantNode(o.instance, PlantString("instance"), SymbolNamed(o.instance_body),
                {c[kInstance], c[kObject], c[kIndex], c[kStates]}, R::kNotRequired, 1, {next},
                game::kProduced);
      PlantNode(o.lights, PlantString("lights"), SymbolNamed(o.lights_body), {c[kLights]},
                R::kNotRequired, 1, {next}, game::kProduced);
    }
    PlantNode(game::kMaterialHandOffNodeDefinitionRecord, PlantString("hand-off"),
              At("game::MaterialHandOffNodeBody"),
              {c[kInstance], c[kObject], c[kIndex], c[kStates], c[kLights]}, R::kOptional, 0, {},
              game::kPassOn);
    PlantNode(game::kVertexLightingNodeDefinitionRecord, PlantString("lighting"),
              At("game::VertexLightingNodeBody"),
              {c[kInstance], c[kObject], c[kCamera], c[kLights], c[kSelection]}, R::kRequired, 0,
              {next}, game::kPassOn, 4);
    PlantNode(game::kColourPackNodeDefinitionRecord, PlantString("colours"),
              At("game::ColourPackNodeBody"), {c[kInstance], c[kCamera], c[kScreen], c[kSelection]},
              R::kRequired, 0, {next}, game::kPassOn, 3);
  }
  uint32_t PlantCluster(const char* name) {
    const Guest<game::ClusterDefinition> d = PlantRecord<game::ClusterDefinition>();
    env()[d].name() = PlantString(name);
    return d.address;
  }
  // A node definition at `at` (or in the heap for 0) naming its clusters with one requirement
  // (those from `required_until` on optional) and its outputs with one treatment of them all.
  uint32_t PlantNode(uint32_t at, uint32_t name, uint32_t body,
                     const std::vector<uint32_t>& clusters, uint32_t requirement, uint32_t own,
                     const std::vector<uint32_t>& outputs, uint32_t treatment,
                     uint32_t required_until = ~0u) {
    if (at == 0) at = Allocate(game::NodeDefinition::kSize);
    std::memset(mem + at, 0, game::NodeDefinition::kSize);
    const game::NodeDefinition r = env()[Guest<game::NodeDefinition>{at}];
    r.name() = name;
    r.body() = GuestFn<u32(u32, u32)>{body};
    const uint32_t n = static_cast<uint32_t>(clusters.size());
    const uint32_t refs = Allocate(12 * n);
    const uint32_t requirements = Allocate(4 * n);
    for (uint32_t i = 0; i < n; ++i) {
      env().Store<u32>(refs + 12 * i, clusters[i]);
      env().Store<u32>(refs + 12 * i + 4, own);
      env().Store<u32>(refs + 12 * i + 8, 0);
      env().Store<u32>(requirements + 4 * i, i < required_until ? requirement : game::kOptional);
    }
    r.cluster_count() = n;
    r.clusters() = refs;
    r.requirements() = requirements;
    r.output_count() = static_cast<uint32_t>(outputs.size());
    if (!outputs.empty()) {
      const uint32_t table = Allocate(12 * static_cast<uint32_t>(outputs.size()));
      for (uint32_t o = 0; o < outputs.size(); ++o) {
        const uint32_t treatments = Allocate(4 * n);
        for (uint32_t i = 0; i < n; ++i) env().Store<u32>(treatments + 4 * i, treatment);
        env().Store<u32>(table + 12 * o, outputs[o]);
        env().Store<u32>(table + 12 * o + 4, treatments);
        env().Store<u32>(table + 12 * o + 8, game::kPassOn);
      }
      r.outputs() = table;
    }
    return at;
  }

  // The console library's entries as the image's import table would bind them: the
  // replacements where the library has one, the adapter queries answering one adapter of
  // the four modes, vertex buffers as resource headers whose data follows them (named in the
  // physical view), and the device record where the engine asks for it. Entries whose
  // address is not known are reached only through this table.
  struct LibraryEntry {
    std::string_view name;
    HostFunction function;
  };
  void BindLibrary() {
    const LibraryEntry table[] = {
        {"game::DeviceRecordGet", Cdecl<game::DeviceRecordGet>},
        {"game::SdkDeviceSetTexture", Stdcall<d3d::hle_D3DDevice_SetTexture, Entry::kRuntime>},
        {"game::SdkDeviceSetPalette", Stdcall<d3d::hle_D3DDevice_SetPalette, Entry::kRuntime>},
        {"game::SdkDeviceSetStreamSource",
         Stdcall<d3d::hle_D3DDevice_SetStreamSource, Entry::kRuntime>},
        {"game::SdkDeviceSetVertexShader",
         Stdcall<d3d::hle_D3DDevice_SetVertexShader, Entry::kRuntime>},
        {"game::SdkDeviceSetPixelShader",
         Stdcall<d3d::hle_D3DDevice_SetPixelShader, Entry::kRuntime>},
        {"game::SdkDeviceDrawIndexedVertices",
         Stdcall<d3d::hle_D3DDevice_DrawIndexedVertices, Entry::kRuntime>},
        {"game::SdkDeviceDrawIndexedVerticesUP",
         Stdcall<d3d::hle_D3DDevice_DrawIndexedVerticesUP, Entry::kRuntime>},
        {"game::SdkDeviceDrawVertices", Stdcall<d3d::hle_D3DDevice_DrawVertices, Entry::kRuntime>},
        {"game::SdkDeviceDrawVerticesUP",
         Stdcall<d3d::hle_D3DDevice_DrawVerticesUP, Entry::kRuntime>},
        {"game::SdkDeviceSetMaterial", Stdcall<d3d::hle_D3DDevice_SetMaterial, Entry::kRuntime>},
        {"game::SdkDeviceSetTransform", Stdcall<d3d::hle_D3DDevice_SetTransform, Entry::kRuntime>},
        {"game::SdkDeviceCreateVertexShader",
         Stdcall<d3d::hle_D3DDevice_CreateVertexShader, Entry::kRuntime>},
        {"game::SdkDeviceDeleteVertexShader",
         Stdcall<d3d::hle_D3DDevice_DeleteVertexShader, Entry::kRuntime>},
        {"game::SdkDeviceSetLight", Stdcall<d3d::hle_D3DDevice_SetLight, Entry::kRuntime>},
        {"game::SdkDeviceLightEnable", Stdcall<d3d::hle_D3DDevice_LightEnable, Entry::kRuntime>},
        {"game::SdkDeviceSetRenderStateZBias", Stdcall<Ignore>},
        {"game::SdkGetAdapterCount", Stdcall<AdapterCount>},
        {"game::SdkGetAdapterModeCount", Stdcall<ModeCount>},
        {"game::SdkEnumAdapterModes", Stdcall<EnumModes>},
        {"game::SdkResourceRelease", Stdcall<Ignore>},
        {"game::SdkCreateVertexBuffer", Stdcall<CreateBuffer>},
        {"game::SdkVertexBufferLock", Stdcall<LockBuffer>},
        {"game::SdkDeviceCreateTexture", Stdcall<CreateTexture>},
        {"game::SdkTextureLockRect", Stdcall<LockTexture>},
    };
    FakeBatch batch(*this);
    for (const LibraryEntry& e : table) InstallFakeOver(SymbolNamed(e.name), e.function);
    InstallFakeAt(d3d::kAddDeviceReference.address, Stdcall<NoReference>);
    InstallFakeAt(d3d::kDropDeviceReference.address, Stdcall<NoReference>);
  }
  uint32_t Zeroed(uint32_t size) {
    const uint32_t at = Allocate(size);
    std::memset(mem + at, 0, size);
    return at;
  }
  static u32 CreateBuffer(Env& g, u32 length) {
    ++current_->made_buffers;
    const uint32_t buffer = current_->Zeroed(20 + length);
    g[Guest<d3d::ResourceHeader>{buffer}].data() = memory::VirtualToPhysical(buffer + 20);
    return buffer;
  }
  static u32 LockBuffer(Env& g, u32 buffer, u32) {
    return memory::PhysicalToVirtual(g[Guest<d3d::ResourceHeader>{buffer}].data());
  }
  // A texture of 32-bit texels whose levels follow its header one after the other, its
  // width and height kept in the words after the header.
  static uint32_t LevelsBytes(uint32_t width, uint32_t height, uint32_t levels) {
    uint32_t bytes = 0;
    for (uint32_t l = 0; l < levels; ++l) {
      bytes += std::max(1u, width >> l) * std::max(1u, height >> l) * 4;
    }
    return bytes;
  }
  static u32 CreateTexture(Env& g, u32 width, u32 height, u32, u32 levels, u32, u32, u32) {
    const uint32_t texture = current_->Zeroed(32 + LevelsBytes(width, height, levels));
    g[Guest<d3d::ResourceHeader>{texture}].data() = memory::VirtualToPhysical(texture + 32);
    g.Store<u32>(texture + 20, width);
    g.Store<u32>(texture + 24, height);
    return texture;
  }
  static u32 LockTexture(Env& g, u32 texture, u32 level, u32 locked, u32, u32) {
    const uint32_t width = g.Load<u32>(texture + 20), height = g.Load<u32>(texture + 24);
    const uint32_t at = memory::PhysicalToVirtual(g[Guest<d3d::ResourceHeader>{texture}].data()) +
                        LevelsBytes(width, height, level);
    g.Store<u32>(locked, std::max(1u, width >> level) * 4);
    g.Store<u32>(locked + 4, at);
    return 0;
  }

  static std::unique_ptr<gpu::Backend> MakeRecording() {
    auto backend = std::make_unique<gpu::testing::RecordingBackend>(current_->mem);
    current_->recording = backend->recording();
    current_->recording->SetHook(Slot::kDraw,
                                 [](const gpu::testing::Call& call) { current_->Seen(call); });
    return backend;
  }
  void Seen(const gpu::testing::Call& call) {
    DrawSeen d;
    d.primitive = call.args[0];
    d.count = call.args[2];
    d.indexed = call.indexed;
    d.indices = call.indices;
    d.state = *d3d::GetDeviceState();
    const uint32_t header = d.state.streams[0].address;
    const uint32_t stride = d.state.streams[0].stride;
    uint32_t last = 0;
    for (uint16_t i : d.indices) last = i > last ? i : last;
    const uint32_t n = d.indexed ? last + 1 : d.count;
    if (header != 0) {
      const uint32_t data =
          memory::PhysicalToVirtual(Deref(mem, Guest<d3d::ResourceHeader>{header}).data());
      d.vertices.assign(mem + data, mem + data + n * stride);
    }
    draws.push_back(std::move(d));
  }
  // The backend's calls of the frame's kinds, in order.
  std::vector<Slot> FrameSlots() const {
    std::vector<Slot> out;
    for (Slot s : recording->Slots()) {
      if (s == Slot::kStart || s == Slot::kClear || s == Slot::kDraw || s == Slot::kPresent) {
        out.push_back(s);
      }
    }
    return out;
  }

  static u32 Ignore(u32) { return 0; }
  static void NoReference(u32) {}
  static u32 AdapterCount() { return 1; }
  static u32 ModeCount(u32) { return static_cast<u32>(std::size(kModeFormats)); }
  static u32 EnumModes(Env& g, u32, u32 mode, u32 out) {
    const game::DisplayMode m = g[Guest<game::DisplayMode>{out}];
    m.width() = 640;
    m.height() = 480;
    m.refresh_rate() = 60;
    m.flags() = 0;
    m.format() = kModeFormats[mode % std::size(kModeFormats)];
    return 0;
  }

  // A camera over a colour raster of the device's back buffer and a depth raster, on a frame
  // of its own at the origin, near 1 and far 100.
  void MakeCamera() {
    colour = CallNamed("game::RasterCreate", {640, 480, 0, 2});
    depth = CallNamed("game::RasterCreate", {640, 480, 0, 1});
    ASSERT_NE(colour, 0u);
    ASSERT_NE(depth, 0u);
    camera = CallNamed("game::CameraCreate", {});
    frame = CallNamed("game::FrameCreate", {});
    ASSERT_NE(camera, 0u);
    ASSERT_NE(frame, 0u);
    CallNamed("game::ObjectSetFrame", {camera, frame});
    const game::Camera c = env()[Guest<game::Camera>{camera}];
    c.raster() = colour;
    c.second_raster() = depth;
    CallNamed("game::CameraSetNearClip", {camera, Bits(1.0f)});
    CallNamed("game::CameraSetFarClip", {camera, Bits(100.0f)});
  }
  void DestroyCamera() {
    CallNamed("game::CameraDestroy", {camera});
    CallNamed("game::FrameDestroy", {frame});
    CallNamed("game::RasterDestroy", {depth});
    CallNamed("game::RasterDestroy", {colour});
  }

  std::shared_ptr<gpu::testing::Recording> recording;
  std::vector<DrawSeen> draws;
  uint32_t colour = 0, depth = 0, camera = 0, frame = 0;
  uint32_t made_buffers = 0;
  // Registers further engine plugins between the start-up registrations and the open.
  virtual void AttachPlugins() {}

 private:
  static EngineOnD3D* current_;
  static void* kept_thread_argument;
};
EngineOnD3D* EngineOnD3D::current_ = nullptr;
// Kept reachable: the thread's function is never run.
void* EngineOnD3D::kept_thread_argument = nullptr;

TEST_F(EngineOnD3D, OpensStartsDrawsATriangleAndPresents) {
  ASSERT_EQ(State(), game::kEngineStarted);
  const game::DeviceGlobals d = game::DeviceGlobalsOf(env());
  EXPECT_EQ(d.mode_width(), 640);
  EXPECT_EQ(d.mode_bits(), 32u);
  EXPECT_NE(d.device(), 0u);
  EXPECT_NE(d.back_buffer(), 0u);
  EXPECT_NE(d.auto_depth_surface(), 0u);
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(FrameSlots(), std::vector<Slot>{Slot::kStart});
  const std::vector<gpu::testing::Call> calls = recording->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{640, 480}));

  MakeCamera();
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::DeviceSetVertexShaderCached", {kScreenFormat}), 1u);
  const float triangle[3][7] = {
      {100, 50, 0.5f, 1, 0, 0, 0}, {300, 50, 0.5f, 1, 0, 0, 0}, {100, 250, 0.5f, 1, 0, 0, 0}};
  const uint32_t vertices = Allocate(sizeof(triangle));
  std::memcpy(mem + vertices, triangle, sizeof(triangle));
  for (uint32_t i = 0; i < 3; ++i) env().Store<u32>(vertices + 28 * i + 16, 0xFF00FF00);
  CallNamed("game::DeviceDrawVerticesUP", {kTriangleList, 3, vertices, kScreenStride});
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

  EXPECT_EQ(FrameSlots(), (std::vector<Slot>{Slot::kStart, Slot::kDraw, Slot::kPresent}));
  ASSERT_EQ(draws.size(), 1u);
  const DrawSeen& draw = draws[0];
  EXPECT_EQ(draw.primitive, kTriangleList);
  EXPECT_FALSE(draw.indexed);
  EXPECT_EQ(draw.state.regs[kDepthFunctionMethod / 4], kResetDepthFunction);
  EXPECT_EQ(draw.state.vertex_shader_handle, kScreenFormat);
  // The view is the frame's inverse with its x column negated; the projection the one the
  // engine wrote in place.
  const gpu::Matrix view = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(draw.state.transforms[d3d::HostTransformIndex(0)], view);
  gpu::Matrix projection{};
  std::memcpy(projection.data(), mem + game::kProjectionMatrix, sizeof(projection));
  EXPECT_EQ(draw.state.transforms[d3d::HostTransformIndex(1)], projection);
  EXPECT_FLOAT_EQ(projection[10], 100.0f / 99.0f);
  EXPECT_EQ(projection[11], 1.0f);
  EXPECT_EQ(projection[15], 0.0f);
  const gpu::Viewport& v = draw.state.viewport;
  EXPECT_EQ(v.x, 0u);
  EXPECT_EQ(v.y, 0u);
  EXPECT_EQ(v.width, 640u);
  EXPECT_EQ(v.height, 480u);
  EXPECT_EQ(v.min_z, 0.0f);
  EXPECT_EQ(v.max_z, 1.0f);
  EXPECT_EQ(draw.state.color_target.surface, d.back_buffer());
  EXPECT_EQ(draw.state.depth_target.surface, d.auto_depth_surface());
  ASSERT_EQ(draw.vertices.size(), sizeof(triangle));
  EXPECT_EQ(std::memcmp(draw.vertices.data(), mem + vertices, sizeof(triangle)), 0);
  DestroyCamera();
}

// A point in camera space and where the raster puts it.
struct HostPoint {
  double x, y, z;
};
struct HostScreen {
  double x, y, z, rhw;
};

TEST_F(EngineOnD3D, AnImmediateBatchReachesTheBackendAsTheScreenTrianglesTheHostComputes) {
  MakeCamera();
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  // The default pipelines in place of the installed ones: the vertex nodes on the processor.
  const uint32_t transform = CallNamed("game::Immediate3DGetDefaultTransformPipeline", {});
  const uint32_t triangles = CallNamed("game::Immediate3DGetDefaultRenderPipeline", {3});
  ASSERT_NE(transform, 0u);
  ASSERT_NE(triangles, 0u);
  ASSERT_EQ(CallNamed("game::Immediate3DSetTransformPipeline", {transform}), transform);
  ASSERT_EQ(CallNamed("game::Immediate3DSetRenderPipeline", {triangles, 3}), triangles);

  // In camera space (the view maps x to (x + z) / 2 and y likewise) the triangle (0, 2, 1)
  // crosses the near plane facing the camera and (0, 1, 3) faces away.
  struct Object {
    float x, y, z;
    uint32_t colour;
  };
  const Object objects[] = {{-1, -1, 2, 0xFF0000FF},
                            {0, -1, 2, 0xFF00FF00},
                            {0.5f, 0.5f, 0.5f, 0xFFFF0000},
                            {-1, 0, 2, 0xFFFFFFFF}};
  const uint32_t vertices = Allocate(36 * 4);
  for (uint32_t i = 0; i < 4; ++i) {
    const game::Immediate3DVertex v = env()[Guest<game::Immediate3DVertex>{vertices + 36 * i}];
    v.x() = objects[i].x;
    v.y() = objects[i].y;
    v.z() = objects[i].z;
    v.colour() = objects[i].colour;
  }
  const uint32_t list = Allocate(12);
  const uint16_t indices[] = {0, 2, 1, 0, 1, 3};
  std::memcpy(mem + list, indices, sizeof(indices));
  ASSERT_EQ(CallNamed("game::Immediate3DTransform", {vertices, 4, 0, 0}), vertices);
  ASSERT_EQ(CallNamed("game::Immediate3DDrawIndexed", {3, list, 6}), 1u);
  EXPECT_EQ(CallNamed("game::Immediate3DEnd", {}), 1u);
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

  EXPECT_EQ(FrameSlots(), (std::vector<Slot>{Slot::kStart, Slot::kDraw, Slot::kPresent}));
  ASSERT_EQ(draws.size(), 1u);
  const DrawSeen& draw = draws[0];
  EXPECT_TRUE(draw.indexed);
  EXPECT_EQ(draw.primitive, kTriangleList);
  EXPECT_EQ(draw.state.vertex_shader_handle, kScreenFormat);
  EXPECT_EQ(draw.state.streams[0].stride, kScreenStride);
  // The near pass makes 4 on the edge 0-2 and 5 on 2-1; the fan keeps the triangle's last
  // vertex as its apex. The triangle facing away is culled.
  EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 4, 1, 4, 5, 1}));
  ASSERT_EQ(draw.vertices.size(), 6u * kScreenStride);

  // The host's camera space, clipping and projection.
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  const uint32_t view = camera + game::kCameraViewMatrix;
  auto m = [&](uint32_t row, uint32_t column) {
    return static_cast<double>(env().Load<f32>(view + 16 * row + 4 * column));
  };
  auto camera_space = [&](const Object& o) {
    HostPoint p{};
    double* out[3] = {&p.x, &p.y, &p.z};
    for (uint32_t k = 0; k < 3; ++k) {
      *out[k] = o.x * m(0, k) + o.y * m(1, k) + o.z * m(2, k) + m(3, k);
    }
    return p;
  };
  const double near_clip = f32{c.near_clip()};
  auto on_near = [&](HostPoint a, HostPoint b) {
    const double t = (near_clip - a.z) / (b.z - a.z);
    return HostPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), near_clip};
  };
  auto project = [&](HostPoint p, bool on_near_plane) {
    const double q = 1.0 / p.z;
    const double z =
        on_near_plane ? kNearScreenZ : f32{c.depth_offset()} + f32{c.depth_scale()} * q;
    return HostScreen{640 * p.x * q, 480 * p.y * q, z, q};
  };
  const HostPoint a = camera_space(objects[0]);
  const HostPoint b = camera_space(objects[1]);
  const HostPoint behind = camera_space(objects[2]);
  EXPECT_NEAR(a.x, 0.5, 1e-6);
  EXPECT_NEAR(behind.z, 0.5, 1e-6);
  const struct {
    uint32_t index;
    HostScreen expected;
    uint32_t colour;  // 0: interpolated, not checked
  } cases[] = {
      {0, project(a, false), objects[0].colour},
      {1, project(b, false), objects[1].colour},
      {4, project(on_near(a, behind), true), 0},
      {5, project(on_near(behind, b), true), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    float words[4];
    std::memcpy(words, draw.vertices.data() + kScreenStride * k.index, sizeof(words));
    EXPECT_NEAR(words[0], k.expected.x, 1e-3);
    EXPECT_NEAR(words[1], k.expected.y, 1e-3);
    EXPECT_NEAR(words[2], k.expected.z, 1e-5);
    EXPECT_NEAR(words[3], k.expected.rhw, 1e-6);
    uint32_t vertex_colour = 0;
    std::memcpy(&vertex_colour, draw.vertices.data() + kScreenStride * k.index + 16, 4);
    if (k.colour != 0) {
      EXPECT_EQ(vertex_colour, k.colour);
    }
  }
  DestroyCamera();
}

// The device model-part pipeline on the replacements: the console library's vertex buffers
// are resource headers whose data follows them (named in the physical view), and the
// records of a lit part with a two-material geometry, its world's two directional lights,
// its materials and mesh header are made by hand.
class PartOnD3D : public EngineOnD3D {
 protected:
  void SetUp() override {
    EngineOnD3D::SetUp();
    if (HasFatalFailure()) return;
    const uint32_t module = Allocate(48);
    std::memset(mem + module, 0, 48);
    mem[module + 8] = kEngineTriangleList;  // the mesh module's code of triangle lists
    const std::vector<ImageDatum> data = {
        ImageWord(game::kMeshModuleOffset, module - game::kEngineGlobals),
    };
    PlantImageData(data);
    CallNamed("game::VertexFormatCacheReset", {});
  }

  uint32_t FrameAt(float x, float y, float z) {
    const uint32_t f = CallNamed("game::FrameCreate", {});
    env().Store<f32>(f + 16 + 48, x);
    env().Store<f32>(f + 16 + 52, y);
    env().Store<f32>(f + 16 + 56, z);
    CallNamed("game::FrameMarkDirty", {f});
    frames.push_back(f);
    return f;
  }
  // A part on the frame whose one-target geometry of the format draws the mesh header.
  uint32_t HandMadePart(uint32_t format, int32_t vertex_count, uint32_t target, uint32_t header,
                        uint32_t on_frame) {
    const uint32_t geometry = Zeroed(108);
    const game::Geometry geo = env()[Guest<game::Geometry>{geometry}];
    geo.format() = format;
    geo.vertex_count() = vertex_count;
    geo.morph_target_count() = 1;
    geo.morph_targets() = target;
    geo.mesh_header() = header;
    const uint32_t part = Zeroed(112);
    const game::ModelPart p = env()[Guest<game::ModelPart>{part}];
    p.type() = 1;
    p.frame() = Guest<game::Frame>{on_frame};
    p.geometry() = geometry;
    Env g = env();
    game::ListMakeEmpty(g, part + 100);
    return part;
  }
  // A world of the format with no global light yet.
  uint32_t HandMadeWorld(uint32_t format) {
    const uint32_t world = Zeroed(124);
    env()[Guest<game::World>{world}].format() = format;
    Env g = env();
    game::ListMakeEmpty(g, world + 60);
    return world;
  }
  uint32_t MaterialOf(uint32_t rgba) {
    const uint32_t m = Zeroed(28);
    const game::Material r = env()[Guest<game::Material>{m}];
    r.colour() = rgba;
    r.ambient() = 1.0f;
    r.diffuse() = 1.0f;
    return m;
  }
  // A directional light of the colour in the world's global lights.
  void AddLight(uint32_t world, float red) {
    const uint32_t light = Zeroed(64);
    const game::Light l = env()[Guest<game::Light>{light}];
    l.light_type() = 1;
    l.object_flags() = 1;
    l.frame() = Guest<game::Frame>{FrameAt(0, 0, 0)};
    l.colour()[0] = red;
    l.colour()[3] = 1.0f;
    Env g = env();
    game::ListLinkFront(g, world + 60, light + 52);
  }

  static constexpr uint8_t kEngineTriangleList = 3;
  std::vector<uint32_t> frames;
};

TEST_F(PartOnD3D, PartRenderNodeDefinitionDrawsALitTwoMaterialPartAndAgainWithoutARebuild) {
  const uint32_t ma = MaterialOf(0xFF0000FF);  // bytes R 0xFF, A 0xFF
  const uint32_t mb = MaterialOf(0xFFFF0000);  // bytes B 0xFF, A 0xFF
  const uint16_t indices[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const uint32_t header = Zeroed(16 + 24);
  const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  h.mesh_count() = 2;
  h.serial() = 1;
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t copy = Allocate(8);
    std::memcpy(mem + copy, indices[i], 6);
    const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * i}];
    m.indices() = copy;
    m.index_count() = 3;
    m.material() = i == 0 ? ma : mb;
  }
  const float square[4][3] = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
  const uint32_t positions = Allocate(sizeof(square));
  std::memcpy(mem + positions, square, sizeof(square));
  const uint32_t target = Zeroed(28);
  env()[Guest<game::MorphTarget>{target}].positions() = positions;
  // Lit, modulated by the material colour.
  const uint32_t part = HandMadePart(0x60, 4, target, header, FrameAt(1, 2, 3));
  const game::Geometry geo =
      env()[Guest<game::Geometry>{env()[Guest<game::ModelPart>{part}].geometry()}];
  const uint32_t world = HandMadeWorld(0x20);
  AddLight(world, 0.5f);
  AddLight(world, 0.25f);
  CallNamed("game::FramesSyncAllDirty", {});

  uint32_t pipeline = CallNamed("game::PipelineCreate", {});
  ASSERT_NE(pipeline, 0u);
  ASSERT_NE(CallNamed("game::PipelineOpenForEdit", {pipeline}), 0u);
  const GuestFn<u32(u32, u32, u32, u32)> add{At("game::PipelineAddNodes")};
  ASSERT_NE(env().Call(add, pipeline, 0u, u32{game::kPartRenderNodeDefinitionRecord}, 0u), 0u);
  pipeline = CallNamed("game::PipelineBuild", {pipeline});
  ASSERT_NE(pipeline, 0u);

  MakeCamera();
  for (uint32_t frame_number = 0; frame_number < 2; ++frame_number) {
    SCOPED_TRACE(frame_number);
    ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
    env().Store<u32>(game::kCurrentWorld, world);
    EXPECT_NE(CallNamed("game::PipelineExecute", {pipeline, part, 1}), 0u);
    ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
    ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);
  }
  EXPECT_EQ(made_buffers, 1u);
  ASSERT_EQ(draws.size(), 4u);
  const uint32_t block = geo.resource();
  ASSERT_NE(block, 0u);
  const uint32_t vertex_buffer = env()[Guest<game::InstanceHeader>{block + 24}].vertex_buffer();
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    const DrawSeen& d = draws[i];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitive, kTriangleList);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>(indices[i % 2], indices[i % 2] + 3)));
    EXPECT_EQ(d.state.streams[0].address, vertex_buffer);
    EXPECT_EQ(d.state.streams[0].stride, 12u);
    // The vertices the indices reach: three for the first mesh, all four for the second.
    const size_t reached = i % 2 == 0 ? 3 : 4;
    ASSERT_EQ(d.vertices.size(), reached * 12);
    EXPECT_EQ(std::memcmp(d.vertices.data(), square, reached * 12), 0);
    EXPECT_EQ(d.state.light_enable_mask, 0x3u);
    EXPECT_EQ(d.state.lights[0].type, kDeviceDirectional);
    EXPECT_EQ(d.state.lights[0].diffuse[0] + d.state.lights[1].diffuse[0], 0.75f);
    const gpu::Matrix world_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(d.state.transforms[d3d::HostTransformIndex(6)], world_matrix);
    // The material's colour times its diffuse factor: red for the first mesh, blue for the
    // second.
    EXPECT_FLOAT_EQ(d.state.material.diffuse[0], i % 2 == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(d.state.material.diffuse[2], i % 2 == 0 ? 0.0f : 1.0f);
  }
  CallNamed("game::PipelineDestroy", {pipeline});
  CallNamed("game::ResourceArenaFree", {block});
  for (uint32_t f : frames) CallNamed("game::FrameDestroy", {f});
  DestroyCamera();
}

// The default packet pipeline of model parts made current, on the replacements: a lit one-material
// part in a world with a directional and a point light, both global.
class PacketPartOnD3D : public PartOnD3D {};

TEST_F(PacketPartOnD3D, PartPacketInstanceNodeDefinitionLightsAPartOnTheProcessorAndDrawsIt) {
  ASSERT_EQ(CallNamed("game::CreateDefaultGenericPipeline", {}), 1u);
  ASSERT_EQ(CallNamed("game::CreateDefaultModelPartPipeline", {}), 1u);
  const uint32_t words = game::PipelineModuleBlock(env()).address + 0x40;
  const uint32_t pipeline = env().Load<u32>(words);
  ASSERT_NE(pipeline, 0u) << "the packet pipeline is current";

  const uint32_t material = MaterialOf(0xFF808080);
  const uint32_t header = Zeroed(16 + 12);
  const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  h.mesh_count() = 1;
  h.serial() = 1;
  const uint16_t indices[] = {0, 1, 2, 0, 2, 1};
  const uint32_t copy = Allocate(12);
  std::memcpy(mem + copy, indices, sizeof(indices));
  const game::Mesh m = env()[Guest<game::Mesh>{header + 16}];
  m.indices() = copy;
  m.index_count() = 6;
  m.material() = material;
  h.total_indices() = 6;
  const float square[3][3] = {{-1, -1, 5}, {1, -1, 5}, {0, 1, 6}};
  const float normal[3] = {0, 0, -1};
  const uint32_t positions = Allocate(sizeof(square));
  std::memcpy(mem + positions, square, sizeof(square));
  const uint32_t normals = Allocate(sizeof(square));
  for (uint32_t i = 0; i < 3; ++i) std::memcpy(mem + normals + 12 * i, normal, 12);
  const uint32_t target = Zeroed(28);
  env()[Guest<game::MorphTarget>{target}].positions() = positions;
  env()[Guest<game::MorphTarget>{target}].normals() = normals;
  const uint32_t part =
      HandMadePart(game::kFormatLit | game::kFormatNormals, 3, target, header, FrameAt(0, 0, 0));
  const game::Geometry geo =
      env()[Guest<game::Geometry>{env()[Guest<game::ModelPart>{part}].geometry()}];
  const uint32_t world = HandMadeWorld(game::kFormatLit);
  Env g = env();
  // A directional light shining along +z and a point light in front of the part.
  const struct {
    uint8_t type;
    float x, y, z, red, green, blue, radius;
  } lights[] = {{1, 0, 0, 0, 0.25f, 0.5f, 0.125f, 0}, {0x80, 0, 0, 3, 0.5f, 0.25f, 0.75f, 10}};
  for (const auto& k : lights) {
    const uint32_t light = Zeroed(64);
    const game::Light l = env()[Guest<game::Light>{light}];
    l.light_type() = k.type;
    l.object_flags() = 1;
    l.frame() = Guest<game::Frame>{FrameAt(k.x, k.y, k.z)};
    l.colour()[0] = k.red;
    l.colour()[1] = k.green;
    l.colour()[2] = k.blue;
    l.colour()[3] = 1.0f;
    l.radius() = k.radius;
    game::ListLinkFront(g, world + 60, light + 52);
  }
  CallNamed("game::FramesSyncAllDirty", {});

  MakeCamera();
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  env().Store<u32>(game::kCurrentWorld, world);
  EXPECT_NE(CallNamed("game::PipelineExecute", {pipeline, part, 1}), 0u);
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

  ASSERT_EQ(draws.size(), 1u);
  const DrawSeen& draw = draws[0];
  EXPECT_TRUE(draw.indexed);
  EXPECT_EQ(draw.primitive, kTriangleList);
  EXPECT_EQ(draw.state.streams[0].stride, kScreenStride);
  ASSERT_EQ(draw.indices.size(), 3u) << "the triangle facing away is culled";
  ASSERT_GE(draw.vertices.size(), 3u * kScreenStride);
  // The host's sums: 255 x diffuse 1 x the cosine for the directional light, and the cosine
  // with the linear fall-off for the point light.
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    double sum[3] = {0, 0, 0};
    for (const auto& k : lights) {
      double weight = 0;
      if (k.type == 1) {
        weight = 255.0 * -(normal[2] * 1.0);
      } else {
        const double d[3] = {k.x - square[i][0], k.y - square[i][1], k.z - square[i][2]};
        const double dot = normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2];
        const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (dot > 0 && dist < k.radius) weight = 255.0 * dot * (1.0 / dist - 1.0 / k.radius);
      }
      sum[0] += k.red * weight;
      sum[1] += k.green * weight;
      sum[2] += k.blue * weight;
    }
    uint32_t packed = 0;
    std::memcpy(&packed, draw.vertices.data() + kScreenStride * i + 16, 4);
    EXPECT_EQ(packed >> 24, 255u);
    const uint32_t channel[3] = {packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF};
    for (uint32_t k = 0; k < 3; ++k) {
      const double expected = sum[k] > 255 ? 255 : std::floor(sum[k]);
      EXPECT_NEAR(channel[k], expected, 1.0) << k;
    }
  }
  CallNamed("game::DestroyDefaultModelPartPipeline", {});
  CallNamed("game::DestroyDefaultGenericPipeline", {});
  if (geo.resource() != 0) CallNamed("game::ResourceArenaFree", {u32{geo.resource()}});
  for (uint32_t f : frames) CallNamed("game::FrameDestroy", {f});
  DestroyCamera();
}

// The engine's and the game's rows that no issue has built, in table order (the image's own
// code and the console library run translated or replaced).
constexpr bool Unbuilt(const game::Symbol& s) {
  return !s.built && s.library != game::Library::kImage;
}
constexpr size_t kUnbuiltCount = [] {
  size_t n = 0;
  for (const game::Symbol& s : game::kSymbols) n += Unbuilt(s) ? 1 : 0;
  return n;
}();
constexpr std::array<size_t, kUnbuiltCount> kUnbuiltRows = [] {
  std::array<size_t, kUnbuiltCount> rows{};
  size_t n = 0;
  for (size_t i = 0; i < std::size(game::kSymbols); ++i) {
    if (Unbuilt(game::kSymbols[i])) rows[n++] = i;
  }
  return rows;
}();

// The engine as the game runs it, the world, billboard and morph-sequence subsystems
// attached, over the replacements; a call into a row no issue has built fails the test with the
// row's name. Its world and models are written by the engine's own writers and read back by its
// readers from memory streams.
class EngineScene : public EngineOnD3D {
 protected:
  void AttachPlugins() override {
    ASSERT_EQ(CallNamed("game::WorldModuleAttach", {}), 1u);
    ASSERT_EQ(CallNamed("game::BillboardModuleAttach", {}), 1u);
    ASSERT_EQ(CallNamed("game::MorphSequenceModuleAttach", {}), 1u);
  }
  void SetUp() override {
    {
      FakeBatch batch(*this);
      InstallUnbuiltTraps(std::make_index_sequence<kUnbuiltCount>{});
    }
    EngineOnD3D::SetUp();
  }

  template <size_t... I>
  void InstallUnbuiltTraps(std::index_sequence<I...>) {
    (InstallFakeAt(game::kSymbols[kUnbuiltRows[I]].address, &UnbuiltCalled<I>), ...);
  }
  template <size_t kIndex>
  static void UnbuiltCalled(X86Context&, uint8_t*) {
    const std::string name(game::kSymbols[kUnbuiltRows[kIndex]].name);
    ADD_FAILURE() << "the engine called the unbuilt row " << name;
    throw std::runtime_error("a call into the unbuilt row " + name);
  }

  // A frame at the position, its matrix marked for the next synchronisation.
  uint32_t FrameAt(float x, float y, float z) {
    const uint32_t f = CallNamed("game::FrameCreate", {});
    env().Store<f32>(f + 16 + 48, x);
    env().Store<f32>(f + 16 + 52, y);
    env().Store<f32>(f + 16 + 56, z);
    CallNamed("game::FrameMarkDirty", {f});
    return f;
  }
  // A one-part model on a frame at (x, 0, z): a triangle facing the camera in the
  // material's colour; with a lift, a second morph target raised by it and a morph sequence
  // of one segment from the first target to the second over a second.
  uint32_t TriangleModel(float z, uint32_t rgba, float x = 0, float lift = 0,
                         uint32_t texture = 0) {
    const uint32_t format = game::kFormatNormals | (texture != 0 ? game::kFormatOneTextureSet : 0);
    const uint32_t geometry = CallNamed("game::GeometryCreate", {3, 1, format});
    EXPECT_NE(geometry, 0u);
    const uint32_t targets = lift != 0 ? 2 : 1;
    if (targets == 2) {
      EXPECT_EQ(CallNamed("game::GeometryAddMorphTarget", {geometry}), 1u);
    }
    const game::Geometry geo = env()[Guest<game::Geometry>{geometry}];
    for (uint32_t t = 0; t < targets; ++t) {
      const game::MorphTarget target = env()[geo.TargetAt(t)];
      const float raised = t == 0 ? 0 : lift;
      const float positions[] = {-1, -1 + raised, 0, 1, -1 + raised, 0, 0, 1 + raised, 0};
      for (uint32_t i = 0; i < 9; ++i) {
        env().Store<f32>(target.positions() + 4 * i, positions[i]);
        env().Store<f32>(target.normals() + 4 * i, i % 3 == 2 ? -1.0f : 0.0f);
      }
      const float sphere[] = {0, raised, 0, 1.5f};
      for (uint32_t i = 0; i < 4; ++i) env().Store<f32>(target.Sphere() + 4 * i, sphere[i]);
    }
    const uint32_t material = CallNamed("game::MaterialCreate", {});
    env()[Guest<game::Material>{material}].colour() = rgba;
    if (texture != 0) {
      CallNamed("game::MaterialSetTexture", {material, texture});
      const float uv[] = {0, 1, 1, 1, 0.5f, 0};
      for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(geo.texture_sets()[0] + 4 * i, uv[i]);
    }
    CallNamed("game::TriangleSetVertices", {geometry, geo.triangles(), 0, 2, 1});
    CallNamed("game::TriangleSetMaterial", {geometry, geo.triangles(), material});
    CallNamed("game::MaterialRelease", {material});
    EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
    if (targets == 2) {
      EXPECT_EQ(CallNamed("game::GeometryMorphSegmentsCreate", {geometry, 1}), geometry);
      CallNamed("game::GeometrySetMorphSegment", {geometry, 0, 0, 1, Bits(1.0f)});
    }
    const uint32_t model = CallNamed("game::ModelCreate", {});
    const uint32_t root = FrameAt(x, 0, z);
    env()[Guest<game::Model>{model}].frame() = Guest<game::Frame>{root};
    const uint32_t part = CallNamed("game::ModelPartCreate", {});
    CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
    CallNamed("game::ModelPartSetFrame", {part, root});
    CallNamed("game::ModelAddPart", {model, part});
    CallNamed("game::GeometryRelease", {geometry});
    return model;
  }
  // The object written by its writer to a memory stream and read back by its reader, which
  // takes the stream after the chunk header; the original is destroyed.
  uint32_t RoundTrip(uint32_t object, std::string_view writer, std::string_view reader,
                     std::string_view destroy) {
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed(writer, {object, out}), object);
    const std::vector<uint8_t> bytes = CloseMemory(out);
    CallNamed(destroy, {object});
    EXPECT_GT(bytes.size(), 12u);
    if (bytes.size() <= 12) return 0;
    const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
    const uint32_t copy = CallNamed(reader, {in});
    Close(in);
    return copy;
  }
  uint32_t WrittenAndReadBack(uint32_t model) {
    return RoundTrip(model, "game::ModelStreamWrite", "game::ModelStreamRead",
                     "game::ModelDestroy");
  }
  uint32_t EngineArray(const std::vector<uint32_t>& words) {
    const uint32_t at =
        CallNamed("game::EngineAllocate", {static_cast<uint32_t>(4 * words.size())});
    for (size_t i = 0; i < words.size(); ++i)
      env().Store<u32>(at + 4 * static_cast<uint32_t>(i), words[i]);
    return at;
  }
  // A leaf holding a floor square at height -1 over [x0, x1] x [0, 20], facing up, two
  // triangles of material 0, white prelight and texture pairs at the corners.
  void FloorSector(uint32_t sector, float x0, float x1) {
    const game::WorldSector s = env()[Guest<game::WorldSector>{sector}];
    const float y = -1, z0 = 0, z1 = 20;
    s.vertex_count() = 4;
    s.triangle_count() = 2;
    s.vertices() = EngineArray({Bits(x0), Bits(y), Bits(z0), Bits(x1), Bits(y), Bits(z0), Bits(x1),
                                Bits(y), Bits(z1), Bits(x0), Bits(y), Bits(z1)});
    s.normals() = EngineArray({0x00007F00, 0x00007F00, 0x00007F00, 0x00007F00});
    s.prelight() = EngineArray({0xFF202020, 0xFF202020, 0xFF202020, 0xFF202020});
    s.texture_sets()[0] =
        EngineArray({Bits(0), Bits(0), Bits(1), Bits(0), Bits(1), Bits(1), Bits(0), Bits(1)});
    // {material, v0, v1, v2} in 16-bit words: both wound to face up.
    s.triangles() = EngineArray({0x00000000, 0x00010002, 0x00000000, 0x00020003});
    const float max[] = {x1, y, z1}, min[] = {x0, y, z0};
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(sector + 104 + 4 * k, max[k]);
      env().Store<f32>(sector + 116 + 4 * k, min[k]);
    }
  }
  uint32_t NewSector() {
    const uint32_t size = env().Load<u32>(game::kWorldSectorRegistry);
    const uint32_t sector = CallNamed("game::EngineAllocate", {size});
    std::memset(mem + sector, 0, size);
    env()[Guest<game::WorldSector>{sector}].type() = game::kWorldSectorType;
    for (const uint32_t list : {56u, 64u, 72u}) {
      env().Store<u32>(sector + list, sector + list);
      env().Store<u32>(sector + list + 4, sector + list);
    }
    return sector;
  }
  // A lit world over [-10, 10] x [-2, 4] x [-10, 20] split on x at 0 into two floor sectors
  // of one grey material, of the texture if one is given.
  uint32_t FloorWorld(uint32_t texture = 0) {
    const uint32_t world = BoxWorld();
    const game::World w = env()[Guest<game::World>{world}];
    const uint32_t left = w.root(), right = NewSector();
    FloorSector(left, -10, 0);
    FloorSector(right, 0, 10);
    const Guest<game::PlaneSector> plane{
        CallNamed("game::EngineAllocate", {game::PlaneSector::kSize})};
    const game::PlaneSector p = env()[plane];
    p.type() = 0;
    p.value() = 0;
    p.left() = left;
    p.right() = right;
    p.left_extent() = 0;
    p.right_extent() = 0;
    w.root() = plane.address;
    w.format() = game::kFormatLit | game::kFormatNormals | game::kFormatPrelight |
                 game::kFormatOneTextureSet;
    w.set_count() = 1;
    CallNamed("game::WorldSetSectorSpaceBoxes", {world});
    const uint32_t material = CallNamed("game::MaterialCreate", {});
    env()[Guest<game::Material>{material}].colour() = 0xFF808080;
    if (texture != 0) CallNamed("game::MaterialSetTexture", {material, texture});
    CallNamed("game::MaterialListAppend", {w.materials().address, material});
    CallNamed("game::MaterialRelease", {material});
    CallNamed("game::WorldFreeSectorMeshes", {world});
    EXPECT_EQ(CallNamed("game::WorldBuildSectorMeshes", {world}), world);
    return world;
  }
  uint32_t WrittenAndReadBackWorld(uint32_t world) {
    return RoundTrip(world, "game::WorldStreamWrite", "game::WorldStreamRead",
                     "game::WorldDestroy");
  }
  uint32_t BoxWorld() {
    const uint32_t box = Allocate(24);
    const float corners[] = {10, 4, 20, -10, -2, -10};
    for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(box + 4 * i, corners[i]);
    return CallNamed("game::WorldCreate", {box});
  }
  // A light of the type and colour on a frame at the position, in the world.
  uint32_t LightIn(uint32_t world, uint32_t type, const float (&rgba)[4], float x, float y, float z,
                   float radius) {
    const uint32_t light = CallNamed("game::LightCreate", {type});
    EXPECT_NE(light, 0u);
    const uint32_t colour_words = Allocate(16);
    std::memcpy(mem + colour_words, rgba, 16);
    CallNamed("game::LightSetColour", {light, colour_words});
    CallNamed("game::ObjectSetFrame", {light, FrameAt(x, y, z)});
    if (radius > 0) CallNamed("game::LightSetRadius", {light, Bits(radius)});
    EXPECT_EQ(CallNamed("game::WorldAddLight", {world, light}), world);
    return light;
  }
  // A texture dictionary of one 8 x 8 texture named "checks", written by the dictionary
  // writer to a memory stream and read back by its reader, and made current.
  uint32_t CheckedDictionary() {
    const uint32_t raster = CallNamed("game::RasterCreate", {8, 8, 32, 4});
    EXPECT_NE(raster, 0u);
    const uint32_t texture = CallNamed("game::TextureCreate", {raster});
    EXPECT_NE(texture, 0u);
    CallNamed("game::TextureSetName", {texture, PlantString("checks")});
    const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
    CallNamed("game::TexDictAddTexture", {dictionary, texture});
    const uint32_t read = RoundTrip(dictionary, "game::TexDictStreamWrite",
                                    "game::TexDictStreamRead", "game::TexDictDestroy");
    if (read != 0) CallNamed("game::TexDictSetCurrent", {read});
    return read;
  }
  // A bitmap font whose two glyphs 'H' and 'i' lie side by side on the texture named "A" of
  // its own dictionary, written by the font writer to a memory stream and read back by its
  // reader; the 2-D library must be open, for the font pool.
  uint32_t StreamedFont() {
    const uint32_t raster = CallNamed("game::RasterCreate", {8, 8, 32, 4});
    EXPECT_NE(raster, 0u);
    const uint32_t texture = CallNamed("game::TextureCreate", {raster});
    CallNamed("game::TextureSetName", {texture, PlantString("A")});
    const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
    CallNamed("game::TexDictAddTexture", {dictionary, texture});
    const uint32_t font = CallNamed("game::FontAllocate", {});
    EXPECT_NE(font, 0u);
    const game::Font f = env()[Guest<game::Font>{font}];
    f.kind() = 0;
    f.dictionary() = dictionary;
    const struct {
      uint8_t c;
      float advance, left_u, right_u;
    } glyphs[] = {{'H', kGlyphAdvances[0], 0, 0.5f}, {'i', kGlyphAdvances[1], 0.5f, 1}};
    for (const auto& k : glyphs) {
      const game::Glyph glyph = env()[f.GlyphOf(k.c)];
      glyph.advance() = k.advance;
      glyph.left_u() = k.left_u;
      glyph.right_u() = k.right_u;
      glyph.top_v() = 0;
      glyph.bottom_v() = 1;
      f.texture_names()[k.c] = 'A';
    }
    return RoundTrip(font, "game::FontStreamWrite", "game::FontStreamRead", "game::FontDestroy");
  }
  static constexpr float kGlyphAdvances[2] = {0.75f, 0.5f};
  // Where the device's world, view and projection transforms and the full-screen viewport
  // put a point, in pixels.
  static std::array<double, 2> OnScreen(const gpu::DeviceState& state, const float (&p)[3]) {
    std::array<double, 4> v = {p[0], p[1], p[2], 1};
    for (const uint32_t t : {6u, 0u, 1u}) {
      const gpu::Matrix& m = state.transforms[d3d::HostTransformIndex(t)];
      std::array<double, 4> out{};
      for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 4; ++r) out[c] += v[r] * m[4 * r + c];
      }
      v = out;
    }
    return {(v[0] / v[3] + 1) * 320, (1 - v[1] / v[3]) * 240};
  }
  // The console texture behind a texture's raster.
  uint32_t TextureResource(uint32_t texture) {
    return RasterResource(env()[Guest<game::Texture>{texture}].raster());
  }
  uint32_t RasterResource(uint32_t raster) {
    return game::RasterDeviceExtOf(env(), raster).resource();
  }
  uint32_t EmptyWorld() {
    const uint32_t box = Allocate(24);
    const float corners[] = {10, 10, 10, -10, -10, -10};
    for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(box + 4 * i, corners[i]);
    return CallNamed("game::WorldCreate", {box});
  }
};

TEST_F(EngineScene, BootedUnfakedTheEngineDrawsAModelItsOwnWriterAndReaderMade) {
  ASSERT_EQ(State(), game::kEngineStarted);
  const uint32_t model = WrittenAndReadBack(TriangleModel(5, 0xFF0000FF));
  ASSERT_NE(model, 0u);
  const uint32_t world = EmptyWorld();
  ASSERT_NE(world, 0u);
  CallNamed("game::FramesSyncAllDirty", {});
  MakeCamera();
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  env().Store<u32>(game::kCurrentWorld, world);
  EXPECT_EQ(CallNamed("game::ModelRender", {model}), model);
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

  EXPECT_EQ(FrameSlots(), (std::vector<Slot>{Slot::kStart, Slot::kDraw, Slot::kPresent}));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].indexed);
  EXPECT_EQ(draws[0].primitive, kTriangleList);
  EXPECT_EQ(draws[0].indices.size(), 3u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, game::kNoError}));
  CallNamed("game::ModelDestroy", {model});
  CallNamed("game::WorldDestroy", {world});
  DestroyCamera();
}

TEST_F(EngineScene, AWorldOfTwoFloorSectorsItsOwnWriterAndReaderMadeIsDrawnWithAModelInIt) {
  const uint32_t world = WrittenAndReadBackWorld(FloorWorld());
  ASSERT_NE(world, 0u);
  const uint32_t model = WrittenAndReadBack(TriangleModel(5, 0xFF0000FF));
  ASSERT_NE(model, 0u);
  ASSERT_EQ(CallNamed("game::WorldAddModel", {world, model}), world);
  MakeCamera();
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  CallNamed("game::FramesSyncAllDirty", {});
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  EXPECT_EQ(CallNamed("game::WorldRender", {world}), world);
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

  // Each sector's floor (its two triangles, positions, packed normals, prelight and a texture
  // pair to the vertex) at the world's origin, then the model's triangle on its frame.
  const gpu::Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const gpu::Matrix at_five = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  const struct {
    size_t indices;
    uint32_t stride;
    gpu::Matrix world;
  } expected[] = {
      {6, kSectorStride, identity}, {3, kModelStride, at_five}, {6, kSectorStride, identity}};
  ASSERT_EQ(draws.size(), std::size(expected));
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    const DrawSeen& d = draws[i];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitive, kTriangleList);
    EXPECT_EQ(d.indices.size(), expected[i].indices);
    EXPECT_EQ(d.state.streams[0].stride, expected[i].stride);
    EXPECT_EQ(d.state.transforms[d3d::HostTransformIndex(6)], expected[i].world);
  }
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, game::kNoError}));
  CallNamed("game::WorldRemoveModel", {world, model});
  CallNamed("game::ModelDestroy", {model});
  CallNamed("game::CameraFreeVisibleSectors", {world, camera});
  DestroyCamera();
  CallNamed("game::WorldDestroy", {world});
}

// The scene over frames with the camera moving back: the floor's two sectors and the two
// models before the camera are drawn, the model behind it is culled, each light stands in
// the fixed-function state of the draws it lights, one model's morph advances frame by
// frame, a billboard set is drawn as its quads, a 2-D overlay over them all and a line of
// text in a bitmap font read back from its stream last, at its pen in pixels.
TEST_F(EngineScene, TheSceneDrawsWhatTheCameraSeesUnderEachOfItsLights) {
  // The red model's triangle rises by one over the morph sequence's second.
  const uint32_t red = WrittenAndReadBack(TriangleModel(5, 0xFF0000FF, -3, 1));
  // The blue model's material takes its texture from the dictionary, by name on reading.
  const uint32_t dictionary = CheckedDictionary();
  ASSERT_NE(dictionary, 0u);
  const uint32_t checks =
      CallNamed("game::TexDictFindTexture", {dictionary, PlantString("checks")});
  ASSERT_NE(checks, 0u);
  const uint32_t blue = WrittenAndReadBack(TriangleModel(8, 0xFFFF0000, 3, 0, checks));
  // The floor's material takes the same texture.
  const uint32_t world = WrittenAndReadBackWorld(FloorWorld(checks));
  ASSERT_NE(world, 0u);
  const uint32_t behind = WrittenAndReadBack(TriangleModel(-5, 0xFF00FF00));
  for (const uint32_t model : {red, blue, behind}) {
    ASSERT_NE(model, 0u);
    ASSERT_EQ(CallNamed("game::WorldAddModel", {world, model}), world);
  }
  const float ambient_colour[4] = {0.25f, 0.25f, 0.25f, 1};
  const float sun_colour[4] = {0.5f, 0.5f, 0.375f, 1};
  const float lamp_colour[4] = {1, 0.75f, 0.5f, 1};
  const uint32_t lights[] = {
      LightIn(world, game::kLightAmbient, ambient_colour, 0, 0, 0, 0),
      LightIn(world, game::kLightDirectional, sun_colour, 0, 3, 0, 0),
      LightIn(world, game::kLightPoint, lamp_colour, 0, 2, 6, 30),
  };
  MakeCamera();
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  // A line of text in a bitmap font read from its stream, in the 2-D library's pixels.
  ASSERT_EQ(CallNamed("game::Open2D", {camera}), 1u);
  ASSERT_EQ(CallNamed("game::Set2DViewRect", {Bits(0), Bits(0), Bits(640), Bits(480)}), 1u);
  const uint32_t font = StreamedFont();
  ASSERT_NE(font, 0u);
  const uint32_t glyph_raster = env()[env()[Guest<game::Font>{font}].GlyphOf('H')].raster();
  ASSERT_NE(glyph_raster, 0u);
  const uint32_t paint = CallNamed("game::PaintCreate", {});
  ASSERT_NE(paint, 0u);
  const uint32_t text = PlantString("Hi");
  const uint32_t pen = Allocate(8);
  constexpr float kTextX = 40, kTextY = 420, kTextHeight = 32;
  const float text_width = kTextHeight * (kGlyphAdvances[0] + kGlyphAdvances[1]);
  const gpu::Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto at = [](float x, float z) {
    return gpu::Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1};
  };
  // A 2-D overlay: a yellow band across the top of the screen, two triangles of screen
  // vertices near the viewer.
  const float corners[6][7] = {{0, 0, 0, 1, 0, 0, 0},    {640, 0, 0, 1, 0, 1, 0},
                               {640, 40, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0},
                               {640, 40, 0, 1, 0, 1, 1}, {0, 40, 0, 1, 0, 0, 1}};
  const uint32_t overlay = Allocate(sizeof(corners));
  std::memcpy(mem + overlay, corners, sizeof(corners));
  for (uint32_t i = 0; i < 6; ++i) env().Store<u32>(overlay + kScreenStride * i + 16, 0xFFFFFF00);
  // A billboard set of three coloured, sized quads in a row above the floor.
  const uint32_t billboards = CallNamed("game::BillboardSetCreate", {3, kBillboardFlags, 0});
  ASSERT_NE(billboards, 0u);
  const uint32_t billboard_frame = FrameAt(0, 0, 0);
  CallNamed("game::ModelPartSetFrame", {billboards, billboard_frame});
  {
    const game::BillboardSet set =
        env()[Guest<game::BillboardSet>{game::BillboardSetOf(env(), billboards)}];
    auto array = [&](uint32_t code) {
      return env()[set.ArrayAt(game::BillboardArrayOffset(code))].array();
    };
    const float uv[] = {0, 0, 1, 1};
    std::memcpy(mem + set.TexCoords(), uv, sizeof(uv));
    for (uint32_t e = 0; e < 3; ++e) {
      const float position[] = {-2.0f + 2.0f * static_cast<float>(e), 1.5f, 12};
      const float size[] = {0.5f, 0.5f};
      std::memcpy(mem + array(0x001) + 12 * e, position, sizeof(position));
      std::memcpy(mem + array(0x004) + 8 * e, size, sizeof(size));
      env().Store<u32>(array(0x002) + 4 * e, 0xFF00FFFF);
    }
    set.live() = 3;
  }
  const uint32_t morphing = env().Load<u32>(red + 8) - 64;  // the model's one part
  ASSERT_EQ(CallNamed("game::PartStartMorphSegment", {morphing, 0}), morphing);
  constexpr uint32_t kFrames = 3;
  constexpr float kFrameTime = 0.25f;
  const uint32_t step = Allocate(12);
  std::memset(mem + step, 0, 12);
  for (uint32_t f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    CallNamed("game::PartMorphAdvance", {morphing, Bits(kFrameTime)});
    // Through the frame's own translation, which keeps its matrix's type flags true.
    env().Store<f32>(step + 8, -0.5f * static_cast<float>(f));
    CallNamed("game::FrameTranslate", {frame, step, game::kCombineReplace});
    CallNamed("game::FramesSyncAllDirty", {});
    draws.clear();
    ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
    EXPECT_EQ(CallNamed("game::WorldRender", {world}), world);
    EXPECT_EQ(CallNamed("game::BillboardPartRender", {billboards}), billboards);
    EXPECT_EQ(CallNamed("game::Draw2DPrimitive", {kEngineTriangles, overlay, 6}), 1u);
    env().Store<f32>(pen, kTextX);
    env().Store<f32>(pen + 4, kTextY);
    EXPECT_EQ(CallNamed("game::FontDrawString", {font, text, Bits(kTextHeight), pen, paint}), font);
    ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
    ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);

    // The text last, one batch of a quad a glyph on the glyphs' texture.
    ASSERT_EQ(draws.size(), 7u);
    const DrawSeen text_draw = draws.back();
    draws.pop_back();
    EXPECT_TRUE(text_draw.indexed);
    EXPECT_EQ(text_draw.primitive, kTriangleList);
    EXPECT_EQ(text_draw.indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(text_draw.state.streams[0].stride, kObjectStride);
    EXPECT_EQ(text_draw.state.vertex_shader_handle, kObjectFormat);
    EXPECT_EQ(text_draw.state.textures[0], RasterResource(glyph_raster));
    ASSERT_EQ(text_draw.vertices.size(), 8u * kObjectStride);
    // Each glyph's quad in glyph space, placed by the device's transforms at the pen in
    // pixels, y down, one height tall.
    const float glyph_x[8] = {0, 0, 0.75f, 0.75f, 0.75f, 0.75f, 1.25f, 1.25f};
    for (uint32_t v = 0; v < 8; ++v) {
      SCOPED_TRACE(v);
      float xyz[3];
      std::memcpy(xyz, text_draw.vertices.data() + kObjectStride * v, sizeof(xyz));
      EXPECT_EQ(xyz[0], glyph_x[v]);
      EXPECT_EQ(xyz[1], v % 2 == 0 ? 0.0f : 1.0f);
      const std::array<double, 2> pixel = OnScreen(text_draw.state, xyz);
      EXPECT_NEAR(pixel[0], kTextX + kTextHeight * glyph_x[v], 1e-3);
      EXPECT_NEAR(pixel[1], 480 - kTextY - (v % 2 == 0 ? 0 : kTextHeight), 1e-3);
    }
    EXPECT_EQ(env().Load<f32>(pen), kTextX + text_width) << "the pen moved on by the line";

    // The overlay next, as the screen vertices it was given.
    const DrawSeen overlay_draw = draws.back();
    draws.pop_back();
    const DrawSeen billboard_draw = draws.back();
    draws.pop_back();
    EXPECT_TRUE(billboard_draw.indexed);
    // Two triangles over the four corners of each of the three quads.
    EXPECT_EQ(billboard_draw.indices.size(), 18u);
    EXPECT_EQ(billboard_draw.state.streams[0].stride, kBillboardStride);
    EXPECT_EQ(billboard_draw.vertices.size(), 12u * kBillboardStride);
    EXPECT_FALSE(overlay_draw.indexed);
    EXPECT_EQ(overlay_draw.primitive, kTriangleList);
    EXPECT_EQ(overlay_draw.state.vertex_shader_handle, kScreenFormat);
    ASSERT_EQ(overlay_draw.vertices.size(), sizeof(corners));
    EXPECT_EQ(std::memcmp(overlay_draw.vertices.data(), mem + overlay, sizeof(corners)), 0);
    // Each sector's floor and the two models before the camera, whichever sector is near.
    std::vector<gpu::Matrix> models;
    uint32_t floors = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
      SCOPED_TRACE(i);
      const DrawSeen& d = draws[i];
      const gpu::Matrix& placed = d.state.transforms[d3d::HostTransformIndex(6)];
      if (d.state.streams[0].stride == kSectorStride) {
        ++floors;
        EXPECT_EQ(d.indices.size(), 6u);
        EXPECT_EQ(placed, identity);
        EXPECT_EQ(d.state.textures[0], TextureResource(checks));
      } else {
        const bool textured = placed == at(3, 8);
        const uint32_t stride = textured ? kTexturedModelStride : kModelStride;
        EXPECT_EQ(d.state.streams[0].stride, stride);
        EXPECT_EQ(d.indices.size(), 3u);
        models.push_back(placed);
        // The textured model's raster on stage 0, none for the other.
        EXPECT_EQ(d.state.textures[0], textured ? TextureResource(checks) : 0u);
        // The morphing triangle's apex is blended between its two targets.
        ASSERT_EQ(d.vertices.size(), 3u * stride);
        float apex_y = 0;
        std::memcpy(&apex_y, d.vertices.data() + 2 * stride + 4, 4);
        const float lift = placed == at(-3, 5) ? kFrameTime * static_cast<float>(f + 1) : 0;
        EXPECT_FLOAT_EQ(apex_y, 1 + lift);
      }
      // The sun and the lamp as lights; the ambient light as the ambient state.
      EXPECT_EQ(d.state.light_enable_mask, 0x3u);
      EXPECT_EQ(d.state.lights[0].type, kDeviceDirectional);
      EXPECT_EQ(d.state.lights[0].diffuse[0], sun_colour[0]);
      EXPECT_EQ(d.state.lights[0].diffuse[2], sun_colour[2]);
      EXPECT_EQ(d.state.lights[1].type, kDevicePoint);
      EXPECT_EQ(d.state.lights[1].diffuse[1], lamp_colour[1]);
      EXPECT_EQ(d.state.lights[1].range, 30.0f);
      EXPECT_EQ(d.state.lights[1].position, (std::array<float, 3>{0, 2, 6}));
      // A quarter of 255 in each channel, rounded down.
      EXPECT_EQ(d.state.render_states[kAmbientRenderState], 0xFF3F3F3Fu);
    }
    EXPECT_EQ(floors, 2u);
    std::sort(models.begin(), models.end());
    EXPECT_EQ(models, (std::vector<gpu::Matrix>{at(-3, 5), at(3, 8)})) << "the third is culled";
  }
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, game::kNoError}));
  EXPECT_EQ(CallNamed("game::PaintDestroy", {paint}), 1u);
  EXPECT_EQ(CallNamed("game::FontDestroy", {font}), 1u);
  EXPECT_EQ(CallNamed("game::Close2D", {}), 1u);
  for (const uint32_t light : lights) {
    const uint32_t light_frame = env().Load<u32>(light + 4);
    CallNamed("game::WorldRemoveLight", {world, light});
    CallNamed("game::LightDestroy", {light});
    CallNamed("game::FrameDestroy", {light_frame});
  }
  for (const uint32_t model : {red, blue, behind}) {
    CallNamed("game::WorldRemoveModel", {world, model});
    CallNamed("game::ModelDestroy", {model});
  }
  CallNamed("game::ModelPartDestroy", {billboards});
  CallNamed("game::FrameDestroy", {billboard_frame});
  CallNamed("game::CameraFreeVisibleSectors", {world, camera});
  DestroyCamera();
  CallNamed("game::WorldDestroy", {world});
  CallNamed("game::TexDictDestroy", {dictionary});
}

}  // namespace
}  // namespace qv
