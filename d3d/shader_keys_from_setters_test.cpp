// States the generator's tests build as records come out the same, key for key, when the
// game sets them through the Direct3D entries.

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/testing/setter_fixture.h"
#include "d3d/transforms.h"
#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/testing/draw_states.h"

namespace qv::d3d::shader_keys_from_setters_test {
namespace {

namespace st = gpu::testing;

// Render states go through the library's own address, while the light entries have to be bound at
// synthetic ones.
constexpr uint32_t kSetRenderState = 0x1F8600;
constexpr uint32_t kSetLight = testing::kSyntheticEntries + 0x10;
constexpr uint32_t kLightEnable = testing::kSyntheticEntries + 0x20;
constexpr uint32_t kLightWords = 26;  // the console's light record

// Lets the light entries have a game routine behind them that does nothing.
u32 GameLight(u32, u32) {
  return 0;
}

// Adds the two light entries to the setter fixture, and a helper that sets and enables a light in
// one step.
class ShaderKeysFromSettersTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    constexpr CallShape kLightShape{
        Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};
    constexpr auto game = Stdcall<GameLight>;
    // The game's routine and the entry share the address under different row kinds.
    SetterFixture::Bind(kSetLight, &game.Call, game.kShape, dispatch::RowKind::kTranslated);
    SetterFixture::Bind(kSetLight,
                        &Prologue<hle_D3DDevice_SetLight, Convention::kStdcall, kSetLight>.Call,
                        kLightShape);
    SetterFixture::Bind(kLightEnable, &game.Call, game.kShape, dispatch::RowKind::kTranslated);
    SetterFixture::Bind(
        kLightEnable, &Prologue<hle_D3DDevice_LightEnable, Convention::kStdcall, kLightEnable>.Call,
        kLightShape);
  }

  // A light of the type with the numbers the table's rows give it.
  void SetLight(uint32_t index, uint32_t type) {
    // Words left at zero are part of the light too; only the type, the diffuse colour (words 1 to
    // 4) and the range (word 19) are filled.
    std::vector<uint32_t> words(kLightWords, 0);
    words[0] = type;
    const std::array<float, 4> diffuse{1, 0.5f, 0.25f, 1};
    // Copied as bits, since the record mixes integers and floats in the same words.
    std::memcpy(&words[1], diffuse.data(), 16);
    // Depends on the index: light 0 gets 10 and light 2 gets 12.
    const float range = 10.0f + static_cast<float>(index);
    std::memcpy(&words[19], &range, 4);
    CallAt(kSetLight, {index, PlantBytes(words.data(), kLightWords * 4)});
    CallAt(kLightEnable, {index, 1});
  }
};

// Builds the vertex and pixel keys twice, from the state the entries left and from the named table
// row, and expects them equal.
TEST_F(ShaderKeysFromSettersTest, TableStatesSetThroughTheEntriesGiveTheSameKeys) {
  struct Case {
    const char* row;
    std::vector<std::array<uint32_t, 2>> render_states;
    std::vector<std::array<uint32_t, 2>> lights;  // index, type
  };
  // Each name must be one DrawStateNamed knows, and the settings must repeat that row's. The
  // second case uses light 2, so a light outside slot 0 is covered.
  const Case cases[] = {
      {"Directional", {{st::kRsLighting, 1}}, {{0, st::kDirectionalLight}}},
      {"PointSpecular", {{st::kRsLighting, 1}, {st::kRsSpecular, 1}}, {{2, st::kPointLight}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Without this the first case's light 0 would still be enabled in the second.
    ResetForTest();
    for (const auto& [state, value] : c.render_states) CallAt(kSetRenderState, {state, value});
    for (const auto& [index, type] : c.lights) SetLight(index, type);

    const st::DrawState& row = st::DrawStateNamed(c.row);
    gpu::FixedFunctionVertexKey from_entries{}, from_table{};
    gpu::MakeFixedFunctionVertexKey(from_entries, *GetDeviceState());
    gpu::MakeFixedFunctionVertexKey(from_table, row.state);
    // Compares whole objects byte by byte, which is why both keys start from {}.
    EXPECT_EQ(std::memcmp(&from_entries, &from_table, sizeof from_entries), 0);
    gpu::PixelShaderKey pixel_from_entries{}, pixel_from_table{};
    // Both pixel keys take the row's textures, since no texture is set through the entries here.
    gpu::MakePixelShaderKey(pixel_from_entries, *GetDeviceState(), row.textures);
    gpu::MakePixelShaderKey(pixel_from_table, row.state, row.textures);
    EXPECT_TRUE(pixel_from_entries == pixel_from_table);
  }
}

}  // namespace
}  // namespace qv::d3d::shader_keys_from_setters_test
