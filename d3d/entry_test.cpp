/*
 * Checks the entry prologue from outside: the lock and depth across nested scopes and a throw, the
 * walk of the pushed commands, and the rule for which entries count. The other tests cover
 * transforms and viewport constants that the layer takes over without an entry, and the reset of
 * its global state. The counts are checked as absolute numbers, so each test relies on the fixture
 * to start the change count at 0.
 */
#include "d3d/entry.h"

#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/push_buffer.h"
#include "d3d/testing/device_fixture.h"
#include "d3d/testing/library_words.h"
#include "d3d/transforms.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::entry_test {
namespace {

using namespace testing::words;

using EntryTest = testing::DeviceFixture;

// Whether another thread could take the device lock now.
bool LockIsFree() {
  // The probe needs a thread of its own. The mutex is recursive, so try_lock on the thread that
  // already holds it would succeed and prove nothing.
  bool free = false;
  std::thread([&] {
    free = GetDeviceMutex().try_lock();
    if (free) GetDeviceMutex().unlock();
  }).join();
  return free;
}

uint64_t Count() {
  return stateChangeCount.load();
}

TEST_F(EntryTest, NestedEntriesHoldTheLockAndTheDepthAndUndoThemAfterAThrow) {
  EXPECT_THROW(
      {
        const DeviceEntry outer(mem);
        EXPECT_EQ(kernel::Locals().d3d_depth, 1);
        {
          const DeviceEntry inner(mem, Counting::kUncounted);
          EXPECT_EQ(kernel::Locals().d3d_depth, 2);
          EXPECT_FALSE(LockIsFree());
        }
        EXPECT_EQ(kernel::Locals().d3d_depth, 1);
        EXPECT_FALSE(LockIsFree());
        throw std::runtime_error("resume point");
      },
      std::runtime_error);
  EXPECT_EQ(kernel::Locals().d3d_depth, 0);
  EXPECT_TRUE(LockIsFree());
}

TEST_F(EntryTest, RunsThePushedCommandsOnlyWhenNoWalkIsUnderWay) {
  const uint64_t before = PushedCommandRunsForTest();
  { const DeviceEntry entry(mem); }
  EXPECT_EQ(PushedCommandRunsForTest(), before + 1);

  // Imitates an entry called by the walk itself. Neither the entry nor the transform flush may
  // start a second run.
  push_state.walking = true;
  {
    const DeviceEntry entry(mem);
    FlushInlinedTransforms(mem);
  }
  EXPECT_EQ(PushedCommandRunsForTest(), before + 1);
}

TEST_F(EntryTest, OnlyAThreadThatHasDrawnCountsAndOnlyCountedEntries) {
  CountEntry();
  { const DeviceEntry entry(mem); }
  EXPECT_EQ(Count(), 0u);

  kernel::Locals().thread_draws = 1;
  // Of the calls after the flag is set, this one and the first DeviceEntry count, which makes 2.
  CountEntry();
  { const DeviceEntry entry(mem); }
  { const DeviceEntry entry(mem, Counting::kUncounted); }
  FlushInlinedTransforms(mem);  // nothing inlined
  EXPECT_EQ(Count(), 2u);

  // Another thread that never drew.
  std::thread([] { CountEntry(); }).join();
  EXPECT_EQ(Count(), 2u);
}

TEST_F(EntryTest, InlinedTransformsAreAppliedOnceAndCountedWhetherOrNotTheThreadDrew) {
  const app::testing::LogCapture log(1);  // info lines
  gpu::Matrix world{};
  for (size_t i = 0; i < world.size(); ++i) world[i] = static_cast<float>(i) + 0.5f;
  gpu::Matrix view = world;
  // One differing element keeps the two matrices apart, so a mix-up of their slots would show.
  view[15] = -1.0f;
  // Slot 6 of the guest's 64-byte matrices is world 0 and lands at index 256 of the device state;
  // slot 0 lands at index 2.
  std::memcpy(mem + kGuestTransforms + 64 * 6, world.data(), 64);  // world 0
  std::memcpy(mem + kGuestTransforms, view.data(), 64);

  FlushInlinedTransforms(mem);
  const gpu::DeviceState& state = *GetDeviceState();
  EXPECT_EQ(state.transforms[256], world);
  EXPECT_EQ(state.transforms[2], view);
  EXPECT_EQ(lastTransforms[6], world);
  // Two matrices changed, but one flush counts once.
  EXPECT_EQ(Count(), 1u);

  // Unchanged copies: nothing to take; a later change counts again but logs no more.
  FlushInlinedTransforms(mem);
  EXPECT_EQ(Count(), 1u);
  world[0] = 7.0f;
  std::memcpy(mem + kGuestTransforms + 64 * 9, world.data(), 64);  // world 3
  FlushInlinedTransforms(mem);
  EXPECT_EQ(state.transforms[259], world);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(log.Count("d3d: a transform the title set itself (inlined SetTransform), taken at "
                      "the flush"),
            1u)
      << log.Text();
}

TEST_F(EntryTest, ConsoleTransformStatesMapToTheRecordsIndices) {
  const uint32_t expected[kConsoleTransformCount] = {2, 3, 16, 17, 18, 19, 256, 257, 258, 259};
  for (uint32_t state = 0; state < kConsoleTransformCount; ++state) {
    EXPECT_EQ(HostTransformIndex(state), expected[state]) << "state " << state;
  }
}

TEST_F(EntryTest, ViewportConstantsFollowTheTitleOwnsFlag) {
  gpu::DeviceState& state = *GetDeviceState();
  state.viewport.width = 200;
  state.viewport.height = 100;
  title_owns_viewport_constants = true;
  UpdateViewportConstants();
  EXPECT_EQ(state.vertex_constants[58], (gpu::Vec4{0, 0, 0, 0}));

  title_owns_viewport_constants = false;
  UpdateViewportConstants();
  // Half the width of 200 gives 100, and half the height of 100 gives -50, negated.
  EXPECT_EQ(state.vertex_constants[58][0], 100.0f);
  EXPECT_EQ(state.vertex_constants[58][1], -50.0f);
}

TEST_F(EntryTest, TheResetHookDestroysTheBackendAndClearsTheLayer) {
  auto backend = std::make_unique<gpu::testing::RecordingBackend>();
  const auto recording = backend->recording();
  CurrentBackend() = std::move(backend);
  GetDeviceState()->render_states[7] = 1;
  // Each value set here differs from its cleared state, so a reset that missed one would be
  // noticed.
  stateChangeCount = 5;
  push_state.walking = true;

  ResetForTest();
  EXPECT_EQ(CurrentBackend(), nullptr);
  EXPECT_EQ(recording->Slots(), std::vector{gpu::testing::Slot::kDestroy});
  EXPECT_EQ(GetDeviceState()->render_states[7], 0u);
  EXPECT_EQ(Count(), 0u);
  EXPECT_FALSE(push_state.walking);
}

}  // namespace
}  // namespace qv::d3d::entry_test
