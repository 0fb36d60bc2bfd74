#include "d3d/transforms.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/frame_hooks.h"
#include "d3d/testing/library_words.h"
#include "d3d/testing/setter_fixture.h"

namespace qv::d3d::transforms_test {
namespace {

using namespace testing::words;

constexpr uint32_t kSetTransform = testing::kSyntheticEntries;
constexpr uint32_t kSetMaterial = testing::kSyntheticEntries + 0x10;
constexpr uint32_t kSetLight = testing::kSyntheticEntries + 0x20;
constexpr uint32_t kLightEnable = testing::kSyntheticEntries + 0x30;
// Shared by both light prologues, since each setter takes two arguments and hands back the game
// function's result in eax.
constexpr CallShape kGameShape{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};

int game_calls = 0;
// The result carries the index: light 2 returns 0x5E72.
u32 GameSetLight(u32 index, u32 /*light*/) {
  ++game_calls;
  return 0x5E70 + index;
}
// The result carries both arguments: index 3 with enable 1 returns 0xE4.
u32 GameLightEnable(u32 index, u32 enable) {
  ++game_calls;
  return 0xE0 + index + enable;
}

void DoubleFirst(float* matrix) {
  matrix[0] *= 2.0f;
}

// Sixteen different elements, from the given value up in steps of 1, so a swapped or shifted
// element breaks equality.
gpu::Matrix Counting(float from) {
  gpu::Matrix m;
  for (size_t i = 0; i < m.size(); ++i) m[i] = from + static_cast<float>(i);
  return m;
}

class TransformsTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    game_calls = 0;
    Bind(kSetTransform, Stdcall<hle_D3DDevice_SetTransform, Entry::kRuntime>);
    Bind(kSetMaterial, Stdcall<hle_D3DDevice_SetMaterial, Entry::kRuntime>);
    // Each light setter is bound twice at one address: first the game's function as a translated
    // row, then the prologue that runs in front of it.
    Bind(kSetLight, Stdcall<GameSetLight>, dispatch::RowKind::kTranslated);
    Bind(kSetLight, &Prologue<hle_D3DDevice_SetLight, Convention::kStdcall, kSetLight>.Call,
         kGameShape);
    Bind(kLightEnable, Stdcall<GameLightEnable>, dispatch::RowKind::kTranslated);
    Bind(kLightEnable,
         &Prologue<hle_D3DDevice_LightEnable, Convention::kStdcall, kLightEnable>.Call, kGameShape);
  }
  void TearDown() override {
    // The hook is global, so one left installed would double the projection in later tests.
    ProjectionHook.store(nullptr);
    SetterFixture::TearDown();
  }
  // A Bind declared in this class hides the base's overloads, so the plain form is forwarded too.
  void Bind(uint32_t address, HostFunction f, const CallShape& shape,
            dispatch::RowKind kind = dispatch::RowKind::kReplacement) {
    SetterFixture::Bind(address, f, shape, kind);
  }
  // Unlike the base's adapter form, this one takes a row kind, which the translated rows need.
  template <class Adapter>
  void Bind(uint32_t address, const Adapter& a,
            dispatch::RowKind kind = dispatch::RowKind::kReplacement) {
    SetterFixture::Bind(address, &Adapter::Call, Adapter::kShape, kind);
    (void)a;
  }
  uint32_t PlantMatrix(const gpu::Matrix& m) { return PlantBytes(m.data(), 64); }
  // The guest copies lie 64 bytes apart, so state 3 starts 192 bytes in.
  gpu::Matrix GuestCopy(uint32_t n) {
    gpu::Matrix m;
    std::memcpy(m.data(), mem + kGuestTransforms + 64 * n, 64);
    return m;
  }

  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(TransformsTest, EachConsoleStateLandsAtItsHostNumberAndPastNineNothing) {
  // The pairs take the first state of each of the three mapped ranges, and the last state of all.
  for (const auto& [n, host] : {std::pair{6u, 256u}, {2u, 16u}, {0u, 2u}, {9u, 259u}}) {
    const gpu::Matrix m = Counting(static_cast<float>(n));
    EXPECT_EQ(CallAt(kSetTransform, {n, PlantMatrix(m)}).eax, 0u);
    EXPECT_EQ(state.transforms[host], m) << n;
    EXPECT_EQ(GuestCopy(n), m) << n;
    EXPECT_EQ(lastTransforms[n], m) << n;
  }
  const gpu::DeviceState before = state;
  const app::testing::LogCapture log(1);
  EXPECT_EQ(CallAt(kSetTransform, {10, PlantMatrix(Counting(1))}).eax, 0u);
  EXPECT_EQ(state.transforms, before.transforms);
  // Where a copy of state 10 would lie, the library keeps its viewport.
  const gpu::Matrix zero{};
  // 640 is 10 * 64, the first byte after the copy of state 9.
  EXPECT_EQ(std::memcmp(mem + kGuestTransforms + 640, zero.data(), 64), 0);
  EXPECT_EQ(log.Count("d3d:"), 0u) << log.Text();
}

TEST_F(TransformsTest, TheFirstUseLineIsWrittenOncePerState) {
  const app::testing::LogCapture log(1);
  const gpu::Matrix m = Counting(0.5f);
  CallAt(kSetTransform, {3, PlantMatrix(m)});
  // A different matrix for the same state must not bring a second line.
  CallAt(kSetTransform, {3, PlantMatrix(Counting(2))});
  CallAt(kSetTransform, {4, PlantMatrix(m)});
  EXPECT_EQ(log.Count("d3d: first SetTransform 3: 0.5 1.5 2.5 3.5 / 4.5 5.5 6.5 7.5 / 8.5 9.5 "
                      "10.5 11.5 / 12.5 13.5 14.5 15.5"),
            1u)
      << log.Text();
  EXPECT_EQ(log.Count("d3d: first SetTransform 3:"), 1u);
  EXPECT_EQ(log.Count("d3d: first SetTransform 4:"), 1u);
}

TEST_F(TransformsTest, TheProjectionHookChangesTheRecordOnlySoTheFlushSeesNoChange) {
  ProjectionHook.store(&DoubleFirst);
  const gpu::Matrix m = Counting(3);
  CallAt(kSetTransform, {1, PlantMatrix(m)});
  // The projection is host transform 3, and its first element 3 is doubled to 6.
  EXPECT_EQ(state.transforms[3][0], 6.0f);
  EXPECT_EQ(GuestCopy(1), m);
  EXPECT_EQ(lastTransforms[1], m);

  const uint64_t count = stateChangeCount.load();
  FlushInlinedTransforms(mem);
  // The count is the telling check: applying the matrix again would copy 3 and double it, giving 6
  // once more.
  EXPECT_EQ(stateChangeCount.load(), count);
  EXPECT_EQ(state.transforms[3][0], 6.0f);

  // Only the projection is hooked.
  CallAt(kSetTransform, {0, PlantMatrix(m)});
  EXPECT_EQ(state.transforms[2], m);
}

TEST_F(TransformsTest, TheMaterialIsCopiedWhole) {
  std::vector<float> values;
  // Seventeen floats fill the 68 bytes of a material. Word i holds i * 0.25, so word 15 reads back
  // as 3.75 and the last word, 16, as 4.
  for (int i = 0; i < 17; ++i) values.push_back(static_cast<float>(i) * 0.25f);
  CallAt(kSetMaterial, {PlantFloats(values)});
  EXPECT_EQ(state.material.diffuse[1], 0.25f);
  EXPECT_EQ(state.material.emissive[3], 3.75f);
  EXPECT_EQ(state.material.power, 4.0f);
}

TEST_F(TransformsTest, SetLightChangesTheRecordWhenItCanAndAlwaysRunsTheGamesOwn) {
  // Twenty-six floats fill the 104 bytes of a light, so word 25 is its last field.
  std::vector<float> light(26, 0.0f);
  light[1] = 0.5f;   // diffuse red
  light[25] = 1.5f;  // phi
  const uint32_t at = PlantFloats(light);
  EXPECT_EQ(CallAt(kSetLight, {2, at}).eax, 0x5E72u);
  EXPECT_EQ(state.lights[2].diffuse[0], 0.5f);
  EXPECT_EQ(state.lights[2].phi, 1.5f);

  const auto before = state.lights;
  // Index 8 is out of range and the next call's light is null. Both leave the record alone, yet
  // the game's function still runs and its result comes back.
  EXPECT_EQ(CallAt(kSetLight, {8, at}).eax, 0x5E78u);
  EXPECT_EQ(CallAt(kSetLight, {1, 0}).eax, 0x5E71u);
  EXPECT_EQ(state.lights[1].phi, before[1].phi);
  EXPECT_EQ(std::memcmp(state.lights.data(), before.data(), sizeof before), 0);
  EXPECT_EQ(game_calls, 3);
}

TEST_F(TransformsTest, LightEnableSetsAndClearsItsBitAndAlwaysRunsTheGamesOwn) {
  EXPECT_EQ(CallAt(kLightEnable, {3, 1}).eax, 0xE4u);
  EXPECT_EQ(state.light_enable_mask, 0x8u);
  // An enable of 7 counts as on and adds bit 5: 0x8 | 0x20 = 0x28.
  CallAt(kLightEnable, {5, 7});
  EXPECT_EQ(state.light_enable_mask, 0x28u);
  CallAt(kLightEnable, {3, 0});
  EXPECT_EQ(state.light_enable_mask, 0x20u);
  // Out of range, so the mask stays, while the game's function returns 0xE0 + 8 + 1 = 0xE9.
  EXPECT_EQ(CallAt(kLightEnable, {8, 1}).eax, 0xE9u);
  EXPECT_EQ(state.light_enable_mask, 0x20u);
  EXPECT_EQ(game_calls, 4);
}

}  // namespace
}  // namespace qv::d3d::transforms_test
