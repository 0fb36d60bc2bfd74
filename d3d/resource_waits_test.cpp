/*
 * Calls the wait, fence and push-buffer entries by guest address against a backend that records
 * its calls, then compares the results, the recorded calls and the log. ResourceWaitsTest covers
 * the entries that replace library routines. LockSurfaceHookTest binds a small library lock
 * routine behind the hook, to check that the hook runs first and the routine still makes the
 * result. Lockstep mode, the log budgets and the surface trace are global, so the fixtures and
 * tests put them back.
 */
#include "d3d/resource_waits.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/push_buffer.h"
#include "d3d/surface_trace.h"
#include "d3d/testing/device_fixture.h"
#include "d3d/testing/setter_fixture.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/allocators.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"

namespace qv::d3d::resource_waits_test {
namespace {

using gpu::testing::Call;
using gpu::testing::Recording;
using gpu::testing::RecordingBackend;
using gpu::testing::Slot;

constexpr uint32_t kBlockOnResource = 0x1FCC90;
constexpr uint32_t kBlockUntilIdle = 0x1F5FE0;
constexpr uint32_t kIsBusy = 0x1F5F00;
constexpr uint32_t kBlockOnTime = 0x1FC960;
constexpr uint32_t kInsertFence = 0x1F20A0;
constexpr uint32_t kSetFence = 0x1FC8B0;
constexpr uint32_t kBlockOnFence = 0x1F1CF0;
constexpr uint32_t kIsFencePending = 0x1FC740;
constexpr uint32_t kFlushCommands = 0x1FCC70;
constexpr uint32_t kMakeSpace = 0x1FCC20;
constexpr uint32_t kMakeRequestedSpace = 0x1FCAA0;

// The backend is given the virtual address, 0x81230000, not this one.
constexpr uint32_t kPixels = 0x1230000;  // physical

// Gives each test a fresh recording backend and full log budgets.
class ResourceWaitsTest : public testing::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    memory::InitRegions();
    ResetResourceWaitsForTest();
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move below, after which the local pointer is null.
    recording = backend->recording();
    CurrentBackend() = std::move(backend);
    kernel::Locals().thread_draws = 1;
  }
  void TearDown() override {
    // The mode is global, so a test that turns it on would otherwise change the ones after it.
    kernel::SetLockstepModeForTest(false);
    DeviceFixture::TearDown();
  }

  // A linear 16 x 16 A8R8G8B8 texture or surface header, or a vertex buffer.
  uint32_t Resource(uint32_t common, uint32_t parent = 0) {
    // The two 15s are width and height less one. The parent word matters only for a surface, where
    // IsBusy follows it.
    return PlantWords({common, kPixels, 0, 0x12 << 8 | 0x10021, 15 | 15 << 12 | 0 << 24, parent});
  }

  // Shared with the backend, so the recorded calls can still be read once the backend is gone.
  std::shared_ptr<Recording> recording;
};

TEST_F(ResourceWaitsTest, EachEntryAnswersLocksCountsAndCallsTheBackend) {
  // Fence 2 stays pending, so the query for fence 3 below must answer 0.
  recording->Edit([](gpu::testing::Script& s) { s.pending_fences = {2}; });
  const uint32_t texture = Resource(0x40001);
  const uint32_t vertex_buffer = Resource(0x00001);
  // 0x80000 is one of the GPU-use bits, so the surface below is busy through its parent although
  // its own bits are clear.
  const uint32_t busy_parent = Resource(0x40001 | 0x80000);
  const uint32_t surface = Resource(0x50001, busy_parent);
  struct Case {
    const char* name;
    uint32_t address;
    std::vector<uint32_t> args;
    uint32_t eax;
    bool counted;
    std::vector<Slot> slots;
  };
  // The order matters for the fence numbers: BlockOnTime takes fence 1, so InsertFence answers 2
  // and SetFence 3. The BlockOnTime case also needs the render-thread switch to be on, or it would
  // make no calls.
  const Case cases[] = {
      {"BlockOnResource texture", kBlockOnResource, {texture}, 0, true, {Slot::kReadBack}},
      {"BlockOnResource vertex buffer",
       kBlockOnResource,
       {vertex_buffer},
       0,
       true,
       {Slot::kWaitResource}},
      {"BlockOnResource 0", kBlockOnResource, {0}, 0, true, {}},
      {"BlockUntilIdle", kBlockUntilIdle, {texture}, 0, false, {Slot::kWaitResource}},
      {"IsBusy with a busy parent", kIsBusy, {surface}, 1, false, {}},
      {"IsBusy asks the backend", kIsBusy, {texture}, 0, false, {Slot::kIsResourceBusy}},
      {"IsBusy 0", kIsBusy, {0}, 0, false, {}},
      {"BlockOnTime", kBlockOnTime, {0, 0}, 0, true, {Slot::kInsertFence, Slot::kWaitFence}},
      {"InsertFence", kInsertFence, {}, 2, true, {Slot::kInsertFence}},
      {"SetFence", kSetFence, {7}, 3, true, {Slot::kInsertFence}},
      {"BlockOnFence", kBlockOnFence, {2}, 0, true, {Slot::kWaitFence}},
      {"IsFencePending", kIsFencePending, {3}, 0, true, {Slot::kIsFencePending}},
      {"FlushCommands", kFlushCommands, {}, 0, true, {Slot::kFlush}},
      {"MakeSpace", kMakeSpace, {}, 0, true, {}},
      {"MakeRequestedSpace", kMakeRequestedSpace, {0x100, 0x8000000}, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording->Clear();
    std::vector<int> depths;
    for (Slot slot : c.slots) {
      // Notes the entry depth at the moment the backend is called.
      recording->SetHook(slot, [&](const Call&) { depths.push_back(kernel::Locals().d3d_depth); });
    }
    const uint64_t walks = PushedCommandRunsForTest();
    const uint64_t count = stateChangeCount.load();
    const uint32_t eax = CallRow(c.address, c.args).eax;
    // The address of the push buffer is not fixed, so only a nonzero result is asked for.
    if (c.address == kMakeSpace || c.address == kMakeRequestedSpace) {
      EXPECT_NE(eax, 0u);  // the push buffer
    } else {
      EXPECT_EQ(eax, c.eax);
    }
    EXPECT_EQ(stateChangeCount.load() - count, c.counted ? 1u : 0u);
    EXPECT_GT(PushedCommandRunsForTest(), walks);  // the device lock's prologue ran
    EXPECT_EQ(recording->Slots(), c.slots);
    // Depth 1 in every call means that the backend is reached from inside exactly one entry, also
    // for SetFence, which goes through InsertFence.
    EXPECT_EQ(depths, std::vector<int>(c.slots.size(), 1));
    // The hooks hold a reference to this round's depths, so they must go before it does.
    for (Slot slot : c.slots) recording->SetHook(slot, nullptr);
  }
  // Relies on MakeRequestedSpace being the last case: it asks for 0x8000000 and is cut to the 64
  // MB limit.
  EXPECT_EQ(LastPushRequestForTest(), 0x4000000u);
}

TEST_F(ResourceWaitsTest, BlockOnResourceReadsBackTheDecodedSizeOfTheData) {
  const uint32_t texture = Resource(0x40001);
  CallRow(kBlockOnResource, {texture});
  const std::vector<Call> calls = recording->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args,
            (std::vector<uint32_t>{memory::PhysicalToVirtual(kPixels), 16 * 16 * 4}));

  // A header that does not decode still reads back, 0 bytes.
  // Swizzled A8R8G8B8, 32768 x 32768: 4 GB.
  const uint32_t broken =
      PlantWords({0x40001, kPixels, 0, 2 << 4 | 6 << 8 | 1 << 16 | 15 << 20 | 15 << 24, 0, 0});
  // Drops the first read-back, so that call 0 below is the one for the broken header.
  recording->Clear();
  CallRow(kBlockOnResource, {broken});
  EXPECT_EQ(recording->Calls().at(0).args[1], 0u);
}

TEST_F(ResourceWaitsTest, LockstepLeavesReadBacksOutAndAnswersFencesAlike) {
  app::testing::LogCapture log(1);
  kernel::SetLockstepModeForTest(true);
  // Fence 1 is pending in the script, so the 0 below can only come from the lockstep path.
  recording->Edit([](gpu::testing::Script& s) { s.pending_fences = {1}; });
  CallRow(kBlockOnResource, {Resource(0x40001)});
  EXPECT_TRUE(recording->Calls().empty());
  char line[96];
  std::snprintf(line, sizeof line,
                "d3d: read-back of %08X skipped in lockstep (GPU output differs between PCs)",
                memory::PhysicalToVirtual(kPixels));
  EXPECT_NE(log.Text().find(line), std::string::npos);

  EXPECT_EQ(CallRow(kIsFencePending, {1}).eax, 0u);
  // The backend is told to wait and is never asked whether the fence is pending.
  EXPECT_EQ(recording->Slots(), std::vector<Slot>{Slot::kWaitFence});
}

TEST_F(ResourceWaitsTest, WithoutABackendNothingWaitsAndFencesAreZero) {
  // The entries must notice the missing backend themselves. IsBusy gives 0 here only because this
  // header has no GPU-use bits set.
  CurrentBackend().reset();
  for (const auto& [address, args] :
       {std::pair{kBlockOnResource, std::vector<uint32_t>{Resource(0x40001)}},
        std::pair{kBlockUntilIdle, std::vector<uint32_t>{Resource(0x40001)}},
        std::pair{kBlockOnTime, std::vector<uint32_t>{0, 0}},
        std::pair{kInsertFence, std::vector<uint32_t>{}},
        std::pair{kIsFencePending, std::vector<uint32_t>{1}},
        std::pair{kIsBusy, std::vector<uint32_t>{Resource(0x40001)}}}) {
    EXPECT_EQ(CallRow(address, args).eax, 0u) << std::hex << address;
  }
}

// The library's lock routine: six stack words, its own result.
int library_locks = 0;
// Starts at a value that no real depth has, so a routine that never ran cannot pass for depth 0.
int depth_in_library = -1;
// Takes six words like the real lock. Its result of 0x77 shows that the caller got the routine's
// answer and not one from the hook.
u32 LibraryLock(u32, u32, u32, u32, u32, u32) {
  ++library_locks;
  depth_in_library = kernel::Locals().d3d_depth;
  return 0x77;
}

constexpr auto kLibraryLock = Stdcall<LibraryLock>;

// Runs the hook and a library routine behind it at the same guest address.
class LockSurfaceHookTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    ResetResourceWaitsForTest();
    auto backend = std::make_unique<RecordingBackend>();
    recording = backend->recording();
    CurrentBackend() = std::move(backend);
    // The counter is global and would otherwise carry over from an earlier test.
    library_locks = 0;
    // Displaced by the registered replacement, which the calls reach.
    Bind(kLockSurfaceAddress, kLibraryLock, kLibraryLock.kShape, dispatch::RowKind::kTranslated);
  }
  void TearDown() override {
    kernel::SetLockstepModeForTest(false);
    SetterFixture::TearDown();
  }
  std::shared_ptr<Recording> recording;
};

TEST_F(LockSurfaceHookTest, ANoOverwriteLockAsksForALateReadBackThenTheLibraryLocks) {
  app::testing::LogCapture log(1);
  // Five words are enough, since the hook reads only the data address from the header.
  const uint32_t surface = PlantWords({0x50001, kPixels, 0, 0x12 << 8 | 0x10021, 15 | 15 << 12});
  struct Case {
    const char* name;
    uint32_t flags;
    bool lockstep;
    std::vector<Slot> slots;
  };
  for (const Case& c :
       {Case{"no overwrite", 0x20, false, {Slot::kLateReadBack}},
        Case{"waiting lock", 0x10, false, {}}, Case{"no overwrite in lockstep", 0x20, true, {}}}) {
    SCOPED_TRACE(c.name);
    kernel::SetLockstepModeForTest(c.lockstep);
    recording->Clear();
    // The count is compared with this value because it keeps growing over the cases.
    const int locks = library_locks;
    // The pops and the result are the library routine's.
    EXPECT_EQ(
        CallCheckedAt(kLockSurfaceAddress, kLibraryLock.kShape, {surface, 1, 2, 3, 4, c.flags}).eax,
        0x77u);
    EXPECT_EQ(library_locks, locks + 1);
    // The hook's DeviceEntry ends when the hook returns.
    EXPECT_EQ(depth_in_library, 0);  // lock and depth released before the library runs
    EXPECT_EQ(recording->Slots(), c.slots);
    if (!c.slots.empty()) {
      // A late read-back passes the data address alone, without a byte count.
      EXPECT_EQ(recording->Calls()[0].args,
                std::vector<uint32_t>{memory::PhysicalToVirtual(kPixels)});
    }
  }
  EXPECT_NE(log.Text().find("d3d: late read-back skipped in lockstep"), std::string::npos);
}

TEST_F(LockSurfaceHookTest, WithTheSurfaceTraceOnBothLockPathsCountTexturesAndSurfaces) {
  app::testing::LogCapture log;
  ResetSurfaceTraceForTest();
  // The trace runs until this steady-clock time in milliseconds, set 20 seconds ahead so that it
  // does not end during the test.
  app::SurfaceTraceUntil.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count() +
                               20000);
  const uint32_t surface = PlantWords({0x50001, kPixels, 0, 0x12 << 8 | 0x10021, 15 | 15 << 12});
  const uint32_t vertices = PlantWords({0x00001, 0x2340000});
  CallAt(kBlockOnResource, {surface});
  CallAt(kBlockOnResource, {vertices});
  // With flags 0 the hook asks for no read-back, but the lock is still traced.
  CallCheckedAt(kLockSurfaceAddress, kLibraryLock.kShape, {surface, 1, 2, 3, 4, 0});
  TraceFrame(0x80100000);
  // Turns the trace off again, so that it does not run on into later tests.
  app::SurfaceTraceUntil.store(0);
  // The surface counts twice, once through BlockOnResource and once through the hook. The vertex
  // buffer at 0x2340000 was blocked on too but is not listed.
  EXPECT_TRUE(log.Has("| locks: 81230000 x2\n")) << log.Text();
}

}  // namespace
}  // namespace qv::d3d::resource_waits_test
