/*
 * Calls the four pixel-shader entries through bound guest addresses and checks the current shader,
 * the register mirror and the pixel constants they leave in the device state. Most tests plant a
 * definition in guest memory, create a shader from it and set it, after which the mirror should
 * hold the definition's words. Constants are set after the shader, since the shader's words 57 to
 * 59 decide which registers each constant is packed into. Tests that compare the whole mirror do
 * so to show that no other register moved.
 */
#include "d3d/pixel_shaders.h"

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/render_states.h"
#include "d3d/testing/setter_fixture.h"
#include "gpu/state/combiner_factors.h"
#include "runtime/allocators.h"

namespace qv::d3d::pixel_shaders_test {
namespace {

// Addresses given to the entries under test, 0x10 apart so that each has its own.
constexpr uint32_t kCreate = testing::kSyntheticEntries;
constexpr uint32_t kDelete = testing::kSyntheticEntries + 0x10;
constexpr uint32_t kSet = testing::kSyntheticEntries + 0x20;
constexpr uint32_t kConstant = testing::kSyntheticEntries + 0x30;

class PixelShadersTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    Bind(kCreate, Stdcall<hle_D3DDevice_CreatePixelShader, Entry::kRuntime>);
    Bind(kDelete, Stdcall<hle_D3DDevice_DeletePixelShader, Entry::kRuntime>);
    Bind(kSet, Stdcall<hle_D3DDevice_SetPixelShader, Entry::kRuntime>);
    Bind(kConstant, Stdcall<hle_D3DDevice_SetPixelShaderConstant, Entry::kRuntime>);
  }
  // Word i holds 0x1000 + i unless given.
  uint32_t PlantDefinition(std::map<uint32_t, uint32_t> words = {}) {
    std::vector<uint32_t> d(gpu::kPixelShaderDefinitionWords);
    // Every word differs by default, so a word copied to the wrong register shows up. The map is
    // taken by value because operator[] needs a mutable one; asking count first keeps it from
    // inserting zeros.
    for (uint32_t i = 0; i < d.size(); ++i) d[i] = words.count(i) ? words[i] : 0x1000 + i;
    return PlantBytes(d.data(), kPixelShaderDefinitionBytes);
  }
  // Create returns 0 whether or not it succeeds, so the handle is read from the word it stores
  // through the second argument.
  uint32_t Create(uint32_t definition) {
    const uint32_t out = Plant<uint32_t>(0).address;
    CallAt(kCreate, {definition, out});
    return env().Load<u32>(out);
  }
  // Methods are byte offsets and the mirror is indexed by word: 0x260 is entry 0x98.
  uint32_t Reg(uint32_t method) { return state.regs[method / 4]; }

  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(PixelShadersTest, SettingAShaderCopiesItsWordsIntoTheMirrorAndState136) {
  const uint32_t handle = Create(PlantDefinition());
  ASSERT_NE(handle, 0u);
  CallAt(kSet, {handle});
  EXPECT_EQ(state.pixel_shader, pixelShaders.at(handle));
  // Long runs are checked near their ends: the alpha inputs start with word 0 at 0x260 and finish
  // with word 7 at 0x260 + 4 * 7 = 0x27C. Word 54 is not in the list because it goes to render
  // state 136.
  const std::pair<uint32_t, uint32_t> copied[] = {
      {0x260, 0},   {0x27C, 7},   {0x288, 8},   {0x28C, 9},   {0xA60, 10},  {0xA7C, 17},
      {0xA80, 18},  {0xAA0, 26},  {0xAC0, 34},  {0xADC, 41},  {0x17F8, 42}, {0x1E20, 43},
      {0x1E24, 44}, {0x1E40, 45}, {0x1E5C, 52}, {0x1E60, 53}, {0x1E74, 55}, {0x1E78, 56}};
  for (const auto& [method, word] : copied) EXPECT_EQ(Reg(method), 0x1000 + word) << method;
  EXPECT_EQ(state.render_states[136], 0x1000u + 54);
  // The state is kept twice, in the host's state and in the guest's own array, and both must
  // agree.
  EXPECT_EQ(env().Load<u32>(kGuestRenderStates + 4 * 136), 0x1000u + 54);

  // 0: the texture stages, and the mirror keeps what the shader set.
  const auto regs = state.regs;
  CallAt(kSet, {0});
  EXPECT_EQ(state.pixel_shader, nullptr);
  EXPECT_EQ(state.regs, regs);
}

TEST_F(PixelShadersTest, AGameMadeObjectGetsANewRecordOnlyWhenItsDefinitionChanges) {
  const uint32_t definition = PlantDefinition();
  // Only the third word matters here: the definition's address is read from offset 8 of the
  // object.
  const uint32_t object = PlantWords({0, 0, definition});
  CallAt(kSet, {object});
  const std::shared_ptr<gpu::PixelShader> first = state.pixel_shader;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->handle, object);
  CallAt(kSet, {object});
  EXPECT_EQ(state.pixel_shader, first);

  // Byte 1 of a little-endian word holds bits 8 to 15, so word 20 goes from 0x1014 to 0x1114. It
  // is the third word of the run from 18 at 0xA80, hence register 0xA88 below.
  mem[definition + 4 * 20 + 1] ^= 1;
  CallAt(kSet, {object});
  EXPECT_NE(state.pixel_shader, first);
  EXPECT_EQ(state.pixel_shader->definition[20], (0x1000u + 20) ^ 0x100);
  EXPECT_EQ(Reg(0xA88), (0x1000u + 20) ^ 0x100);
  // The new record replaces the old one under the same object address, while the test's pointer
  // keeps the first alive.
  EXPECT_EQ(guestPixelShaders.size(), 1u);
}

TEST_F(PixelShadersTest, ConstantsArePackedOnlyIntoTheRegistersTheShaderMapsThemTo) {
  // Words 57 to 59 name a constant in each four-bit digit. The second digit of word 57 is 2, so
  // constant 2 feeds 0xA64; the other digits are 0 and name constant 0, which is not written here.
  CallAt(kSet, {Create(PlantDefinition({{57, 0x00000020}, {58, 0}, {59, 0}}))});
  const auto regs = state.regs;
  const uint32_t data = PlantFloats({1.5f, 0.5f, -1.0f, 1.0f, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7});
  CallAt(kConstant, {2, data, 1});
  EXPECT_EQ(state.pixel_constants[2], (gpu::Vec4{1.5f, 0.5f, -1.0f, 1.0f}));
  // Packed as alpha, red, green, blue, a byte each: alpha 1 is FF, red 1.5 is clamped to FF, green
  // 0.5 rounds to 80 and blue -1 is clamped to 00.
  EXPECT_EQ(Reg(0xA64), 0xFFFF8000u);
  auto expected = regs;
  expected[0xA64 / 4] = 0xFFFF8000u;
  EXPECT_EQ(state.regs, expected);

  // 14 and 15 are stored, never packed; past 15 nothing at all.
  CallAt(kConstant, {14, data, 4});
  // Of the four vectors only two fit, so constant 15 takes the second one, the nines.
  EXPECT_EQ(state.pixel_constants[15][0], 9.0f);
  EXPECT_EQ(state.regs, expected);
  const auto constants = state.pixel_constants;
  CallAt(kConstant, {20, data, 1});
  EXPECT_EQ(state.pixel_constants, constants);
  EXPECT_EQ(state.regs, expected);
}

TEST_F(PixelShadersTest, TheFinalCombinerConstantsComeFromWord59) {
  // The constants are red, green, blue and white without alpha, from 1 to 4. Word 57 sends 1 to
  // the registers from 0xA60 and word 58 sends 2 to those from 0xA80. In word 59 the low digit, 3,
  // picks 0x1E20 and the next, 4, picks 0x1E24.
  CallAt(kSet, {Create(PlantDefinition({{57, 0x11111111}, {58, 0x22222222}, {59, 0x43}}))});
  const uint32_t data = PlantFloats({0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0});
  CallAt(kConstant, {0, data, 5});
  EXPECT_EQ(Reg(0xA60), 0xFFFF0000u);
  EXPECT_EQ(Reg(0xA7C), 0xFFFF0000u);
  EXPECT_EQ(Reg(0xA80), 0xFF00FF00u);
  EXPECT_EQ(Reg(0x1E20), 0xFF0000FFu);
  EXPECT_EQ(Reg(0x1E24), 0x00FFFFFFu);
  // A count that would wrap the range still covers the constants from the first on.
  state.pixel_constants[1] = {0, 0, 0, 0};
  // 1 + 0xFFFFFFFF is 0 in 32 bits, which would make the range look empty. The register still
  // holds 0xFFFF0000 from before, so reading 0 proves constant 1 was packed again.
  CallAt(kConstant, {1, data, 0xFFFFFFFF});
  EXPECT_EQ(Reg(0xA60), 0u);
}

TEST_F(PixelShadersTest, DeletingTheCurrentShaderKeepsItCurrent) {
  const uint32_t handle = Create(PlantDefinition());
  CallAt(kSet, {handle});
  // Delete drops the table's reference only; the device state holds its own, so the record
  // outlives its freed handle.
  CallAt(kDelete, {handle});
  EXPECT_EQ(pixelShaders.count(handle), 0u);
  ASSERT_NE(state.pixel_shader, nullptr);
  EXPECT_EQ(state.pixel_shader->handle, handle);
}

TEST_F(PixelShadersTest, ACreateWithoutMemoryForAHandleGivesTheGameHandleZero) {
  // Gives the state a current shader, so that the last set has something to clear.
  const uint32_t current = Create(PlantDefinition());
  CallAt(kSet, {current});
  const uint32_t definition = PlantDefinition({{0, 7}});
  // A nonzero filler tells a stored 0 from a word that was left alone.
  const uint32_t out = Plant<uint32_t>(0xDDDDDDDD).address;
  // Fill the system pool to the last granule.
  for (const uint32_t size : {0x1000000u, 0x10000u, 0x100u, 0x10u}) {
    // Each size is taken until it fails before moving to a smaller one. The last, 16 bytes, is
    // what Create asks for, so its own request must fail too.
    while (memory::AllocateSystem(mem, size, 16) != 0) {
    }
  }
  EXPECT_EQ(CallAt(kCreate, {definition, out}).eax, 0u);
  EXPECT_EQ(env().Load<u32>(out), 0u);
  // Just the first shader: the failed one must not be entered under handle 0.
  EXPECT_EQ(pixelShaders.size(), 1u);
  // The word set afterwards means the texture stages, not a shader at a stale address.
  CallAt(kSet, {env().Load<u32>(out)});
  EXPECT_EQ(state.pixel_shader, nullptr);
}

}  // namespace
}  // namespace qv::d3d::pixel_shaders_test
