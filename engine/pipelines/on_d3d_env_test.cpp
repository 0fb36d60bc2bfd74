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
#include "engine/testing/booted_engine.h"
#include "engine/testing/engine_scene.h"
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
#include "gpu/core/resource_writes.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::on_d3d_env_test {
namespace {

using namespace testing;  // the scene's fixtures and their constants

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

// The library's lock of a vertex buffer waits on the buffer as the console's does, unless its
// flags take it without waiting: the engine rewrites a morphing model's vertices in place each
// frame, and a render thread still making the last frame's draws would draw them from the new
// vertices, more often the more loaded the machine.
TEST_F(EngineOnD3D, AVertexBufferLockWaitsForTheGpuUnlessItsFlagsSayNot) {
  Env g = env();
  const uint32_t buffer = CreateBuffer(g, 3 * kScreenStride);
  const uint32_t data = memory::PhysicalToVirtual(g.Load<u32>(buffer + 4));
  struct Case {
    uint32_t flags;
    bool waits;
  };
  const Case cases[] = {{0, true}, {0x20, false}, {0x80, false}, {0xA0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    recording->Clear();
    const uint64_t stamp = gpu::ResourceWriteCount(data);
    EXPECT_EQ(g.Call(sym::game::SdkVertexBufferLock, buffer, c.flags), data);
    std::vector<std::vector<uint32_t>> waits;
    for (const gpu::testing::Call& call : recording->Calls())
      if (call.slot == Slot::kWaitResource) waits.push_back(call.args);
    EXPECT_EQ(waits, c.waits ? std::vector<std::vector<uint32_t>>{{buffer}}
                             : std::vector<std::vector<uint32_t>>{});
    // The wait also stamps the buffer as written by the game.
    EXPECT_EQ(gpu::ResourceWriteCount(data) > stamp, c.waits);
  }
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

  // A frame at the position, destroyed by the test.
  uint32_t FrameAt(float x, float y, float z) {
    const uint32_t f = EngineOnD3D::FrameAt(x, y, z);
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
  const GuestFn<u32(u32, u32, u32, u32)> add{sym::game::PipelineAddNodes.address};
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
  BuildScene();
  ASSERT_FALSE(HasFatalFailure());
  const Scene& k = scene;
  const float text_width = kTextHeight * (kGlyphAdvances[0] + kGlyphAdvances[1]);
  const gpu::Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto at = [](float x, float z) {
    return gpu::Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1};
  };
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    draws.clear();
    DrawSceneFrame(f);
    ASSERT_FALSE(HasFatalFailure());

    // The text last, one batch of a quad a glyph on the glyphs' texture.
    ASSERT_EQ(draws.size(), 7u);
    const DrawSeen text_draw = draws.back();
    draws.pop_back();
    EXPECT_TRUE(text_draw.indexed);
    EXPECT_EQ(text_draw.primitive, kTriangleList);
    EXPECT_EQ(text_draw.indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(text_draw.state.streams[0].stride, kObjectStride);
    EXPECT_EQ(text_draw.state.vertex_shader_handle, kObjectFormat);
    EXPECT_EQ(text_draw.state.textures[0], RasterResource(k.glyph_raster));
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
    EXPECT_EQ(env().Load<f32>(k.pen), kTextX + text_width) << "the pen moved on by the line";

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
    ASSERT_EQ(overlay_draw.vertices.size(), sizeof(kOverlayCorners));
    EXPECT_EQ(std::memcmp(overlay_draw.vertices.data(), mem + k.overlay, sizeof(kOverlayCorners)),
              0);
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
        EXPECT_EQ(d.state.textures[0], TextureResource(k.checks));
      } else {
        const bool textured = placed == at(3, 8);
        const uint32_t stride = textured ? kTexturedModelStride : kModelStride;
        EXPECT_EQ(d.state.streams[0].stride, stride);
        EXPECT_EQ(d.indices.size(), 3u);
        models.push_back(placed);
        // The textured model's raster on stage 0, none for the other; each lit in its
        // material's colour, blue and red.
        EXPECT_EQ(d.state.textures[0], textured ? TextureResource(k.checks) : 0u);
        EXPECT_EQ(d.state.material.diffuse,
                  (gpu::Vec4{textured ? 0.0f : 1, 0, textured ? 1.0f : 0, 1}));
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
      EXPECT_EQ(d.state.lights[0].diffuse[0], kSunColour[0]);
      EXPECT_EQ(d.state.lights[0].diffuse[2], kSunColour[2]);
      EXPECT_EQ(d.state.lights[1].type, kDevicePoint);
      EXPECT_EQ(d.state.lights[1].diffuse[1], kLampColour[1]);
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
  DestroyScene();
}

}  // namespace
}  // namespace qv::on_d3d_env_test
