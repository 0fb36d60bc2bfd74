#include "engine/utilities/billboard_sets.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/model_fixture.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv {
namespace {

using testing::Word;

constexpr float kK = testing::ledger::kHalf;
constexpr float kM = testing::ledger::kSignFactor;
constexpr uint32_t kSentinel = 0xEEEEEEEE;
constexpr uint32_t kRasterOffset = 40;

// The device layer and the engine's render states around the sets, recorded.
struct Device {
  std::vector<std::string> log;
  std::map<uint32_t, uint32_t> engine_states;
  std::map<uint32_t, uint32_t> matrices;  // frame -> world matrix
  uint32_t identity = 0;
  uint32_t buffer = 0;
  uint32_t acquired = 0;

  void Line(const std::string& what, std::initializer_list<uint32_t> words) {
    std::string s = what;
    for (const uint32_t w : words) s += " " + std::to_string(w);
    log.push_back(s);
  }
  u32 Lights(u32) {
    Line("lights", {});
    return 1;
  }
  u32 Transform(u32 state, u32 matrix) {
    Line("transform", {state, matrix});
    return 0;
  }
  u32 Acquire(u32 bytes) {
    acquired = bytes;
    return buffer;
  }
  void Bind(u32 stride) { Line("bind", {stride}); }
  u32 DrawIndexed(u32 primitive, u32 count, u32 indices) {
    Line("indexed", {primitive, count, indices});
    return 1;
  }
  u32 Draw(u32 primitive, u32 start, u32 count) {
    Line("draw", {primitive, start, count});
    return 1;
  }
  u32 PixelShader(u32 handle) {
    Line("ps", {handle});
    return 1;
  }
  u32 VertexShader(u32 handle) {
    Line("vs", {handle});
    return 1;
  }
  u32 Texture(u32 texture, u32 stage) {
    Line("texture", {texture, stage});
    return 1;
  }
  u32 Material(u32 colour, u32 factors, u32 flag) {
    Line("material", {colour, factors, flag});
    return 1;
  }
  u32 EngineSet(u32 state, u32 value) {
    engine_states[state] = value;
    Line("set", {state, value});
    return 1;
  }
  u32 EngineGet(Env& g, u32 state, u32 out) {
    g.Store<u32>(out, engine_states[state]);
    return 1;
  }
  u32 WorldMatrix(u32 frame) {
    const auto at = matrices.find(frame);
    return at != matrices.end() ? at->second : identity;
  }
  u32 VertexBuffer(u32 length) {
    Line("vertex buffer", {length});
    return 0x7000;
  }
  u32 Release(u32 resource) {
    Line("release", {resource});
    return 0;
  }
};

class Billboards : public testing::ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    PlantImageData(testing::LedgerData(
        {game::kBillboardDefaultHooks, game::kFloatHalf.address, game::kNegatingFactor.address}));
    env().Store<u32>(game::kRasterDeviceExtOffset, kRasterOffset);
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::ModelPartApplyLights.address, &device, &Device::Lights);
      FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceSetTransform.address, &device,
                                         &Device::Transform);
      FakeMethodAt(sym::game::DynamicVertexBufferAcquire.address, &device, &Device::Acquire);
      FakeMethodAt(sym::game::DynamicVertexBufferBind.address, &device, &Device::Bind);
      FakeMethodAt(sym::game::DeviceDrawIndexedVertices.address, &device, &Device::DrawIndexed);
      FakeMethodAt(sym::game::DeviceDrawVertices.address, &device, &Device::Draw);
      FakeMethodAt(sym::game::DeviceSetPixelShaderCached.address, &device, &Device::PixelShader);
      FakeMethodAt(sym::game::DeviceSetVertexShaderCached.address, &device, &Device::VertexShader);
      FakeMethodAt(sym::game::TextureSetForStage.address, &device, &Device::Texture);
      FakeMethodAt(sym::game::DeviceMaterialApply.address, &device, &Device::Material);
      FakeMethodAt(sym::game::EngineSetRenderState.address, &device, &Device::EngineSet);
      FakeMethodAt(sym::game::EngineGetRenderState.address, &device, &Device::EngineGet);
      FakeMethodAt(sym::game::FrameGetWorldMatrix.address, &device, &Device::WorldMatrix);
      FakeMethodAt<Convention::kStdcall>(sym::game::SdkCreateVertexBuffer.address, &device,
                                         &Device::VertexBuffer);
      FakeMethodAt<Convention::kStdcall>(sym::game::SdkResourceRelease.address, &device,
                                         &Device::Release);
    }
    device.log.clear();
    device.engine_states = {{10, 5}, {11, 6}, {12, 0}};
    device.matrices.clear();
    device.identity = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0);
    device.buffer = Allocate(0x10000);
    // The camera looks down +z with its right along +x and its up along +y.
    camera_frame = Allocate(16);
    device.matrices[camera_frame] = device.identity;
    const uint32_t camera = Allocate(16);
    env().Store<u32>(camera + 4, camera_frame);
    saved_camera = env().Load<u32>(game::kEngineGlobals);
    env().Store<u32>(game::kEngineGlobals, camera);
    ctx.fpu_control = 0x27F;
  }
  void TearDown() override {
    for (const uint32_t part : parts) CallNamed("game::ModelPartDestroy", {part});
    env().Store<u32>(game::kEngineGlobals, saved_camera);
    ModelFixture::TearDown();
  }
  void RegisterPlugins() override { ASSERT_EQ(CallNamed("game::BillboardModuleAttach", {}), 1u); }

  uint32_t Matrix(std::vector<float> right, std::vector<float> up, std::vector<float> at,
                  std::vector<float> position, uint32_t flags) {
    const uint32_t m = Allocate(64);
    const std::vector<float>* rows[] = {&right, &up, &at, &position};
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t c = 0; c < 3; ++c) env().Store<f32>(m + 16 * r + 4 * c, (*rows[r])[c]);
      env().Store<u32>(m + 16 * r + 12, 0);
    }
    env().Store<u32>(m + 12, flags);
    return m;
  }
  uint32_t Create(uint32_t n, uint32_t flags, uint32_t point = 0) {
    const uint32_t part = CallNamed("game::BillboardSetCreate", {n, flags, point});
    if (part != 0) parts.push_back(part);
    return part;
  }
  game::BillboardSet Set(uint32_t part) {
    return env()[Guest<game::BillboardSet>{game::BillboardSetOf(env(), part)}];
  }
  game::BillboardArray Array(uint32_t part, uint32_t code) {
    return env()[Set(part).ArrayAt(game::BillboardArrayOffset(code))];
  }
  uint32_t Geometry(uint32_t part) { return PartAt(part).geometry(); }
  // Fills the wanted tables with the sentinel; Written gives what was written since.
  void ClearWanted() {
    for (uint32_t i = 0; i < game::kWantedRenderStateCount; ++i) {
      env().Store<u32>(game::WantedRenderState(i), kSentinel);
    }
    for (uint32_t i = 0; i < game::kWantedStageStateCount; ++i) {
      env().Store<u32>(game::kWantedStageStates + 4 * i, kSentinel);
    }
  }
  using Entries = std::map<std::pair<int, uint32_t>, uint32_t>;  // (stage or -1, state)
  Entries Written() {
    Entries e;
    for (uint32_t i = 0; i < game::kWantedRenderStateCount; ++i) {
      const uint32_t v = env().Load<u32>(game::WantedRenderState(i));
      if (v != kSentinel) e[{-1, i}] = v;
    }
    for (uint32_t s = 0; s < game::kDeviceStageCount; ++s) {
      for (uint32_t n = 0; n < game::kWantedStageStateCount / 4; ++n) {
        const uint32_t v = env().Load<u32>(game::WantedStageState(s, n));
        if (v != kSentinel) e[{static_cast<int>(s), n}] = v;
      }
    }
    return e;
  }
  std::vector<float> Floats(uint32_t at, uint32_t n) {
    std::vector<float> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(env().Load<f32>(at + 4 * i));
    return v;
  }
  void StoreFloats(uint32_t at, std::initializer_list<float> values) {
    for (const float f : values) {
      env().Store<f32>(at, f);
      at += 4;
    }
  }

  std::vector<uint32_t> parts;
  uint32_t camera_frame = 0, saved_camera = 0;
  Device device;
};

struct Registrations {
  s32 engine = 0, part = 0;
  s32 Engine(s32, u32, u32, u32) { return engine; }
  s32 Part(s32, u32, u32, u32, u32) { return part; }
};

TEST_F(Billboards, AttachStopsAtTheFirstNegativeRegistration) {
  Registrations registrations;
  testing::FakeSet fakes;
  const uint32_t offset = env().Load<u32>(game::kBillboardPartOffset);
  EXPECT_GE(static_cast<int32_t>(offset), 0);
  {
    FakeBatch batch(*this);
    fakes.MethodAt(sym::game::EngineRegisterPlugin.address, &registrations, &Registrations::Engine);
    fakes.MethodAt(sym::game::ModelPartRegisterPlugin.address, &registrations,
                   &Registrations::Part);
  }
  const struct {
    s32 engine, part;
    uint32_t result;
    s32 part_word;
  } cases[] = {{-1, 8, 0, 99}, {0, -1, 0, -1}, {4, 12, 1, 12}};
  for (const auto& c : cases) {
    env().Store<s32>(game::kBillboardPartOffset, 99);
    registrations.engine = c.engine;
    registrations.part = c.part;
    EXPECT_EQ(CallNamed("game::BillboardModuleAttach", {}), c.result);
    EXPECT_EQ(env().Load<s32>(game::kBillboardEngineOffset), c.engine);
    EXPECT_EQ(env().Load<s32>(game::kBillboardPartOffset), c.part_word);
  }
  env().Store<u32>(game::kBillboardPartOffset, offset);
}

TEST_F(Billboards, CreateLaysOutTheComponents) {
  struct Layout {
    uint32_t flags;
    uint32_t format;
    uint32_t block;
    int32_t count, element;
    std::vector<std::pair<uint32_t, uint32_t>> arrays;  // code -> offset from the base
  };
  const Layout layouts[] = {
      {0x10080007, 0x10080007, 256, 3, 0, {{0x001, 0}, {0x004, 120}, {0x002, 200}}},
      {0x1008000A, 0x1008000A, 696, 2, 0, {{0x008, 0}, {0x002, 640}}},
      {0x20000009, 0x20000009, 816, 2, 80, {{0x001, 0}, {0x008, 12}}},
      // Neither layout bit: separate arrays of the caller's components, the word interleaved.
      {0x00000002, 0x20000002, 56, 1, 0, {{0x002, 0}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.flags);
    const uint32_t part = Create(10, l.flags);
    ASSERT_NE(part, 0u);
    const game::BillboardSet set = Set(part);
    EXPECT_EQ(u32{set.format()}, l.format);
    EXPECT_EQ(BlockSize(set.storage()), l.block);
    EXPECT_EQ(s32{set.component_count()}, l.count);
    EXPECT_EQ(s32{set.element_size()}, l.element);
    EXPECT_EQ(u32{set.changed()}, 0xFFFFFFFFu);
    EXPECT_EQ(s32{set.capacity()}, 10);
    EXPECT_EQ(u32{PartAt(part).render().Get().address}, sym::game::BillboardPartRender.address);
    EXPECT_EQ(u32{set.saved_render()}, sym::game::ModelPartDefaultRender.address);
    const uint32_t base = (set.storage() + 15) & ~15u;
    for (const auto& [code, offset] : l.arrays) {
      EXPECT_EQ(u32{Array(part, code).array()}, base + offset) << code;
      EXPECT_EQ(
          s32{Array(part, code).stride()},
          l.element != 0 ? l.element : static_cast<int32_t>(game::BillboardComponentSize(code)));
    }
    EXPECT_EQ(CallNamed("game::BillboardSetLayoutInfo", {part}), set.Address() + 160);
    EXPECT_EQ(CallNamed("game::BillboardSetExists", {part}), 1u);
    // The defaults and the kept blend states.
    EXPECT_EQ(Floats(set.Address() + 184, 5), (std::vector<float>{0, 0, 1, 1, 0}));
    EXPECT_EQ(u32{set.colour()}, 0xFF000000u);
    EXPECT_EQ(Floats(set.TexCoords(), 8), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(env().Load<u32>(set.Matrix() + 12) & 0x20003, 0x20003u);
    EXPECT_EQ(u32{set.kept_source_blend()}, 5u);
    EXPECT_EQ(u32{set.kept_destination_blend()}, 6u);
    // An empty geometry of the flags' format with one material of factors 0.3, 1, 1.
    const game::Geometry geo = game::GeometryAt(env(), Geometry(part));
    const uint32_t material = env().Load<u32>(env()[geo.materials()].entries());
    EXPECT_EQ(s32{env()[geo.materials()].count()}, 1);
    EXPECT_EQ(env()[Guest<game::Material>{material}].ambient(), 0.3f);
    EXPECT_EQ(env()[Guest<game::Material>{material}].diffuse(), 1.0f);
  }
  EXPECT_EQ(CallNamed("game::BillboardSetExists", {0}), 0u);
  EXPECT_EQ(game::GeometryAt(env(), Geometry(parts[0])).format(), 0x0Eu);
  EXPECT_EQ(game::GeometryAt(env(), Geometry(parts[2])).format(), 0x02u);
}

TEST_F(Billboards, TheIndexListOnlyGrows) {
  const auto list = [&] { return env().Load<u32>(game::kBillboardIndexList); };
  ASSERT_NE(Create(10, 0x10080007), 0u);
  const uint32_t first = list();
  EXPECT_EQ(env().Load<u32>(game::kBillboardIndexCapacity), 60u);
  EXPECT_EQ(BlockSize(first), 120u);
  ASSERT_NE(Create(4, 0x10080007), 0u);
  EXPECT_EQ(list(), first);
  ASSERT_NE(Create(20, 0x10080007), 0u);
  EXPECT_EQ(env().Load<u32>(game::kBillboardIndexCapacity), 120u);
  EXPECT_EQ(BlockSize(first), 0u);  // freed
  for (uint32_t j : {0u, 19u}) {
    std::vector<uint16_t> quad;
    for (uint32_t k = 0; k < 6; ++k) quad.push_back(env().Load<u16>(list() + 12 * j + 2 * k));
    const uint16_t b = static_cast<uint16_t>(4 * j);
    EXPECT_EQ(quad, (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2),
                                           uint16_t(b + 3)}));
  }
}

TEST_F(Billboards, FailedCreationsDestroyThePart) {
  ASSERT_NE(Create(10, 0x10080007), 0u);  // the shared index list, which later sets keep
  uint32_t failed = 0;
  for (uint32_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const uint32_t before = LiveBlocks();
    FailAllocation(n);
    const uint32_t part = CallNamed("game::BillboardSetCreate", {10, 0x10080007, 0});
    FailAllocation(0);
    if (part != 0) CallNamed("game::ModelPartDestroy", {part});
    failed += part == 0 ? 1 : 0;
    EXPECT_EQ(LiveBlocks(), before);
  }
  // At least the set, its storage, the geometry and the material.
  EXPECT_GE(failed, 4u);
}

TEST_F(Billboards, PointRecords) {
  const struct {
    uint32_t flags;
    int32_t size, no_colour;
  } cases[] = {{0x003, 16, 0}, {0x001, 12, 1}};
  for (const auto& c : cases) {
    device.log.clear();
    const uint32_t part = Create(8, 0x10000000 | c.flags, 1);
    ASSERT_NE(part, 0u);
    const game::BillboardPoints rec = env()[Guest<game::BillboardPoints>{Set(part).point_record()}];
    EXPECT_EQ(s32{rec.vertex_size()}, c.size);
    EXPECT_EQ(s32{rec.no_colour()}, c.no_colour);
    EXPECT_EQ(u32{rec.buffer()}, 0x7000u);
    EXPECT_EQ(u32{rec.locked()}, 0u);
    EXPECT_EQ(device.log, std::vector<std::string>{"vertex buffer " + std::to_string(8 * c.size)});
    // Destroying the part gives back the record and its buffer.
    const uint32_t before = LiveBlocks();
    CallNamed("game::BillboardPartDestruct", {part, 0, 4});
    EXPECT_EQ(LiveBlocks(), before - 3);
    EXPECT_EQ(device.log.back(), "release " + std::to_string(0x7000));
  }
}

TEST_F(Billboards, WriterChoiceByFormat) {
  const uint32_t part = Create(1, 0x10000001);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const auto a = [](const char* name) { return name ? SymbolNamed(name) : 0u; };
  struct Row {
    uint32_t format;
    const char *corners, *texture, *colour, *normal;
  };
  const Row rows[] = {
      {0x008, "game::BillboardCornersMatrix", nullptr, "game::BillboardWriteSetColour", nullptr},
      {0x1000008, "game::BillboardCornersMatrixPivot", nullptr, "game::BillboardWriteSetColour",
       nullptr},
      {0x8020, "game::BillboardCornersFixed", nullptr, nullptr, nullptr},
      {0x1008000, "game::BillboardCornersFixedPivot", nullptr, nullptr, nullptr},
      {0x024, "game::BillboardCornersRotatedSized", nullptr, nullptr, nullptr},
      {0x1000024, "game::BillboardCornersRotatedSizedPivot", nullptr, nullptr, nullptr},
      {0x020, "game::BillboardCornersRotated", nullptr, nullptr, nullptr},
      {0x1000020, "game::BillboardCornersRotatedPivot", nullptr, nullptr, nullptr},
      {0x004, "game::BillboardCornersSized", nullptr, nullptr, nullptr},
      {0x1000004, "game::BillboardCornersSizedPivot", nullptr, nullptr, nullptr},
      {0x001, "game::BillboardCornersFixed", nullptr, nullptr, nullptr},
      {0x1000001, "game::BillboardCornersFixedPivot", nullptr, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    set.format() = r.format;
    CallNamed("game::BillboardChooseWriters", {part});
    EXPECT_EQ(u32{set.corner_writer()}, a(r.corners));
    EXPECT_EQ(u32{set.quad_setup()}, sym::game::BillboardGeometrySetUp.address);
    EXPECT_EQ(u32{set.final_step()}, sym::game::BillboardGeometryFinish.address);
  }
  const struct {
    uint32_t format;
    const char *texture, *colour, *normal;
  } components[] = {
      {0x180180, "game::BillboardWriteElementTexRect", "game::BillboardWriteSetColour", nullptr},
      {0x180100, "game::BillboardWriteCornerTexCoords", "game::BillboardWriteSetColour", nullptr},
      {0x180000, "game::BillboardWriteSetTexRect", "game::BillboardWriteSetColour", nullptr},
      {0x100000, "game::BillboardWriteSetCornerTexCoords", "game::BillboardWriteSetColour",
       nullptr},
      {0x040042, nullptr, "game::BillboardWriteElementColour", nullptr},
      {0x040040, nullptr, "game::BillboardWriteCornerColours", nullptr},
      {0x040000, nullptr, "game::BillboardWriteSetCornerColours", nullptr},
      {0x000010, nullptr, "game::BillboardWriteSetColour", "game::BillboardWriteNormals"},
  };
  for (const auto& c : components) {
    SCOPED_TRACE(c.format);
    set.format() = c.format;
    CallNamed("game::BillboardChooseWriters", {part});
    EXPECT_EQ(u32{set.texture_writer()}, a(c.texture));
    EXPECT_EQ(u32{set.colour_writer()}, a(c.colour));
    EXPECT_EQ(u32{set.normal_writer()}, a(c.normal));
  }
  // The set-up hook draws through the rotating buffer.
  const uint32_t made = Create(1, 0x10080007);
  EXPECT_EQ(u32{Set(made).quad_setup()}, sym::game::BillboardQuadSetup.address);
  EXPECT_EQ(u32{Set(made).final_step()}, 0u);
}

TEST_F(Billboards, LockingComponentsAndTheChangedMask) {
  const uint32_t part = Create(4, 0x10000001);
  const uint32_t interleaved = Create(4, 0x20000003);
  ASSERT_NE(part, 0u);
  ASSERT_NE(interleaved, 0u);
  const uint32_t out = Allocate(8);
  const auto lock = [&](uint32_t p, uint32_t code, uint32_t flags) {
    env().Store<u32>(out, 0x11);
    env().Store<u32>(out + 4, 0x22);
    const uint32_t r = CallNamed("game::BillboardSetLockComponent", {p, out, code, flags});
    return std::vector<uint32_t>{r, env().Load<u32>(out), env().Load<u32>(out + 4)};
  };
  const uint32_t positions = Array(part, 0x001).array();
  EXPECT_EQ(lock(part, 0x002, 0), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(lock(part, 0x001, 0), (std::vector<uint32_t>{1, positions, 12}));
  EXPECT_EQ(u32{Set(part).pending()}, 0u);
  // A code of two bits that meets the format: the out record as it was.
  EXPECT_EQ(lock(part, 0x003, 0), (std::vector<uint32_t>{1, 0x11, 0x22}));
  EXPECT_EQ(lock(interleaved, 0x002, 0),
            (std::vector<uint32_t>{1, u32{Array(interleaved, 0x002).array()}, 16}));

  Set(part).changed() = 0;
  EXPECT_EQ(lock(part, 0x001, 0x40000000), (std::vector<uint32_t>{1, positions, 12}));
  EXPECT_EQ(u32{Set(part).pending()}, 0x40000001u);
  EXPECT_EQ(u32{Set(part).changed()}, 0u);
  CallNamed("game::BillboardSetUnlock", {part});
  EXPECT_EQ(u32{Set(part).pending()}, 0u);
  EXPECT_EQ(u32{Set(part).changed()}, 0x40000001u);
  EXPECT_EQ(CallNamed("game::BillboardKeepChangedMask", {part, 0, 0, 0x800000}), 1u);
  EXPECT_EQ(u32{Set(part).changed()}, 0x800000u);
}

struct Hooks {
  std::vector<std::vector<uint32_t>> calls;
  uint32_t draw_answer = 1;
  u32 Update(u32 part, u32 p, s32 live, u32 mask) {
    calls.push_back({0, part, p, static_cast<uint32_t>(live), mask});
    return 1;
  }
  u32 Draw(u32 part, u32 p, s32 live) {
    calls.push_back({1, part, p, static_cast<uint32_t>(live)});
    return draw_answer;
  }
  u32 Own(u32 part) {
    calls.push_back({2, part});
    return part;
  }
};

TEST_F(Billboards, RenderCallbackRunsTheHooksAndThePartsOwnDraw) {
  Hooks hooks;
  testing::FakeSet fakes;
  const uint32_t part = Create(4, 0x10000001);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const uint32_t p = set.Public();
  set.update_hook() = fakes.Method(&hooks, &Hooks::Update);
  set.draw_hook() = fakes.Method(&hooks, &Hooks::Draw);
  set.saved_render() = fakes.Method(&hooks, &Hooks::Own);
  const auto render = [&] {
    hooks.calls.clear();
    EXPECT_EQ(CallNamed("game::BillboardPartRender", {part}), part);
    return hooks.calls;
  };
  using Calls = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(render(), (Calls{{0, part, p, 0, 0xFFFFFFFF}}));
  set.live() = 3;
  set.changed() = 5;
  hooks.draw_answer = 0;
  EXPECT_EQ(render(), (Calls{{0, part, p, 3, 5}, {1, part, p, 3}}));
  hooks.draw_answer = 1;
  EXPECT_EQ(render(), (Calls{{0, part, p, 3, 0}, {1, part, p, 3}, {2, part}}));
  // Without an update hook the mask keeps what unlocks merged into it.
  set.update_hook() = 0;
  set.changed() = 7;
  EXPECT_EQ(render(), (Calls{{1, part, p, 3}, {2, part}}));
  EXPECT_EQ(u32{set.changed()}, 7u);

  const uint32_t before = LiveBlocks();
  CallNamed("game::BillboardPartDestruct", {part, 0, 4});
  EXPECT_EQ(LiveBlocks(), before - 2);
  EXPECT_EQ(game::BillboardSetOf(env(), part), 0u);
}

// The corner writers on planted elements, into a vertex array of a given stride.
class Corners : public Billboards {
 protected:
  struct Run {
    uint32_t part, p, out, vertices, stride;
  };
  Run Prepare(uint32_t flags, uint32_t n, uint32_t stride = 12) {
    Run r{};
    r.part = Create(n, flags);
    EXPECT_NE(r.part, 0u);
    r.p = Set(r.part).Public();
    r.stride = stride;
    r.vertices = Allocate(4 * n * stride + 16);
    for (uint32_t i = 0; i < n * stride; ++i) env().Store<u32>(r.vertices + 4 * i, kSentinel);
    r.out = Allocate(8);
    env().Store<u32>(r.out, r.vertices);
    env().Store<u32>(r.out + 4, stride);
    return r;
  }
  void Write(const char* writer, const Run& r, int32_t n) {
    CallNamed(writer, {r.out, axes, axes + 12, static_cast<uint32_t>(n), r.p});
  }
  std::vector<float> Corner(const Run& r, uint32_t element, uint32_t corner) {
    return Floats(r.vertices + (4 * element + corner) * r.stride, 3);
  }
  void SetAxes(std::initializer_list<float> right_up) {
    axes = Allocate(24);
    StoreFloats(axes, right_up);
  }
  uint32_t axes = 0;
};

TEST_F(Corners, FixedRotatedAndPivotCorners) {
  SetAxes({1, 0, 0, 0, 1, 0});
  const Run r = Prepare(0x10000021, 1);  // positions and angles
  const game::BillboardSet set = Set(r.part);
  set.width() = 2.0f;
  set.height() = 4.0f;
  StoreFloats(Array(r.part, 0x001).array(), {0, 0, 0});
  using V = std::vector<float>;
  const V fixed[4] = {
      {-2 * kK, -4 * kK, 0}, {2 * kK, -4 * kK, 0}, {2 * kK, 4 * kK, 0}, {-2 * kK, 4 * kK, 0}};
  Write("game::BillboardCornersFixed", r, 1);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(r, 0, k), fixed[k]);
  // A quarter turn gives the fixed corners; no turn runs the width along the up axis.
  env().Store<f32>(Array(r.part, 0x020).array(), 1.5707963705062866f);
  Write("game::BillboardCornersRotated", r, 1);
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(Corner(r, 0, k)[c], fixed[k][c], 1e-6) << k;
  }
  env().Store<f32>(Array(r.part, 0x020).array(), 0.0f);
  Write("game::BillboardCornersRotated", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{4 * kK, -2 * kK, 0}));
  EXPECT_EQ(Corner(r, 0, 2), (V{-4 * kK, 2 * kK, 0}));
  // A pivot of (1, 0) moves the quad by the (turned) first axis, whatever the size.
  set.pivot_x() = 1.0f;
  Write("game::BillboardCornersRotatedPivot", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{4 * kK, -2 * kK + 1, 0}));
  Write("game::BillboardCornersFixedPivot", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{-2 * kK + 1, -4 * kK, 0}));
  // n of 0 or less writes nothing.
  const Run empty = Prepare(0x10000001, 1);
  for (const int32_t n : {0, -1}) {
    for (const char* w :
         {"game::BillboardCornersFixed", "game::BillboardCornersSized",
          "game::BillboardCornersMatrix", "game::BillboardCornersRotatedSizedPivot"}) {
      Write(w, empty, n);
      EXPECT_EQ(env().Load<u32>(empty.vertices), kSentinel) << w;
    }
  }
}

TEST_F(Corners, RotatedSizedPivotAndMatrixWriters) {
  SetAxes({1, 0, 0, 0, 1, 0});
  const Run r = Prepare(0x10000025, 1);
  const game::BillboardSet set = Set(r.part);
  StoreFloats(Array(r.part, 0x001).array(), {1, 2, 3});
  StoreFloats(Array(r.part, 0x004).array(), {2, 4});
  env().Store<f32>(Array(r.part, 0x020).array(), 0.0f);
  set.pivot_x() = 1.0f;
  using V = std::vector<float>;
  // Angle 0: A = up, B = -right; the pivot moves by A unscaled.
  Write("game::BillboardCornersRotatedSizedPivot", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{1 + 4 * kK, 2 + 1 - 2 * kK, 3}));
  EXPECT_EQ(Corner(r, 0, 2), (V{1 - 4 * kK, 2 + 1 + 2 * kK, 3}));

  const Run m = Prepare(0x10000008, 1);
  const uint32_t matrix = Array(m.part, 0x008).array();
  StoreFloats(matrix, {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 5, 6, 7, 0});
  Write("game::BillboardCornersMatrix", m, 1);
  EXPECT_EQ(Corner(m, 0, 0), (V{5 + 2 * kK, 6 + 4 * kK * kM, 7}));
  EXPECT_EQ(Corner(m, 0, 1), (V{5 + 2 * kK, 6 + 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 2), (V{5 + 2 * kK * kM, 6 + 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 3), (V{5 + 2 * kK * kM, 6 + 4 * kK * kM, 7}));
  Write("game::BillboardCornersMatrixPivot", m, 1);
  EXPECT_EQ(Corner(m, 0, 0), (V{5 - 2 * kK, 6 - 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 2), (V{5 - 2 * kK + 2, 6 - 4 * kK + 4, 7}));
}

TEST_F(Corners, StridesAboveTwelveAndStrideZeroArrays) {
  SetAxes({1, 0, 0, 0, 1, 0});
  const Run r = Prepare(0x10000005, 3, 24);
  StoreFloats(Array(r.part, 0x001).array(), {1, 1, 1});
  StoreFloats(Array(r.part, 0x004).array(), {2, 2});
  // Every element reads the first entry.
  Array(r.part, 0x001).stride() = 0;
  Array(r.part, 0x004).stride() = 0;
  Write("game::BillboardCornersSized", r, 3);
  for (uint32_t e = 0; e < 3; ++e) {
    EXPECT_EQ(Corner(r, e, 1), (std::vector<float>{1 + 2 * kK, 1 - 2 * kK, 1}));
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t w = 3; w < 6; ++w) {
        EXPECT_EQ(env().Load<u32>(r.vertices + (4 * e + k) * 24 + 4 * w), kSentinel);
      }
    }
  }
}

// The sized writers' passes of four give what one element at a time gives, in both
// precisions: element e of an n-element write equals a one-element write of element e.
TEST_F(Corners, PassesOfFourMatchOneAtATime) {
  SetAxes({0.6f, 0.8f, 0.1f, -0.8f, 0.6f, 0.3f});
  for (const uint16_t control : {uint16_t{0x27F}, uint16_t{0x07F}}) {
    ctx.fpu_control = control;
    for (const char* writer :
         {"game::BillboardCornersSized", "game::BillboardCornersSizedPivot",
          "game::BillboardCornersMatrix", "game::BillboardCornersMatrixPivot"}) {
      const bool matrix = std::string(writer).find("Matrix") != std::string::npos;
      for (uint32_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE(std::string(writer) + " " + std::to_string(n) + " " + std::to_string(control));
        const Run all = Prepare(matrix ? 0x10000008 : 0x10000005, n);
        Set(all.part).pivot_x() = 0.3f;
        Set(all.part).pivot_y() = -0.7f;
        for (uint32_t e = 0; e < n; ++e) {
          const float f = 0.1f * static_cast<float>(e) + 0.37f;
          if (matrix) {
            StoreFloats(Array(all.part, 0x008).array() + 64 * e,
                        {f, 1 - f, 0.2f, 0, -f, 0.5f, f, 0, 0, 0, 1, 0, 3 * f, -f, 7 * f, 0});
          } else {
            StoreFloats(Array(all.part, 0x001).array() + 12 * e, {f, 2 * f, -3 * f});
            StoreFloats(Array(all.part, 0x004).array() + 8 * e, {1 + f, 2 - f});
          }
        }
        Write(writer, all, static_cast<int32_t>(n));
        const Run one = Prepare(matrix ? 0x10000008 : 0x10000005, 1);
        Set(one.part).pivot_x() = 0.3f;
        Set(one.part).pivot_y() = -0.7f;
        for (uint32_t e = 0; e < n; ++e) {
          for (const uint32_t code : {0x001u, 0x004u, 0x008u}) {
            if ((Set(all.part).format() & code) == 0) continue;
            Array(one.part, code).array() =
                Array(all.part, code).array() + e * game::BillboardComponentSize(code);
          }
          Write(writer, one, 1);
          for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(all, e, k), Corner(one, 0, k));
        }
      }
    }
  }
}

TEST_F(Billboards, ComponentWriters) {
  const uint32_t part = Create(2, 0x100001C2);  // colours, corner colours, tex rects, pairs
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const uint32_t p = set.Public();
  const uint32_t out = Allocate(8);
  const uint32_t vertices = Allocate(8 * 32);
  env().Store<u32>(out, vertices);
  env().Store<u32>(out + 4, 32);
  const auto run = [&](const char* writer, int32_t n) {
    for (uint32_t i = 0; i < 64; ++i) env().Store<u32>(vertices + 4 * i, kSentinel);
    CallNamed(writer, {out, static_cast<uint32_t>(n), p});
  };
  const auto words = [&](uint32_t vertex, uint32_t count) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < count; ++i)
      w.push_back(env().Load<u32>(vertices + 32 * vertex + 4 * i));
    return w;
  };
  using W = std::vector<uint32_t>;
  env().Store<u32>(Array(part, 0x002).array() + 4, 0x40302010);  // bytes 10 20 30 40
  run("game::BillboardWriteElementColour", 2);
  for (uint32_t v = 4; v < 8; ++v) EXPECT_EQ(words(v, 2), (W{0x40102030, kSentinel}));
  const uint32_t corners = Array(part, 0x040).array();
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(corners + 4 * i, 0x01020304 * (i + 1));
  run("game::BillboardWriteCornerColours", 1);
  EXPECT_EQ(words(2, 1), (W{0x030C0906}));
  set.colour() = 0x40302010;
  run("game::BillboardWriteSetColour", 2);
  EXPECT_EQ(words(7, 1), (W{0x40102030}));
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(set.CornerColours() + 4 * i, 0x40302010 + i);
  run("game::BillboardWriteSetCornerColours", 2);
  EXPECT_EQ(words(5, 1), (W{0x40112030}));

  StoreFloats(Array(part, 0x080).array(), {0.1f, 0.2f, 0.3f, 0.4f});
  run("game::BillboardWriteElementTexRect", 1);
  const auto pair = [&](uint32_t v) { return Floats(vertices + 32 * v, 2); };
  using F = std::vector<float>;
  EXPECT_EQ(pair(0), (F{0.1f, 0.4f}));
  EXPECT_EQ(pair(1), (F{0.3f, 0.4f}));
  EXPECT_EQ(pair(2), (F{0.3f, 0.2f}));
  EXPECT_EQ(pair(3), (F{0.1f, 0.2f}));
  StoreFloats(set.TexCoords(), {1, 2, 3, 4, 5, 6, 7, 8});
  run("game::BillboardWriteSetCornerTexCoords", 2);
  EXPECT_EQ(pair(6), (F{5, 6}));
  run("game::BillboardWriteSetTexRect", 2);
  EXPECT_EQ(pair(5), (F{3, 4}));
  StoreFloats(Array(part, 0x100).array() + 32, {1, 2, 3, 4, 5, 6, 7, 8});
  run("game::BillboardWriteCornerTexCoords", 2);
  EXPECT_EQ(pair(7), (F{7, 8}));
  EXPECT_EQ(words(7, 3), (W{Word(7), Word(8), kSentinel}));
  for (const char* w : {"game::BillboardWriteElementColour", "game::BillboardWriteSetColour",
                        "game::BillboardWriteSetTexRect", "game::BillboardWriteCornerTexCoords"}) {
    run(w, 0);
    EXPECT_EQ(words(0, 1), (W{kSentinel})) << w;
  }
}

// A ten-element set of sized corners and element colours with the set's rectangle, drawn
// through its render callback.
TEST_F(Billboards, TenElementsDrawThroughTheRenderCallback) {
  const uint32_t part = Create(10, 0x10080007);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  StoreFloats(set.TexCoords(), {0.25f, 0.5f, 0.75f, 1.0f});
  for (uint32_t e = 0; e < 10; ++e) {
    const float f = static_cast<float>(e);
    StoreFloats(Array(part, 0x001).array() + 12 * e, {f, 2 * f, 3 * f});
    StoreFloats(Array(part, 0x004).array() + 8 * e, {1 + f, 2 + f});
    env().Store<u32>(Array(part, 0x002).array() + 4 * e, 0x80000000 | e);
  }
  set.live() = 10;
  env().Store<u32>(game::WantedRenderState(game::kRsLighting), 0);
  ClearWanted();
  env().Store<u32>(game::WantedRenderState(game::kRsLighting), 0);
  device.log.clear();
  EXPECT_EQ(CallNamed("game::BillboardPartRender", {part}), part);
  EXPECT_EQ(device.acquired, 24u * 40);
  // Right = -(camera right), up = camera up; colours at +12, rectangles at +16.
  for (uint32_t e = 0; e < 10; ++e) {
    const float f = static_cast<float>(e);
    const float w = kK * (1 + f), h = kK * (2 + f);
    const float corners[4][2] = {
        {f + w, 2 * f - h}, {f - w, 2 * f - h}, {f - w, 2 * f + h}, {f + w, 2 * f + h}};
    const float uv[4][2] = {{0.25f, 1.0f}, {0.75f, 1.0f}, {0.75f, 0.5f}, {0.25f, 0.5f}};
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t v = device.buffer + 24 * (4 * e + k);
      EXPECT_EQ(Floats(v, 3), (std::vector<float>{corners[k][0], corners[k][1], 3 * f}));
      EXPECT_EQ(env().Load<u32>(v + 12), 0x80000000 | e << 16);
      EXPECT_EQ(Floats(v + 16, 2), (std::vector<float>{uv[k][0], uv[k][1]}));
    }
  }
  const uint32_t list = env().Load<u32>(game::kBillboardIndexList);
  EXPECT_EQ(device.log,
            (std::vector<std::string>{
                "lights", "transform 6 " + std::to_string(game::kBillboardQuadWorld), "texture 0 0",
                "ps 0", "vs 322", "set 12 0", "bind 24", "indexed 5 60 " + std::to_string(list)}));
  EXPECT_EQ(Written(), (Entries{{{-1, 102}, 0},
                                {{-1, 142}, 0},
                                {{0, 12}, 3},
                                {{0, 14}, 2},
                                {{0, 15}, 0},
                                {{0, 16}, 1},
                                {{0, 18}, 2},
                                {{0, 19}, 0}}));
}

TEST_F(Billboards, MatrixSetsDrawTheirQuadsFromTheElementMatrices) {
  const uint32_t part = Create(2, 0x1008000A);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  StoreFloats(Array(part, 0x008).array() + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 0});
  set.live() = 2;
  ClearWanted();
  CallNamed("game::BillboardPartRender", {part});
  const uint32_t v = device.buffer + 24 * 4;  // element 1, corner 0
  EXPECT_EQ(Floats(v, 3), (std::vector<float>{10 + kK, 20 + kK * kM, 30}));
  EXPECT_EQ(Floats(v + 24 * 2, 3), (std::vector<float>{10 + kK * kM, 20 + kK, 30}));
}

TEST_F(Billboards, QuadDrawStates) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t lit;
    float axis_squared;
    uint32_t matrix_flags;
    uint32_t renormalise;
  };
  const Case cases[] = {
      {"lit normals, squared length 1.2", 0x10080017, 1, 1.2f, 0, 1},
      {"lit normals, squared length 1.05", 0x10080017, 1, 1.05f, 0, 0},
      {"unit flag", 0x10080017, 1, 1.2f, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t part = Create(1, c.flags);
    ASSERT_NE(part, 0u);
    Set(part).live() = 1;
    const float s = std::sqrt(c.axis_squared);
    device.matrices[0] = Matrix({s, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, c.matrix_flags);
    EXPECT_EQ(game::GeometryAt(env(), Geometry(part)).format(), 0x7Eu);
    ClearWanted();
    env().Store<u32>(game::WantedRenderState(game::kRsLighting), c.lit);
    device.log.clear();
    EXPECT_EQ(CallNamed("game::BillboardDrawHook", {part, Set(part).Public(), 1}), 0u);
    const uint32_t material =
        env().Load<u32>(env()[game::GeometryAt(env(), Geometry(part)).materials()].entries());
    EXPECT_EQ(
        device.log,
        (std::vector<std::string>{
            "lights", "transform 6 " + std::to_string(game::kBillboardQuadWorld), "texture 0 0",
            "ps 0", "vs 338", "set 12 0",
            "material " + std::to_string(material + 4) + " " + std::to_string(material + 12) + " 1",
            "bind 36",
            "indexed 5 6 " + std::to_string(env().Load<u32>(game::kBillboardIndexList))}));
    EXPECT_EQ(Written(), (Entries{{{-1, 102}, c.lit},
                                  {{-1, 105}, 1},
                                  {{-1, 111}, 0},
                                  {{-1, 113}, 1},
                                  {{-1, 142}, c.renormalise},
                                  {{0, 12}, 3},
                                  {{0, 14}, 2},
                                  {{0, 15}, 0},
                                  {{0, 16}, 1},
                                  {{0, 18}, 2},
                                  {{0, 19}, 0}}));
  }
}

TEST_F(Billboards, QuadAxes) {
  const uint32_t camera = Matrix({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, 0);
  device.matrices[camera_frame] = camera;
  const uint32_t quad = Allocate(game::BillboardQuad::kSize);
  const struct {
    uint32_t format;
    float angle;
    std::vector<float> right, up;
  } cases[] = {
      {0x10080007, 0, {0, 0, -1}, {0, 1, 0}},
      {0x10088007, 0, {1, 0, 0}, {0, 1, 0}},  // the set's matrix
      {0x100A0007, 0, {0, 1, 0}, {0, 0, 1}},  // camera up, camera right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const uint32_t part = Create(1, c.format);
    ASSERT_NE(part, 0u);
    Set(part).angle() = c.angle;
    CallNamed("game::BillboardQuadSetup", {quad, part, Set(part).Public(), 1, 0});
    EXPECT_EQ(Floats(quad + 48, 3), c.right);
    EXPECT_EQ(Floats(quad + 60, 3), c.up);
    CallNamed("game::BillboardGeometrySetUp", {quad, part, Set(part).Public(), 0, 0});
    EXPECT_EQ(Floats(quad + 48, 3), c.right);
    EXPECT_EQ(Floats(quad + 60, 3), c.up);
  }
}

TEST_F(Billboards, PointSpriteDraw) {
  const uint32_t part = Create(4, 0x10000001, 1);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  set.live() = 4;
  set.width() = 3.0f;
  set.colour() = 0x40302010;
  // The points are written through the lock and the setters.
  EXPECT_EQ(CallNamed("game::BillboardPointsLock", {part}), device.buffer);
  EXPECT_EQ(device.acquired, 48u);
  const uint32_t position = Allocate(12);
  StoreFloats(position, {1, 2, 3});
  CallNamed("game::BillboardPointSetPosition", {part, position, 2});
  EXPECT_EQ(Floats(device.buffer + 24, 3), (std::vector<float>{1, 2, 3}));
  CallNamed("game::BillboardPointsUnlock", {part});
  ClearWanted();
  device.log.clear();
  EXPECT_EQ(CallNamed("game::BillboardDrawHook", {part, set.Public(), 4}), 1u);
  EXPECT_EQ(device.log,
            (std::vector<std::string>{
                "lights", "transform 6 " + std::to_string(game::kBillboardPointWorld), "ps 0",
                "vs 2", "texture 0 3", "set 12 0", "bind 12", "draw 1 0 4", "texture 0 3"}));
  EXPECT_EQ(Written(), (Entries{{{-1, 116}, Word(3.0f)},
                                {{-1, 117}, Word(1.0f)},
                                {{-1, 118}, 0},
                                {{-1, 119}, 1},
                                {{-1, 120}, 0},
                                {{-1, 121}, 0},
                                {{-1, 122}, Word(0.5f)},
                                {{-1, 123}, Word(64.0f)},
                                {{-1, 148}, 0x40102030},
                                {{3, 12}, 1},
                                {{3, 14}, 2},
                                {{3, 15}, 3},
                                {{3, 16}, 1},
                                {{3, 18}, 2},
                                {{3, 19}, 3}}));
  EXPECT_EQ(CallNamed("game::BillboardUpdateHook", {part, set.Public(), 4, 9}), 1u);
  EXPECT_EQ(u32{set.changed()}, 9u);
}

TEST_F(Billboards, GeometryMode) {
  Hooks hooks;
  testing::FakeSet fakes;
  const uint32_t part = Create(2, 0x10080007);
  ASSERT_NE(part, 0u);
  ASSERT_EQ(CallNamed("game::BillboardBuildGeometry", {part, 2, 0x010}), 1u);
  const game::Geometry geo = game::GeometryAt(env(), Geometry(part));
  EXPECT_EQ(u32{geo.format()} & 0xFF, 0x76u);
  EXPECT_EQ(s32{geo.vertex_count()}, 8);
  EXPECT_EQ(s32{geo.triangle_count()}, 4);
  EXPECT_EQ(u32{geo.prelight()}, 0u);
  const game::MorphTarget target = env()[geo.TargetAt(0)];
  EXPECT_EQ(Floats(target.normals() + 12 * 5, 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(Floats(geo.texture_sets()[0] + 8 * 6, 2), (std::vector<float>{1, 1}));
  EXPECT_EQ(target.radius(), 1.0f);
  const game::Triangle t = env()[geo.TriangleAt(3)];
  EXPECT_EQ((std::vector<uint16_t>{t.vertices()[0], t.vertices()[1], t.vertices()[2]}),
            (std::vector<uint16_t>{7, 6, 4}));
  EXPECT_EQ(u32{Set(part).quad_setup()}, sym::game::BillboardGeometrySetUp.address);

  // Changed mask 0x10 alone: positions and normals described, no colours or coordinates.
  const uint32_t quad = Allocate(game::BillboardQuad::kSize);
  for (uint32_t i = 0; i < 18; ++i) env().Store<u32>(quad + 4 * i, 0);
  CallNamed("game::BillboardGeometrySetUp", {quad, part, Set(part).Public(), 2, 0x10});
  const game::BillboardQuad q = env()[Guest<game::BillboardQuad>{quad}];
  EXPECT_EQ(
      (std::vector<int32_t>{q.positions_on(), q.texcoords_on(), q.colours_on(), q.normals_on()}),
      (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ(u32{env()[q.positions()].array()}, u32{target.positions()});
  EXPECT_EQ(u32{env()[q.normals()].array()}, u32{target.normals()});
  EXPECT_EQ(u32{env()[q.colours()].array()}, 0u);
  EXPECT_EQ(u32{env()[q.texcoords()].array()}, 0u);
  CallNamed("game::BillboardGeometryFinish", {quad, part, Set(part).Public(), 2, 0x10});
  // Collapsing moves quads out of sight.
  CallNamed("game::BillboardCollapseQuads", {part, 1, 2});
  EXPECT_EQ(Floats(target.positions() + 48, 3), (std::vector<float>{-666, -666, -666}));
  CallNamed("game::GeometryUnlock", {Geometry(part)});

  // The blend hook: with no kept vertex alpha the part's own drawing goes on.
  Set(part).saved_render() = fakes.Method(&hooks, &Hooks::Own);
  hooks.calls.clear();
  EXPECT_EQ(CallNamed("game::BillboardBlendDrawHook", {part, Set(part).Public()}), 1u);
  EXPECT_TRUE(hooks.calls.empty());
  Set(part).kept_vertex_alpha() = 1;
  device.log.clear();
  EXPECT_EQ(CallNamed("game::BillboardBlendDrawHook", {part, Set(part).Public()}), 0u);
  EXPECT_EQ(hooks.calls, (std::vector<std::vector<uint32_t>>{{2, part}}));
  EXPECT_EQ(device.log, (std::vector<std::string>{"set 11 6", "set 10 5", "set 11 6", "set 10 5"}));
}

}  // namespace
}  // namespace qv
