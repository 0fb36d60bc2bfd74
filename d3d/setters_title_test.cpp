// A title's frame set-up through the guest addresses as the game reaches them, up to a
// Clear: the record the backend sees at that Clear holds every value, field by field.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/pixel_shaders.h"
#include "d3d/testing/setter_fixture.h"
#include "d3d/textures.h"
#include "d3d/transforms.h"
#include "d3d/vertex_shaders.h"
#include "gpu/state/testing/recording_backend.h"

namespace qv::d3d::setters_title_test {
namespace {

using gpu::testing::Slot;

// The entries without a fixed address are placed 0x10 apart from here; each needs an address of
// its own, or one binding would collide with another.
constexpr uint32_t kBase = testing::kSyntheticEntries;
constexpr uint32_t kSetTransform = kBase;
constexpr uint32_t kSetLight = kBase + 0x10;
constexpr uint32_t kLightEnable = kBase + 0x20;
constexpr uint32_t kSetTexture = kBase + 0x30;
constexpr uint32_t kSetStreamSource = kBase + 0x40;
constexpr uint32_t kCreateVertexShader = kBase + 0x50;
constexpr uint32_t kSetVertexShader = kBase + 0x60;
constexpr uint32_t kSetVertexShaderConstant4 = kBase + 0x70;
constexpr uint32_t kCreatePixelShader = kBase + 0x80;
constexpr uint32_t kSetPixelShader = kBase + 0x90;
constexpr uint32_t kSetPixelShaderConstant = kBase + 0xA0;

// The game's own light routine as far as this test goes; the record must be filled by the entry in
// front of it.
u32 GameLight(u32, u32) {
  return 0;
}

// Floats travel in 32-bit argument words as their bit pattern, not converted: 1.0f goes as
// 0x3F800000.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Binds the entries a frame uses and puts a recording backend in place, so the test can drive
// everything by guest address.
class SettersTitleTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first, as the bindings below rely on it.
    SetterFixture::SetUp();
    constexpr CallShape kLightShape{
        Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};
    Bind(kSetTransform, Stdcall<hle_D3DDevice_SetTransform, Entry::kRuntime>);
    // The light addresses carry two rows each: the game's routine as kTranslated, then the entry
    // that records the light.
    SetterFixture::Bind(kSetLight, &Stdcall<GameLight>.Call, Stdcall<GameLight>.kShape,
                        dispatch::RowKind::kTranslated);
    SetterFixture::Bind(kSetLight,
                        &Prologue<hle_D3DDevice_SetLight, Convention::kStdcall, kSetLight>.Call,
                        kLightShape);
    SetterFixture::Bind(kLightEnable, &Stdcall<GameLight>.Call, Stdcall<GameLight>.kShape,
                        dispatch::RowKind::kTranslated);
    SetterFixture::Bind(
        kLightEnable, &Prologue<hle_D3DDevice_LightEnable, Convention::kStdcall, kLightEnable>.Call,
        kLightShape);
    Bind(kSetTexture, Stdcall<hle_D3DDevice_SetTexture, Entry::kRuntime>);
    Bind(kSetStreamSource, Stdcall<hle_D3DDevice_SetStreamSource, Entry::kRuntime>);
    Bind(kCreateVertexShader, Stdcall<hle_D3DDevice_CreateVertexShader, Entry::kRuntime>);
    Bind(kSetVertexShader, Stdcall<hle_D3DDevice_SetVertexShader, Entry::kRuntime>);
    Bind(kSetVertexShaderConstant4,
         Fastcall<hle_D3DDevice_SetVertexShaderConstant4, Entry::kRuntime>);
    Bind(kCreatePixelShader, Stdcall<hle_D3DDevice_CreatePixelShader, Entry::kRuntime>);
    Bind(kSetPixelShader, Stdcall<hle_D3DDevice_SetPixelShader, Entry::kRuntime>);
    Bind(kSetPixelShaderConstant, Stdcall<hle_D3DDevice_SetPixelShaderConstant, Entry::kRuntime>);
    auto backend = std::make_unique<gpu::testing::RecordingBackend>();
    // Taken before the move below, which leaves `backend` null.
    recording = backend->recording();
    CurrentBackend() = std::move(backend);
  }

  // Shared with the backend, so the test can set hooks and read calls after giving the backend
  // away.
  std::shared_ptr<gpu::testing::Recording> recording;
};

TEST_F(SettersTitleTest, TheRecordAtTheClearHoldsEverythingTheFrameSet) {
  std::optional<gpu::DeviceState> seen;
  // Copies the whole state while the Clear is running, so the checks judge what the backend saw
  // then. `seen` stays empty if no Clear arrives.
  recording->SetHook(Slot::kClear, [&](const gpu::testing::Call&) { seen = *GetDeviceState(); });

  const uint32_t color = PlantSurface(256, 128, 0x06);
  const uint32_t depth = PlantSurface(256, 128, 0x2C);
  CallAt(0x1F17E0, {color, depth});
  // x, y, width, height, then the depth range from 0 to 0.5.
  CallAt(0x1F2E50, {PlantWords({16, 8, 128, 64, Bits(0.0f), Bits(0.5f)})});
  CallAt(0x1F3D20, {1, 0, PlantWords({1, 2, 30, 40})});
  // A single setter takes only the value; 0x96 happens to equal the state's number, 150. The
  // general setter below takes state and value.
  CallAt(0x1F8F00, {0x96});     // the single setter of state 150
  CallAt(0x1F8600, {100, 7});   // the general setter
  CallAt(0x1F92E0, {0, 1, 4});  // stage 0, colour operation

  gpu::Matrix world{};
  // Sixteen different values, so a transposed or shifted matrix would not compare equal.
  for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(i);
  CallAt(kSetTransform, {6, PlantBytes(world.data(), 64)});
  std::vector<float> light(26, 0.0f);
  // Word 0 of the light is its type and the diffuse colour starts at word 1, so this is
  // diffuse[0].
  light[1] = 0.75f;
  CallAt(kSetLight, {0, PlantFloats(light)});
  CallAt(kLightEnable, {0, 1});

  // The five header words in order: common, data, lock, format and size.
  const uint32_t texture = PlantWords({0x40001, 0x1000, 0, 0x0600, 0});
  const uint32_t buffer = PlantWords({0x1, 0x2000, 0, 0, 0});
  CallAt(kSetTexture, {0, texture});
  CallAt(kSetStreamSource, {0, buffer, 24});
  // The program set later must replace this format handle, which the check of vertex_shader_handle
  // shows.
  CallAt(kSetVertexShader, {0x142});  // a vertex format first
  const uint32_t handle_out = Plant<uint32_t>(0).address;
  const uint32_t declaration = PlantWords({0x20000000, 0x40320000, 0xFFFFFFFF});
  // The first word is a header; the stored program is expected to be the four words behind it.
  const uint32_t function = PlantWords({1u << 16, 1, 2, 3, 5});
  CallAt(kCreateVertexShader, {declaration, function, handle_out, 0});
  // The handle comes back through guest memory, not in eax.
  const uint32_t vertex_shader = env().Load<u32>(handle_out);
  CallAt(kSetVertexShader, {vertex_shader});
  // Index and pointer go in ecx and edx, with no stack words. Sixteen floats fill constants 10 to
  // 13, of which 11 is checked.
  CallAt(kSetVertexShaderConstant4, 10, PlantFloats(std::vector<float>(16, 0.25f)), {});

  std::vector<uint32_t> definition(60, 0);
  definition[57] = 0x00000001;  // stage 0 reads constant 1
  const uint32_t pixel_out = Plant<uint32_t>(0).address;
  CallAt(kCreatePixelShader, {PlantBytes(definition.data(), 240), pixel_out});
  const uint32_t pixel_shader = env().Load<u32>(pixel_out);
  CallAt(kSetPixelShader, {pixel_shader});
  CallAt(kSetPixelShaderConstant, {1, PlantFloats({0, 1, 0, 1}), 1});

  // Must come last: the hook copies the state here, and later setters would not be seen.
  CallAt(0x1F5480, {0, 0, 3, 0xFF000000, Bits(1.0f), 0});

  ASSERT_TRUE(seen.has_value());
  const gpu::DeviceState& s = *seen;
  EXPECT_EQ(s.color_target.surface, color);
  EXPECT_EQ(s.depth_target.surface, depth);
  EXPECT_EQ(s.depth_scale, gpu::kDepthScale16);
  EXPECT_EQ(s.viewport.x, 16u);
  EXPECT_EQ(s.viewport.width, 128u);
  EXPECT_EQ(s.viewport.max_z, 0.5f);
  // The viewport becomes two constants. Scale: 128 / 2 = 64, -64 / 2 = -32 and a depth range of
  // 0.5 times 65535. Offset: 16 + 64 = 80 and 8 + 32 = 40.
  EXPECT_EQ(s.vertex_constants[58], (gpu::Vec4{64.0f, -32.0f, 0.5f * 65535.0f, 0.0f}));
  EXPECT_EQ(s.vertex_constants[59], (gpu::Vec4{80.0f, 40.0f, 0.0f, 0.0f}));
  EXPECT_EQ(s.scissor_count, 1u);
  EXPECT_EQ(s.scissors[0].x2, 30);
  EXPECT_EQ(s.render_states[150], 0x96u);
  EXPECT_EQ(s.render_states[100], 7u);
  EXPECT_EQ(s.texture_stages[1], 4u);
  // Transform 6 of the call is kept at index 256.
  EXPECT_EQ(s.transforms[256], world);
  EXPECT_EQ(s.lights[0].diffuse[0], 0.75f);
  EXPECT_EQ(s.light_enable_mask, 1u);
  EXPECT_EQ(s.textures[0], texture);
  EXPECT_EQ(s.streams[0].address, buffer);
  EXPECT_EQ(s.streams[0].stride, 24u);
  EXPECT_EQ(s.vertex_shader_handle, vertex_shader);
  ASSERT_NE(s.vertex_shader, nullptr);
  EXPECT_EQ(s.vertex_shader->program, (std::vector<uint32_t>{1, 2, 3, 5}));
  // Differs from the 24 given to SetStreamSource, so the shader's stride and the stream's cannot
  // be confused.
  EXPECT_EQ(s.vertex_shader->strides[0], 12u);
  EXPECT_EQ(s.vertex_constants[11], (gpu::Vec4{0.25f, 0.25f, 0.25f, 0.25f}));
  ASSERT_NE(s.pixel_shader, nullptr);
  EXPECT_EQ(s.pixel_shader->handle, pixel_shader);
  EXPECT_EQ(s.pixel_constants[1], (gpu::Vec4{0, 1, 0, 1}));
  // Constant 1 is (0, 1, 0, 1), packed as alpha, red, green, blue bytes: FF 00 FF 00. It reaches
  // stage 0's register because the definition maps that stage to constant 1.
  EXPECT_EQ(s.regs[0xA60 / 4], 0xFF00FF00u);
  // The recorded arguments leave out the rectangle pointer, the second word of the call.
  EXPECT_EQ(recording->Calls().back().args,
            (std::vector<uint32_t>{0, 3, 0xFF000000, Bits(1.0f), 0}));
}

}  // namespace
}  // namespace qv::d3d::setters_title_test
