/*
 * Starts the engine over the runtime's own Direct3D functions with a recording backend, then
 * builds, draws and destroys a small scene of models, floor sectors, lights, text and billboards.
 * EngineOnD3D binds the library functions, carves library resources out of one committed region,
 * and copies the device state and vertices at each draw. EngineScene sets traps on unbuilt
 * functions before that start-up runs; several of its builders write an object to a memory stream
 * and go on with the copy read back. BuildScene must run before DrawSceneFrame, and DestroyScene
 * takes the objects down in dependency order.
 */
#include "engine/testing/engine_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_record.h"
#include "engine/pipelines/device_state.h"
#include "engine/pipelines/immediate_3d.h"
#include "engine/pipelines/pipeline_records.h"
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
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/table.h"

namespace qv::testing {

void EngineOnD3D::SetUp() {
  BootedEngineFixture::SetUp();
  memory::InitRegions();
  // Resource clears and hands out memory from this range, so it must be committed before the
  // engine makes its first buffer or texture.
  ASSERT_TRUE(memory::Commit(kResourcesStart, kResourcesSize));
  d3d::ResetForTest();
  d3d::ResetDeviceCreationForTest();
  kernel::Locals().thread_draws = 0;
  kernel::Locals().d3d_depth = 0;
  // The renderer choice, the cleared D3D12 factory and the factory set by InstallBackend work
  // together: the backend that gets created is the recording one.
  settings::Get().graphics_renderer = gpu::kRendererVulkan;
  gpu::InstallD3D12Factory(nullptr);
  InstallBackend();
  // The vertical-blank thread is never run.
  kernel::SetHostThreadStarterForTest([](uint64_t, platform::ThreadEntry, void* argument) {
    kept_thread_argument = argument;
    return 0;
  });
  PlantDeviceImageData();
  BindLibrary();
  InitAsGame();
  // A fatal assertion returns only from the helper it is in, so the failure has to be looked for
  // here before the next step uses a half-started engine.
  if (HasFatalFailure()) return;
  RegisterStartUpPlugins();
  AttachPlugins();
  if (HasFatalFailure()) return;
  OpenWithFakeDevice();
  if (HasFatalFailure()) return;
  SelectGameVideoMode();
  Start();
}

void EngineOnD3D::TearDown() {
  // The engine goes down first, while the backend and Direct3D state it uses still exist. The
  // thread starter and the factory are process-wide and would otherwise carry over into the next
  // test.
  BootedEngineFixture::TearDown();
  kernel::SetHostThreadStarterForTest(nullptr);
  gpu::InstallVkFactory(nullptr);
  d3d::ResetForTest();
}

namespace {

// The light setters run in front of the library's own function, whose result stands: bound
// alone, they give its 0.
template <auto kSetter>
u32 LightSetter(Env& g, u32 index, u32 value) {
  kSetter(g, index, value);
  return 0;
}

}  // namespace

// Pairs a symbol name with the function to run at its address. Draw, state and shader entries lead
// to the runtime's Direct3D functions, so engine draws reach the recorder; adapter queries, locks,
// release and depth bias get small fakes.
std::span<const EngineOnD3D::LibraryEntry> EngineOnD3D::LibraryTable() {
  static const LibraryEntry table[] = {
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
      {"game::SdkDeviceSetLight",
       Stdcall<LightSetter<d3d::hle_D3DDevice_SetLight>, Entry::kRuntime>},
      {"game::SdkDeviceLightEnable",
       Stdcall<LightSetter<d3d::hle_D3DDevice_LightEnable>, Entry::kRuntime>},
      {"game::SdkDeviceSetRenderStateZBias", Stdcall<Ignore>},
      {"game::SdkGetAdapterCount", Stdcall<AdapterCount>},
      {"game::SdkGetAdapterModeCount", Stdcall<ModeCount>},
      {"game::SdkEnumAdapterModes", Stdcall<EnumModes>},
      {"game::SdkResourceRelease", Stdcall<Ignore>},
      {"game::SdkVertexBufferLock", Stdcall<LibraryVertexBufferLock>},
      {"game::SdkTextureLockRect", Stdcall<LibraryTextureLockRect>},
  };
  return table;
}

void EngineOnD3D::BindLibrary() {
  FakeBatch batch(*this);
  for (const LibraryEntry& e : LibraryTable()) {
    InstallFakeOver(SymbolNamed(e.name), e.function, e.shape);
  }
  // The two creates allocate through Resource and so need the fixture object; that is why they are
  // bound as methods and are not rows of the table.
  FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkCreateVertexBuffer"),
                                     &EngineOnD3D::CreateBuffer);
  FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceCreateTexture"),
                                     &EngineOnD3D::CreateTexture);
  InstallFakeAt(d3d::kAddDeviceReference, Stdcall<NoReference>);
  InstallFakeAt(d3d::kDropDeviceReference, Stdcall<NoReference>);
}

// A bump allocator: space is taken in order and not given back, which fits the release fake that
// does nothing.
uint32_t EngineOnD3D::Resource(uint32_t size) {
  const uint32_t at = resources_next_;
  // Sizes round up to 32 bytes, so 33 takes 64 while 32 takes 32, and an aligned start keeps later
  // resources aligned.
  resources_next_ += (size + 31) & ~31u;
  // The check comes before the clearing, so an overfull region stops the test instead of writing
  // past the committed memory.
  if (resources_next_ > kResourcesStart + kResourcesSize) {
    ADD_FAILURE() << "the library's resources are full";
    std::abort();
  }
  std::memset(mem + at, 0, size);
  return at;
}

uint32_t EngineOnD3D::FrameAt(float x, float y, float z) {
  const uint32_t f = CallNamed("game::FrameCreate", {});
  // The matrix starts 16 bytes into the frame and its translation 48 bytes into the matrix, so x,
  // y and z land at bytes 64, 68 and 72. These stores go past the engine's setters, hence the
  // explicit dirty mark afterwards.
  env().Store<f32>(f + 16 + 48, x);
  env().Store<f32>(f + 16 + 52, y);
  env().Store<f32>(f + 16 + 56, z);
  CallNamed("game::FrameMarkDirty", {f});
  return f;
}

u32 EngineOnD3D::CreateBuffer(Env& g, u32 length) {
  ++made_buffers;
  // Header and vertex data share one block, so a single address covers both.
  const uint32_t buffer = Resource(kLibraryVertexBufferHeader + length);
  LayLibraryVertexBuffer(g, buffer);
  return buffer;
}

u32 EngineOnD3D::CreateTexture(Env& g, u32 width, u32 height, u32, u32 levels, u32, u32 format,
                               u32) {
  const uint32_t texture = Resource(LibraryTextureBytes(width, height, levels));
  LayLibraryTexture(g, texture, width, height, levels, format);
  return texture;
}

std::unique_ptr<gpu::Backend> EngineOnD3D::MakeRecording() {
  // The factory is a plain function pointer with no room for an object, so the fixture is found
  // through Running(). The reference cast throws if the running fixture is of another type.
  auto& fixture = dynamic_cast<EngineOnD3D&>(Running());
  auto backend = std::make_unique<gpu::testing::RecordingBackend>(fixture.mem);
  fixture.recording = backend->recording();
  // The hook holds the fixture by reference, so the recording must not see draws after the fixture
  // is gone.
  fixture.recording->SetHook(Slot::kDraw,
                             [&fixture](const gpu::testing::Call& call) { fixture.Seen(call); });
  return backend;
}

void EngineOnD3D::Seen(const gpu::testing::Call& call) {
  DrawSeen d;
  d.primitive = call.args[0];
  d.count = call.args[2];
  d.indexed = call.indexed;
  d.indices = call.indices;
  // The state is copied, not pointed to, because later engine calls change it before a test looks
  // at the draw.
  d.state = *d3d::GetDeviceState();
  const uint32_t header = d.state.streams[0].address;
  const uint32_t stride = d.state.streams[0].stride;
  uint32_t last = 0;
  for (uint16_t i : d.indices) last = i > last ? i : last;
  // An indexed draw does not say how many vertices it touches, so the largest index decides:
  // indices 0, 2, 1 need 3 vertices. A draw without indices uses its own count.
  const uint32_t n = d.indexed ? last + 1 : d.count;
  if (header != 0) {
    // The resource header keeps a physical address, which has to be turned into a virtual one
    // before it can index guest memory. With 3 vertices of stride 24, 72 bytes are copied; with no
    // stream bound the vertices stay empty.
    const uint32_t data =
        memory::PhysicalToVirtual(Deref(mem, Guest<d3d::ResourceHeader>{header}).data());
    d.vertices.assign(mem + data, mem + data + n * stride);
  }
  draws.push_back(std::move(d));
}

std::vector<Slot> EngineOnD3D::FrameSlots() const {
  std::vector<Slot> out;
  for (Slot s : recording->Slots()) {
    // Other recorded calls are left out, so tests can compare the order of a frame's main steps
    // without depending on the state calls between them.
    if (s == Slot::kStart || s == Slot::kClear || s == Slot::kDraw || s == Slot::kPresent) {
      out.push_back(s);
    }
  }
  return out;
}

u32 EngineOnD3D::EnumModes(Env& g, u32, u32 mode, u32 out) {
  const game::DisplayMode m = g[Guest<game::DisplayMode>{out}];
  m.width() = 640;
  m.height() = 480;
  m.refresh_rate() = 60;
  m.flags() = 0;
  // The modes differ only in format. The index wraps round the format list, so a mode number past
  // the end still gets a valid entry.
  m.format() = kModeFormats[mode % std::size(kModeFormats)];
  return 0;
}

void EngineOnD3D::MakeCamera() {
  colour = CallNamed("game::RasterCreate", {640, 480, 0, 2});
  depth = CallNamed("game::RasterCreate", {640, 480, 0, 1});
  ASSERT_NE(colour, 0u);
  ASSERT_NE(depth, 0u);
  camera = CallNamed("game::CameraCreate", {});
  frame = CallNamed("game::FrameCreate", {});
  ASSERT_NE(camera, 0u);
  ASSERT_NE(frame, 0u);
  // The frame is attached before the clip planes are set and before the camera is used in a world.
  CallNamed("game::ObjectSetFrame", {camera, frame});
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  c.raster() = colour;
  c.second_raster() = depth;
  // Calls take 32-bit stack words, so floats are passed as their bit patterns and not converted to
  // integers.
  CallNamed("game::CameraSetNearClip", {camera, Bits(1.0f)});
  CallNamed("game::CameraSetFarClip", {camera, Bits(100.0f)});
}

// The camera goes first because it still refers to the frame and both rasters.
void EngineOnD3D::DestroyCamera() {
  CallNamed("game::CameraDestroy", {camera});
  CallNamed("game::FrameDestroy", {frame});
  CallNamed("game::RasterDestroy", {depth});
  CallNamed("game::RasterDestroy", {colour});
}

void EngineOnD3D::InstallBackend() {
  gpu::InstallVkFactory(&MakeRecording);
}

// The list is built once and its order then stays fixed, which lets a trap find its row by index
// alone.
const std::vector<const game::Symbol*>& UnbuiltRows() {
  static const std::vector<const game::Symbol*> rows = [] {
    std::vector<const game::Symbol*> found;
    for (const game::Symbol& s : game::Symbols()) {
      if (!s.built && s.library != game::Library::kImage) found.push_back(&s);
    }
    return found;
  }();
  return rows;
}

namespace {

// Traps enough for every unbuilt row, each knowing its row by its index.
constexpr size_t kUnbuiltTraps = 256;

// One function is made per index because a trap's arguments do not tell it which row was called.
template <size_t kIndex>
void UnbuiltCalled(X86Context&, uint8_t*) {
  const std::string name(UnbuiltRows()[kIndex]->name);
  // The failure is recorded before the throw, so the test still fails if something above catches
  // the exception. Throwing also avoids inventing a result for the caller.
  ADD_FAILURE() << "the engine called the unbuilt row " << name;
  throw std::runtime_error("a call into the unbuilt row " + name);
}

}  // namespace

// Expands to one conditional install per index. With 100 unbuilt rows, indices 0 to 99 are
// installed and 100 to 255 do nothing; the row's address is read only when the index is in range.
template <size_t... I>
void EngineScene::InstallUnbuiltTraps(std::index_sequence<I...>) {
  const auto& rows = UnbuiltRows();
  // A trap fails and throws whatever the row's shape: there is none to hold it to.
  ((I < rows.size() ? InstallUncheckedFakeAt(rows[I]->address, &UnbuiltCalled<I>) : void()), ...);
}

void EngineScene::SetUp() {
  {
    FakeBatch batch(*this);
    // More rows than traps would leave some rows without one, so that stops the set-up.
    ASSERT_LE(UnbuiltRows().size(), kUnbuiltTraps);
    // The traps go in before the engine starts, so a call into an unbuilt row during start-up is
    // caught too.
    InstallUnbuiltTraps(std::make_index_sequence<kUnbuiltTraps>{});
  }
  EngineOnD3D::SetUp();
}

// Makes a one-triangle model whose part and model share one root frame. A non-zero `lift` adds a
// second morph target raised by that amount, and a non-zero `texture` adds a texture set and its
// coordinates.
uint32_t EngineScene::TriangleModel(float z, uint32_t rgba, float x, float lift, uint32_t texture) {
  const uint32_t format = game::kFormatNormals | game::kFormatLit | game::kFormatModulate |
                          (texture != 0 ? game::kFormatOneTextureSet : 0);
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
      // Every third component is -1, so each normal is (0, 0, -1), facing back towards the origin
      // when `z` is positive.
      env().Store<f32>(target.normals() + 4 * i, i % 3 == 2 ? -1.0f : 0.0f);
    }
    // The sphere follows the raised triangle. Its radius of 1.5 covers the farthest corners, which
    // lie about 1.414 from the centre.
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
  // The order 0, 2, 1 winds the triangle to match its normals: the edges (1, 2, 0) and (2, 0, 0)
  // have the cross product (0, 0, -4).
  CallNamed("game::TriangleSetVertices", {geometry, geo.triangles(), 0, 2, 1});
  CallNamed("game::TriangleSetMaterial", {geometry, geo.triangles(), material});
  // The creating reference is dropped once the triangle's material is set. The same is done with
  // the geometry after the part has it.
  CallNamed("game::MaterialRelease", {material});
  // Vertices, triangles and materials must be in place before the unlock, which ends the editing
  // of the geometry.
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

// Writes an object, destroys it, and returns the copy read from the bytes, or 0 when nothing
// follows the header. The caller must not use the original afterwards.
uint32_t EngineScene::RoundTrip(uint32_t object, std::string_view writer, std::string_view reader,
                                std::string_view destroy) {
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed(writer, {object, out}), object);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  // The original is destroyed before the read, so the copy cannot pass a test by leaning on data
  // that still belongs to it.
  CallNamed(destroy, {object});
  EXPECT_GT(bytes.size(), 12u);
  // The expectation above does not stop the function, and taking a subspan at 12 from fewer bytes
  // is undefined, so short output returns here.
  if (bytes.size() <= 12) return 0;
  // The reader starts after the 12-byte chunk header: 40 bytes written leave it 28.
  const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
  const uint32_t copy = CallNamed(reader, {in});
  Close(in);
  return copy;
}

// Uses the engine's allocator and not the fixture's heap, because the arrays are handed over to
// engine-owned sectors.
uint32_t EngineScene::EngineArray(const std::vector<uint32_t>& words) {
  const uint32_t at = CallNamed("game::EngineAllocate", {static_cast<uint32_t>(4 * words.size())});
  for (size_t i = 0; i < words.size(); ++i)
    env().Store<u32>(at + 4 * static_cast<uint32_t>(i), words[i]);
  return at;
}

// Fills a sector with a flat rectangle at y = -1, from z 0 to 20. The triangle words are
// little-endian pairs, so 0x00010002 reads as 2 then 1; the two triangles are 0, 2, 1 and 0, 3, 2,
// both with material index 0.
void EngineScene::FloorSector(uint32_t sector, float x0, float x1) {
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
  // The bounding box repeats the corners of the floor, maximum first. Its height is zero because
  // all four vertices share one y.
  const float max[] = {x1, y, z1}, min[] = {x0, y, z0};
  for (uint32_t k = 0; k < 3; ++k) {
    env().Store<f32>(sector + 104 + 4 * k, max[k]);
    env().Store<f32>(sector + 116 + 4 * k, min[k]);
  }
}

uint32_t EngineScene::NewSector() {
  // The size is read from the registry at run time, so the sector has room for whatever has been
  // registered on it.
  const uint32_t size = env().Load<u32>(game::kWorldSectorRegistry);
  const uint32_t sector = CallNamed("game::EngineAllocate", {size});
  std::memset(mem + sector, 0, size);
  env()[Guest<game::WorldSector>{sector}].type() = game::kWorldSectorType;
  // Each list head is made to point to itself in both directions, which is an empty circular list.
  // Left at zero, a walk would follow address 0.
  for (const uint32_t list : {56u, 64u, 72u}) {
    env().Store<u32>(sector + list, sector + list);
    env().Store<u32>(sector + list + 4, sector + list);
  }
  return sector;
}

// Turns the single-sector box world into two floor sectors split at x = 0. The sector made by
// WorldCreate becomes the left half, and a new one the right.
uint32_t EngineScene::FloorWorld(uint32_t texture) {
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
  // The root changes to the plane only after both children are set, so the tree is complete when
  // the later calls walk it.
  w.root() = plane.address;
  w.format() =
      game::kFormatLit | game::kFormatNormals | game::kFormatPrelight | game::kFormatOneTextureSet;
  w.set_count() = 1;
  // The sector space boxes depend on the tree, so they are worked out after the root has changed.
  CallNamed("game::WorldSetSectorSpaceBoxes", {world});
  const uint32_t material = CallNamed("game::MaterialCreate", {});
  env()[Guest<game::Material>{material}].colour() = 0xFF808080;
  if (texture != 0) CallNamed("game::MaterialSetTexture", {material, texture});
  // The floor triangles use material index 0, so this must be the first material in the world's
  // list.
  CallNamed("game::MaterialListAppend", {w.materials().address, material});
  CallNamed("game::MaterialRelease", {material});
  // Meshes are made from the triangles, format and materials, so the old ones are dropped and new
  // ones built once those are final.
  CallNamed("game::WorldFreeSectorMeshes", {world});
  EXPECT_EQ(CallNamed("game::WorldBuildSectorMeshes", {world}), world);
  return world;
}

uint32_t EngineScene::BoxWorld() {
  const uint32_t box = Allocate(24);
  // The maximum corner comes first, then the minimum. The floor at y = -1 with z from 0 to 20 lies
  // inside this box.
  const float corners[] = {10, 4, 20, -10, -2, -10};
  for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(box + 4 * i, corners[i]);
  return CallNamed("game::WorldCreate", {box});
}

uint32_t EngineScene::LightIn(uint32_t world, uint32_t type, const float (&rgba)[4], float x,
                              float y, float z, float radius) {
  const uint32_t light = CallNamed("game::LightCreate", {type});
  EXPECT_NE(light, 0u);
  const uint32_t colour_words = Allocate(16);
  std::memcpy(mem + colour_words, rgba, 16);
  CallNamed("game::LightSetColour", {light, colour_words});
  CallNamed("game::ObjectSetFrame", {light, FrameAt(x, y, z)});
  // A radius of 0 means the light keeps the one it was created with; ambient and directional
  // lights are made this way.
  if (radius > 0) CallNamed("game::LightSetRadius", {light, Bits(radius)});
  EXPECT_EQ(CallNamed("game::WorldAddLight", {world, light}), world);
  return light;
}

uint32_t EngineScene::OneTextureDictionary(const char* name, uint32_t argb) {
  const uint32_t raster = CallNamed("game::RasterCreate", {8, 8, 32, 4});
  EXPECT_NE(raster, 0u);
  // The raster is filled before it is wrapped in a texture, so a later write of the dictionary
  // carries the wanted colour.
  FillRaster(raster, argb);
  const uint32_t texture = CallNamed("game::TextureCreate", {raster});
  EXPECT_NE(texture, 0u);
  CallNamed("game::TextureSetName", {texture, PlantString(name)});
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  CallNamed("game::TexDictAddTexture", {dictionary, texture});
  return dictionary;
}

// Returns the dictionary that was read back and makes it current, so BuildScene has it in place
// when it reads textured objects back. A failed read gives 0 and leaves the current dictionary
// alone.
uint32_t EngineScene::CheckedDictionary() {
  const uint32_t read =
      RoundTrip(OneTextureDictionary("checks", kChecksColour), "game::TexDictStreamWrite",
                "game::TexDictStreamRead", "game::TexDictDestroy");
  if (read != 0) CallNamed("game::TexDictSetCurrent", {read});
  return read;
}

uint32_t EngineScene::StreamedFont() {
  const uint32_t dictionary = OneTextureDictionary("A", kOpaqueWhite);
  const uint32_t font = CallNamed("game::FontAllocate", {});
  EXPECT_NE(font, 0u);
  const game::Font f = env()[Guest<game::Font>{font}];
  f.kind() = 0;
  f.dictionary() = dictionary;
  const struct {
    uint8_t c;
    float advance, left_u, right_u;
  } glyphs[] = {{'H', kGlyphAdvances[0], 0, 0.5f}, {'i', kGlyphAdvances[1], 0.5f, 1}};
  // Both glyphs share the texture named "A": 'H' takes the left half of its width and 'i' the
  // right.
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

// Follows a point through the recorded transforms to a pixel on a 640 by 480 screen, so tests can
// predict where a draw lands.
std::array<double, 2> EngineScene::OnScreen(const gpu::DeviceState& state, const float (&p)[3]) {
  std::array<double, 4> v = {p[0], p[1], p[2], 1};
  // The order matters because matrix products do not commute. The point is a row vector, so it
  // multiplies from the left and m[4 * r + c] is row r, column c.
  for (const uint32_t t : {6u, 0u, 1u}) {
    const gpu::Matrix& m = state.transforms[d3d::HostTransformIndex(t)];
    std::array<double, 4> out{};
    for (uint32_t c = 0; c < 4; ++c) {
      for (uint32_t r = 0; r < 4; ++r) out[c] += v[r] * m[4 * r + c];
    }
    v = out;
  }
  // Division by w gives -1 to 1, and y is flipped because pixels count downwards: (0, 0) becomes
  // (320, 240) and (-1, 1) becomes (0, 0). The point must not have a final w of 0.
  return {(v[0] / v[3] + 1) * 320, (1 - v[1] / v[3]) * 240};
}

void EngineScene::FillRaster(uint32_t raster, uint32_t argb) {
  const uint32_t texels = CallNamed("game::RasterLock", {raster, 0, 1});
  ASSERT_NE(texels, 0u);
  const game::Raster r = env()[Guest<game::Raster>{raster}];
  for (int32_t y = 0; y < r.height(); ++y) {
    for (int32_t x = 0; x < r.width(); ++x) {
      // The stride is in bytes and may exceed four times the width. With a stride of 32, the texel
      // at x 3, y 2 is at byte 76. The raster must have 32-bit texels.
      env().Store<u32>(texels + static_cast<uint32_t>(y * r.stride() + 4 * x), argb);
    }
  }
  CallNamed("game::RasterUnlock", {raster});
}

void EngineScene::BuildScene() {
  Scene& k = scene;
  k.red = WrittenAndReadBack(TriangleModel(5, 0xFF0000FF, -3, 1));
  // The dictionary comes before the blue model and the floor, which both use the texture found in
  // it.
  k.dictionary = CheckedDictionary();
  ASSERT_NE(k.dictionary, 0u);
  k.checks = CallNamed("game::TexDictFindTexture", {k.dictionary, PlantString("checks")});
  ASSERT_NE(k.checks, 0u);
  k.blue = WrittenAndReadBack(TriangleModel(8, 0xFFFF0000, 3, 0, k.checks));
  k.world = WrittenAndReadBackWorld(FloorWorld(k.checks));
  ASSERT_NE(k.world, 0u);
  // DrawSceneFrame puts the camera at z = -0.5 * f, so this model at -5 stays behind it for frames
  // 0 to 9.
  k.behind = WrittenAndReadBack(TriangleModel(-5, 0xFF00FF00));
  for (const uint32_t model : {k.red, k.blue, k.behind}) {
    ASSERT_NE(model, 0u);
    ASSERT_EQ(CallNamed("game::WorldAddModel", {k.world, model}), k.world);
  }
  k.lights[0] = LightIn(k.world, game::kLightAmbient, kAmbientColour, 0, 0, 0, 0);
  k.lights[1] = LightIn(k.world, game::kLightDirectional, kSunColour, 0, 3, 0, 0);
  k.lights[2] = LightIn(k.world, game::kLightPoint, kLampColour, 0, 2, 6, 30);
  MakeCamera();
  CallNamed("game::CameraSetWorldParameter", {k.world, camera});
  // The 2D layer is opened on the camera, so the camera must be complete first.
  ASSERT_EQ(CallNamed("game::Open2D", {camera}), 1u);
  ASSERT_EQ(CallNamed("game::Set2DViewRect", {Bits(0), Bits(0), Bits(640), Bits(480)}), 1u);
  k.font = StreamedFont();
  ASSERT_NE(k.font, 0u);
  // The raster is taken from the font that was read back, since the original font no longer
  // exists.
  k.glyph_raster = env()[env()[Guest<game::Font>{k.font}].GlyphOf('H')].raster();
  ASSERT_NE(k.glyph_raster, 0u);
  k.paint = CallNamed("game::PaintCreate", {});
  ASSERT_NE(k.paint, 0u);
  k.text = PlantString("Hi");
  k.pen = Allocate(8);
  k.overlay = Allocate(sizeof(kOverlayCorners));
  std::memcpy(mem + k.overlay, kOverlayCorners, sizeof(kOverlayCorners));
  // The colour is an integer word 16 bytes into each vertex, stored after the copy so that the
  // copy cannot overwrite it.
  for (uint32_t i = 0; i < 6; ++i) {
    env().Store<u32>(k.overlay + kScreenStride * i + 16, kOverlayColour);
  }
  k.billboards = CallNamed("game::BillboardSetCreate", {3, kBillboardFlags, 0});
  ASSERT_NE(k.billboards, 0u);
  k.billboard_frame = FrameAt(0, 0, 0);
  CallNamed("game::ModelPartSetFrame", {k.billboards, k.billboard_frame});
  const game::BillboardSet set =
      env()[Guest<game::BillboardSet>{game::BillboardSetOf(env(), k.billboards)}];
  // Where an array sits depends on the set, so its address is looked up by code and not assumed.
  auto array = [&](uint32_t code) {
    return env()[set.ArrayAt(game::BillboardArrayOffset(code))].array();
  };
  const float uv[] = {0, 0, 1, 1};
  std::memcpy(mem + set.TexCoords(), uv, sizeof(uv));
  // The three billboards stand at x -2, 0 and 2. Positions step by 12 bytes, sizes by 8 and
  // colours by 4.
  for (uint32_t e = 0; e < 3; ++e) {
    const float position[] = {-2.0f + 2.0f * static_cast<float>(e), 1.5f, 12};
    const float size[] = {0.5f, 0.5f};
    std::memcpy(mem + array(0x001) + 12 * e, position, sizeof(position));
    std::memcpy(mem + array(0x004) + 8 * e, size, sizeof(size));
    env().Store<u32>(array(0x002) + 4 * e, kBillboardColour);
  }
  // The live count is raised after the arrays are filled, so no unset element counts as live.
  set.live() = 3;
  // The model's list points at a link 64 bytes into the part, so taking 64 away gives the part
  // itself.
  k.morphing = env().Load<u32>(k.red + 8) - 64;  // the model's one part
  ASSERT_EQ(CallNamed("game::PartStartMorphSegment", {k.morphing, 0}), k.morphing);
  k.step = Allocate(12);
  // DrawSceneFrame writes only the third float of the step, so x and y must start at zero.
  std::memset(mem + k.step, 0, 12);
  k.clear_colour = Allocate(4);
  std::memcpy(mem + k.clear_colour, kClearColour, 4);
}

// Draws frame `f`: morph, camera move, sync, clear, world, billboards, overlay, text, show. The
// camera position depends on `f` alone, but the morph advances by one frame time on each call, so
// the frames must be drawn in order for repeatable results.
void EngineScene::DrawSceneFrame(uint32_t f, const std::function<void()>& before_show) {
  const Scene& k = scene;
  CallNamed("game::PartMorphAdvance", {k.morphing, Bits(kFrameTime)});
  // Through the frame's own translation, which keeps its matrix's type flags true.
  env().Store<f32>(k.step + 8, -0.5f * static_cast<float>(f));
  // Replacing sets an absolute position: frame 4 puts the camera at z = -2, however many frames
  // came before.
  CallNamed("game::FrameTranslate", {frame, k.step, game::kCombineReplace});
  // The camera's move only takes effect in the derived matrices once dirty frames are synced, so
  // this comes before the camera update begins.
  CallNamed("game::FramesSyncAllDirty", {});
  ASSERT_EQ(CallNamed("game::CameraClear", {camera, k.clear_colour, 3}), camera);
  ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
  EXPECT_EQ(CallNamed("game::WorldRender", {k.world}), k.world);
  EXPECT_EQ(CallNamed("game::BillboardPartRender", {k.billboards}), k.billboards);
  EXPECT_EQ(CallNamed("game::Draw2DPrimitive", {kEngineTriangles, k.overlay, 6}), 1u);
  // The pen is passed by address, so its start is written again for every frame and the text does
  // not depend on where an earlier draw left it.
  env().Store<f32>(k.pen, kTextX);
  env().Store<f32>(k.pen + 4, kTextY);
  EXPECT_EQ(CallNamed("game::FontDrawString", {k.font, k.text, Bits(kTextHeight), k.pen, k.paint}),
            k.font);
  ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  // The callback runs after the frame's drawing has ended and before it is shown, so a test can
  // look at the finished draws ahead of the present.
  if (before_show) before_show();
  ASSERT_EQ(CallNamed("game::RasterShow", {colour, 0, 0}), colour);
}

void EngineScene::DestroyScene() {
  const Scene& k = scene;
  // Paint and font are released while the 2D layer is still open.
  EXPECT_EQ(CallNamed("game::PaintDestroy", {k.paint}), 1u);
  EXPECT_EQ(CallNamed("game::FontDestroy", {k.font}), 1u);
  EXPECT_EQ(CallNamed("game::Close2D", {}), 1u);
  for (const uint32_t light : k.lights) {
    // The frame's address is read from the light now, because the light is gone by the time the
    // frame is destroyed.
    const uint32_t light_frame = env().Load<u32>(light + 4);
    CallNamed("game::WorldRemoveLight", {k.world, light});
    CallNamed("game::LightDestroy", {light});
    CallNamed("game::FrameDestroy", {light_frame});
  }
  for (const uint32_t model : {k.red, k.blue, k.behind}) {
    CallNamed("game::WorldRemoveModel", {k.world, model});
    CallNamed("game::ModelDestroy", {model});
  }
  CallNamed("game::ModelPartDestroy", {k.billboards});
  CallNamed("game::FrameDestroy", {k.billboard_frame});
  // This needs both the world and the camera, so it runs before either is destroyed.
  CallNamed("game::CameraFreeVisibleSectors", {k.world, camera});
  DestroyCamera();
  // The world goes before the dictionary because its floor material uses the dictionary's texture.
  CallNamed("game::WorldDestroy", {k.world});
  CallNamed("game::TexDictDestroy", {k.dictionary});
}

uint32_t EngineScene::EmptyWorld() {
  const uint32_t box = Allocate(24);
  // As in BoxWorld, the maximum corner comes first; this is a cube of side 20 centred on the
  // origin.
  const float corners[] = {10, 10, 10, -10, -10, -10};
  for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(box + 4 * i, corners[i]);
  return CallNamed("game::WorldCreate", {box});
}

uint32_t EngineScene::TextureResource(uint32_t texture) {
  return RasterResource(env()[Guest<game::Texture>{texture}].raster());
}

uint32_t EngineScene::RasterResource(uint32_t raster) {
  return game::RasterDeviceExtOf(env(), raster).resource();
}

}  // namespace qv::testing
