// Run with XBE_RENDER_THREAD=0, XBE_HIDE_DRAWS=152,80300000 and XBE_PUSH_LOG=1: draws on the
// calling thread, two hidden kinds of draw, and the walk naming what it does not run.

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/library_data.h"
#include "d3d/push_buffer.h"
#include "d3d/switches.h"
#include "d3d/testing/draw_fixture.h"
#include "d3d/trivial_entries.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::draws_env_test {
namespace {

constexpr auto kDrawVertices = Stdcall<hle_D3DDevice_DrawVertices, Entry::kRuntime>;
constexpr auto kDrawUp = Stdcall<hle_D3DDevice_DrawVerticesUP, Entry::kRuntime>;
constexpr auto kIgnoreTwo = Stdcall<hle_D3D_IgnoreTwoArguments, Entry::kRuntime>;

using DrawSwitchesTest = testing::DrawFixture;

TEST_F(DrawSwitchesTest, OnTheCallingThreadTheSameStateIsClaimedOnlyWhenNothingCountedRan) {
  ASSERT_FALSE(RenderThreadOn());
  CallChecked(kDrawVertices, {5, 0, 3});
  CallChecked(kDrawVertices, {5, 0, 3});
  // This entry leaves the drawing state alone, yet it is counted, and that alone must clear the
  // flag of the next draw.
  CallChecked(kIgnoreTwo, {0, 0});
  CallChecked(kDrawVertices, {5, 0, 3});
  // A deferred state the library stored by itself, with no entry in between.
  Deref(mem, kLibraryStates).render_states()[100] = 9;
  CallChecked(kDrawVertices, {5, 0, 3});
  CallChecked(kDrawVertices, {5, 0, 3});
  ASSERT_EQ(draws.size(), 5u);
  std::vector<bool> same;
  for (const auto& d : draws) same.push_back(d.same_state);
  // The first draw has none before it, the third follows a counted entry, and the fourth finds
  // render state 100 changed, which is inside the deferred range 92 to 135. The second and fifth
  // follow a draw directly.
  EXPECT_EQ(same, (std::vector<bool>{false, true, false, false, true}));
}

TEST_F(DrawSwitchesTest, DrawsAreHiddenByFvfCodeAfterTheCopyAndByTextureData) {
  gpu::DeviceState& state = *GetDeviceState();
  const std::vector<float> vertex(9, 1.0f);
  const uint32_t data = PlantBytes(vertex.data(), 36);
  state.vertex_shader_handle = 0x152;
  CallChecked(kDrawUp, {5, 1, data, 36});
  EXPECT_TRUE(draws.empty());
  // The hidden draw still moved the ring: its 36 bytes were rounded up to 64 before Draw looked at
  // the list.
  EXPECT_EQ(ScratchWritePositionForTest(), 64u);

  // This code is not on the list, so from here on only the texture's address decides.
  state.vertex_shader_handle = 0x104;
  // The second word is the physical data address: 0x00300000 becomes the listed 80300000, while
  // 0x00400000 below matches nothing.
  const uint32_t hidden = PlantWords({0x40001, 0x00300000, 0, 0, 0});
  const uint32_t shown = PlantWords({0x40001, 0x00400000, 0, 0, 0});
  state.textures[0] = hidden;
  CallChecked(kDrawVertices, {5, 0, 3});
  EXPECT_TRUE(draws.empty());
  state.textures[0] = shown;
  CallChecked(kDrawVertices, {5, 0, 3});
  EXPECT_EQ(draws.size(), 1u);
}

TEST_F(DrawSwitchesTest, TheWalkNamesEachMethodItDoesNotRunOnce) {
  app::testing::LogCapture log(1);
  // The walk is called directly here, not through an entry, so the test has to take the device
  // lock itself.
  const std::lock_guard lock(GetDeviceMutex());
  const uint32_t base = AllocatePushBuffer(mem, 0);
  // Method 0300 comes twice with one word each. The header 0x00080304 announces two words, so 7
  // goes to 0304 and 8 to 0308.
  const uint32_t words[] = {0x00040300, 5, 0x00040300, 6, 0x00080304, 7, 8};
  std::memcpy(mem + base, words, sizeof words);
  RunPushedCommands(mem, base + sizeof words);
  EXPECT_EQ(log.Count("d3d: pushed method 0300 (00000005) not run"), 1u);
  // The shorter text would also match the second write, with value 6, so a count of one shows that
  // the repeat stayed silent.
  EXPECT_EQ(log.Count("d3d: pushed method 0300"), 1u);
  EXPECT_TRUE(log.Has("d3d: pushed method 0304 (00000007) not run"));
  EXPECT_TRUE(log.Has("d3d: pushed method 0308 (00000008) not run"));
}

}  // namespace
}  // namespace qv::d3d::draws_env_test
