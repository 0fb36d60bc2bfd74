/*
 * Calls the setters through their guest addresses and checks where each value lands: the host's
 * register mirror, render states and texture stages, and the library's guest arrays. The tests
 * also check the copies that must stay untouched, such as the guest words of host-only stage
 * states. One test holds the device lock on a second thread to show that the single setters run
 * without it.
 */
#include "d3d/render_states.h"

#include <atomic>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/testing/setter_fixture.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"

namespace qv::d3d::render_states_test {
namespace {

// These repeat the addresses of the registration table, so a changed row there needs the same
// change here.
constexpr uint32_t kSetGpuRegister = 0x1F85D0;
constexpr uint32_t kSetRenderState = 0x1F8600;
constexpr uint32_t kSetStageState = 0x1F92E0;
constexpr uint32_t kSetStageState28 = 0x1F90D0;
constexpr uint32_t kSetStageStates22To27 = 0x1F91E0;
constexpr uint32_t kSetStageState29 = 0x1F9250;
constexpr uint32_t kSetStageState30 = 0x1F9290;

class RenderStatesTest : public testing::SetterFixture {
 protected:
  u32 GuestState(uint32_t n) { return env().Load<u32>(kGuestRenderStates + 4 * n); }
  u32 GuestStage(uint32_t s, uint32_t t) {
    return env().Load<u32>(kGuestStageStates + 128 * s + 4 * t);
  }

  // Bound when the fixture object is built, so it stays good only while the record itself is not
  // replaced.
  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(RenderStatesTest, TheGpuRegisterWordIsSelectedByBitsTwoToTwelve) {
  // 0x2004 & 0x1FFC is 4, which is word 1: bit 13 is dropped.
  EXPECT_EQ(CallAt(kSetGpuRegister, 0x2004, 0xABCD, {}).eax, 0u);
  EXPECT_EQ(state.regs[1], 0xABCDu);
  // 0x1FFF & 0x1FFC is 0x1FFC, which is word 2047, the last one the mask can reach.
  CallAt(kSetGpuRegister, 0x1FFF, 5, {});
  EXPECT_EQ(state.regs[2047], 5u);
}

TEST_F(RenderStatesTest, MethodStatesGoToTheMirrorWordTheGamesTableNames) {
  // The table's page must exist before the stores below. One page is enough: the entry of state 91
  // lies at 0x2B961C, in the page at 0x2B9000.
  ASSERT_TRUE(memory::Commit(kRenderStateMethods & ~0xFFFu, 0x1000));
  env().Store<u32>(kRenderStateMethods + 4 * 91, 0x0354);
  env().Store<u32>(kRenderStateMethods + 4 * 0, 0x2308);
  // A marker value that shows the host's render_states entry is not written for a method state.
  state.render_states[91] = 77;

  CallAt(kSetRenderState, {91, 0x11});
  EXPECT_EQ(state.regs[0x354 / 4], 0x11u);
  EXPECT_EQ(GuestState(91), 0x11u);
  EXPECT_EQ(state.render_states[91], 77u);

  // Read at each use: the game may change its table.
  env().Store<u32>(kRenderStateMethods + 4 * 91, 0x0358);
  CallAt(kSetRenderState, {91, 0x12});
  EXPECT_EQ(state.regs[0x358 / 4], 0x12u);
  EXPECT_EQ(state.regs[0x354 / 4], 0x11u);

  // The table entry 0x2308 is masked like a direct register write, so it selects the word of
  // 0x308.
  CallAt(kSetRenderState, {0, 3});
  EXPECT_EQ(state.regs[0x308 / 4], 3u);
}

TEST_F(RenderStatesTest, OtherStatesGoToTheRenderStatesAndStatesPast165Nowhere) {
  CallAt(kSetRenderState, {92, 1});
  CallAt(kSetRenderState, {165, 2});
  EXPECT_EQ(state.render_states[92], 1u);
  EXPECT_EQ(GuestState(165), 2u);
  // A full copy, so that a stray store to any render state or register shows up in the comparison.
  const gpu::DeviceState before = state;
  CallAt(kSetRenderState, {200, 9});  // still pops 12
  CallAt(kSetRenderState, {166, 9});
  EXPECT_EQ(state.render_states, before.render_states);
  EXPECT_EQ(state.regs, before.regs);
  EXPECT_EQ(GuestState(166), 0u);  // the word after the array
}

TEST_F(RenderStatesTest, EverySingleSetterWritesItsStateInBothCopiesWithoutTheLock) {
  kernel::Locals().thread_draws = 1;
  // Another thread holds the device lock throughout: a setter that took it would hang.
  std::atomic<bool> locked{false};
  std::atomic<bool> done{false};
  std::thread holder([&] {
    const std::lock_guard device(GetDeviceMutex());
    locked = true;
    while (!done) std::this_thread::yield();
  });
  while (!locked) std::this_thread::yield();
  // The checks in this loop must not be fatal ones: leaving the test here would destroy a thread
  // that is still joinable, which ends the process.
  for (const auto& [address, n] : testing::kSingleRenderStateSetters) {
    const uint64_t count = stateChangeCount.load();
    EXPECT_EQ(CallAt(address, {0x100 + n}).eax, 0u) << n;
    EXPECT_EQ(state.render_states[n], 0x100 + n) << n;
    EXPECT_EQ(GuestState(n), 0x100 + n) << n;
    EXPECT_EQ(stateChangeCount.load(), count + 1) << n;
  }
  // Must come before the join, since the holder spins until it sees this flag.
  done = true;
  holder.join();
  EXPECT_EQ(state.render_states[149], 0u);
}

TEST_F(RenderStatesTest, StageSettersMaskTheStageAndKeepTheirCopies) {
  // Stage 5 wraps to stage 1, whose host words start at 32.
  CallAt(kSetStageState, {5, 7, 0x70});
  EXPECT_EQ(state.texture_stages[32 + 7], 0x70u);
  EXPECT_EQ(GuestStage(1, 7), 0x70u);
  CallAt(kSetStageState, {0, 32, 1});  // past the stage's states: nothing
  EXPECT_EQ(state.texture_stages[32], 0u);

  CallAt(kSetStageState28, {6, 0x28});
  EXPECT_EQ(state.texture_stages[64 + 28], 0x28u);
  EXPECT_EQ(GuestStage(2, 28), 0x28u);

  // 21 and 28 are the nearest numbers outside the accepted range, 22 and 27 its two ends.
  CallAt(kSetStageStates22To27, {3, 28, 1});
  CallAt(kSetStageStates22To27, {3, 21, 1});
  EXPECT_EQ(state.texture_stages[96 + 28], 0u);
  EXPECT_EQ(state.texture_stages[96 + 21], 0u);
  CallAt(kSetStageStates22To27, {3, 22, 0x22});
  CallAt(kSetStageStates22To27, {3, 27, 0x27});
  EXPECT_EQ(state.texture_stages[96 + 22], 0x22u);
  EXPECT_EQ(state.texture_stages[96 + 27], 0x27u);
  EXPECT_EQ(GuestStage(3, 22), 0u);

  // Stage 4 wraps to stage 0, so the host words are plain 29 and 30.
  CallAt(kSetStageState29, {4, 0x29});
  CallAt(kSetStageState30, {4, 0x30});
  EXPECT_EQ(state.texture_stages[29], 0x29u);
  EXPECT_EQ(state.texture_stages[30], 0x30u);
  EXPECT_EQ(GuestStage(0, 29), 0u);
  EXPECT_EQ(GuestStage(0, 30), 0u);
}

}  // namespace
}  // namespace qv::d3d::render_states_test
