/*
 * Calls the draw, clear and visibility-test entries through their Entry::kRuntime adapters and
 * checks what the recording backend received, along with the log and the change count. Vertices
 * given by pointer pass through a scratch ring in guest memory, and the tests that call the ring
 * or the flush directly hold the device lock themselves, as no entry takes it for them. Index
 * lists are planted as 32-bit words of two 16-bit indices, low half first. A draw's same-state
 * flag depends on the calls before it, so the order of calls within a test matters.
 */
#include "d3d/draws.h"

#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/push_buffer.h"
#include "d3d/resources.h"
#include "d3d/targets.h"
#include "d3d/testing/draw_fixture.h"
#include "d3d/trivial_entries.h"
#include "d3d/vertex_log.h"
#include "gpu/core/render_thread.h"
#include "runtime/allocators.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::d3d::draws_test {
namespace {

using gpu::testing::Slot;

constexpr auto kDrawVertices = Stdcall<hle_D3DDevice_DrawVertices, Entry::kRuntime>;
constexpr auto kDrawIndexed = Stdcall<hle_D3DDevice_DrawIndexedVertices, Entry::kRuntime>;
constexpr auto kDrawUp = Stdcall<hle_D3DDevice_DrawVerticesUP, Entry::kRuntime>;
constexpr auto kDrawIndexedUp = Stdcall<hle_D3DDevice_DrawIndexedVerticesUP, Entry::kRuntime>;
constexpr auto kBeginTest = Stdcall<hle_D3DDevice_BeginVisibilityTest, Entry::kRuntime>;
constexpr auto kEndTest = Stdcall<hle_D3DDevice_EndVisibilityTest, Entry::kRuntime>;
constexpr auto kTestResult = Stdcall<hle_D3DDevice_GetVisibilityTestResult, Entry::kRuntime>;
constexpr auto kIgnoreTwo = Stdcall<hle_D3D_IgnoreTwoArguments, Entry::kRuntime>;
constexpr auto kClear = Stdcall<hle_D3DDevice_Clear, Entry::kRuntime>;

class DrawsTest : public testing::DrawFixture {
 protected:
  // Copies one byte so that the ring exists and its header points at that byte, which is the
  // ring's base only while the write position is still 0. The position goes back to 0 afterwards
  // because even one byte moves it on.
  uint32_t RingBase() {
    const std::lock_guard lock(GetDeviceMutex());
    const uint8_t byte = 0;
    const u32 header = CopyToScratch(mem, &byte, 1);
    SetScratchWritePositionForTest(0);
    return memory::PhysicalToVirtual(Deref(mem, Guest<ResourceHeader>{header}).data());
  }
};

TEST_F(DrawsTest, TheFlushTakesTheDeferredWordsAndCountsOnlyWhenOneChanged) {
  // Each source word is made non-zero, hence the + 1 for stage 0, word 0, so a non-zero word in
  // the device state means that it was copied.
  const LibraryStates guest = Deref(mem, kLibraryStates);
  for (uint32_t n = 0; n <= 165; ++n) guest.render_states()[n] = 1000 + n;
  for (uint32_t s = 0; s < 4; ++s) {
    for (uint32_t t = 0; t < 32; ++t) guest.stage_states()[s][t] = 100 * s + t + 1;
  }
  // FlushBeforeDraw is called here without a DeviceEntry around it, so the test holds the lock for
  // the flush and for its own reads of the state.
  const std::lock_guard lock(GetDeviceMutex());
  const gpu::DeviceState& state = *GetDeviceState();
  const uint64_t before = stateChangeCount.load();
  FlushBeforeDraw(mem);
  EXPECT_EQ(stateChangeCount.load(), before + 1);
  uint32_t copied = 0;
  for (uint32_t n = 0; n <= 165; ++n) copied += state.render_states[n] != 0 ? 1 : 0;
  for (uint32_t s = 0; s < 4; ++s) {
    for (uint32_t t = 0; t < 32; ++t) {
      const bool taken = state.texture_stages[32 * s + t] != 0;
      // Stage words 0 to 21 are taken and 22 to 31 stay behind.
      EXPECT_EQ(taken, t <= 21) << s << " " << t;
      copied += taken ? 1 : 0;
    }
  }
  // States 92 to 135 inclusive are 44 words, and four stages of 22 words add 88, so 132 words are
  // copied in all.
  EXPECT_EQ(copied, 44u + 4 * 22);
  EXPECT_EQ(state.render_states[92], 1092u);
  EXPECT_EQ(state.render_states[135], 1135u);
  EXPECT_EQ(state.render_states[136], 0u);

  // Nothing in the guest's words has changed since the first flush, so the count must stay where
  // it is.
  FlushBeforeDraw(mem);
  EXPECT_EQ(stateChangeCount.load(), before + 1);
  // Two words change before one flush, yet the count rises by one: it counts flushes that found a
  // difference, not words.
  guest.stage_states()[3][21] = 7;
  guest.render_states()[100] = 7;
  FlushBeforeDraw(mem);
  EXPECT_EQ(stateChangeCount.load(), before + 2);
  EXPECT_EQ(state.texture_stages[32 * 3 + 21], 7u);
}

// Draw entries must not count themselves. The draw path compares the count between draws, so a
// draw that raised it would make the next one look like a change of state.
TEST_F(DrawsTest, TheEntriesLockAndOnlyTheVisibilityTestsCount) {
  struct Case {
    HostFunction function;
    CallShape shape;
    uint32_t words;
    bool counts;
    std::vector<uint32_t> args;
  };
  // Takes the adapter as an object only to learn its type; the function pointer and the call shape
  // are static members of that type.
  const auto make = [](const auto& adapter, uint32_t words, bool counts,
                       std::vector<uint32_t> args) {
    using A = std::remove_cvref_t<decltype(adapter)>;
    return Case{&A::Call, A::kShape, words, counts, std::move(args)};
  };
  const uint32_t out = Allocate(8);
  CurrentBackend().reset();
  const Case cases[] = {
      make(kDrawVertices, 3, false, {4, 0, 3}),
      make(kDrawIndexed, 3, false, {4, 3, 0}),
      make(kDrawUp, 4, false, {4, 3, 0, 16}),
      make(kDrawIndexedUp, 5, false, {4, 3, 0, 0, 16}),
      make(kBeginTest, 0, true, {}),
      make(kEndTest, 1, true, {0}),
      make(kTestResult, 3, true, {0, out, 0}),
  };
  // CountEntry ignores a thread that has not drawn, so without this line the visibility tests
  // would show no count either.
  kernel::Locals().thread_draws = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(c.shape.stack_words, c.words);
    const uint64_t count = stateChangeCount.load();
    const uint64_t walks = PushedCommandRunsForTest();
    EXPECT_EQ(CallChecked(c.function, c.shape, c.args).eax, 0u);
    EXPECT_EQ(stateChangeCount.load() - count, c.counts ? 1u : 0u);
    // Each of these entries runs the pushed commands at least once on the way in. The bound is a
    // minimum, not an exact number.
    EXPECT_GE(PushedCommandRunsForTest() - walks, 1u);
  }
  // Without a backend nothing is drawn and every test sees the whole screen.
  screenPixels = 640 * 480;
  CallChecked(kTestResult, {0, out, 0});
  EXPECT_EQ(Load<uint32_t>(mem, out), 640u * 480);

  // This entry counts but starts no walk of the pushed commands, which is the behaviour of an
  // entry that calls CountEntry without building a DeviceEntry.
  const auto& row = RowAt(0x1F3B00);
  EXPECT_EQ(row.shape.stack_words, 2u);
  const uint64_t count = stateChangeCount.load();
  const uint64_t walks = PushedCommandRunsForTest();
  CallRow(0x1F3B00, {1, 2});
  EXPECT_EQ(stateChangeCount.load(), count + 1);
  EXPECT_EQ(PushedCommandRunsForTest(), walks);
}

TEST_F(DrawsTest, StreamAndIndexedDrawsReachTheBackendAsGiven) {
  // Read as 16-bit values the two words give 0, 1, 2 and an unused 0.
  const uint32_t indices = PlantWords({0x00010000, 0x00000002});
  app::testing::LogCapture log(1);
  CallChecked(kDrawVertices, {5, 10, 30});
  CallChecked(kDrawIndexed, {4, 3, indices});
  // An index address of 0 turns the call into a plain, unindexed draw instead of dropping it.
  CallChecked(kDrawIndexed, {4, 6, 0});
  // Sixteen indices need 32 bytes, but only 16 remain between FFFFFFF0 and the end of the 32-bit
  // space. This is the one call of the four that draws nothing.
  CallChecked(kDrawIndexed, {4, 16, 0xFFFFFFF0});
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].primitive, 5u);
  EXPECT_EQ(draws[0].first, 10u);
  EXPECT_EQ(draws[0].count, 30u);
  EXPECT_FALSE(draws[0].indexed);
  EXPECT_EQ(draws[1].index_address, indices);
  EXPECT_EQ(draws[1].index_values, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(draws[1].count, 3u);
  EXPECT_FALSE(draws[2].indexed);
  EXPECT_TRUE(log.Has("d3d: a draw's 16 indices at FFFFFFF0 run past the guest space; left out"));
  // With this flag set, counted entries on this thread begin to move the change count.
  EXPECT_EQ(kernel::Locals().thread_draws, 1);
  // The render thread is on here, and the flag is still the Direct3D layer's: nothing counted
  // ran between the draws.
  EXPECT_FALSE(draws[0].same_state);
  EXPECT_TRUE(draws[1].same_state);
  EXPECT_TRUE(draws[2].same_state);
}

// What the Direct3D layer tells a backend reaches it the same with the render-thread proxy
// in front: lists at odd guest addresses with their values, and the same-state flag.
class DrawCallTest : public DrawsTest, public ::testing::WithParamInterface<bool> {
 protected:
  // `bytes` at an odd guest address.
  uint32_t PlantOdd(const void* bytes, uint32_t size) {
    // One byte more than asked for is allocated, so the data still fits after its start has moved
    // up by one.
    const uint32_t at = Allocate(size + 1) + 1;
    std::memcpy(mem + at, bytes, size);
    return at;
  }
};

TEST_P(DrawCallTest, ListsAtOddAddressesAndTheSameStateFlagReachTheBackend) {
  auto inner = std::make_unique<gpu::testing::RecordingBackend>(mem);
  // The recording is fetched before the backend is moved away, as `inner` is null afterwards. The
  // shared pointer then serves both the direct and the proxied case.
  const std::shared_ptr<gpu::testing::Recording> seen = inner->recording();
  if (GetParam()) {
    CurrentBackend() = std::make_unique<gpu::Threaded>(std::move(inner), gpu::Threaded::Options{});
  } else {
    CurrentBackend() = std::move(inner);
  }
  const uint16_t index_list[3] = {0x0102, 0x0304, 0x0506};
  const uint32_t indices = PlantOdd(index_list, sizeof(index_list));
  // The values -5 and 70000 show that coordinates keep their sign and their full width; 70000
  // would not survive a cut to 16 bits.
  const gpu::Rect rect_list[2] = {{1, 2, 3, 4}, {-5, 6, 70000, 8}};
  const uint32_t rects = PlantOdd(rect_list, sizeof(rect_list));

  CallChecked(kDrawIndexed, {4, 3, indices});
  CallChecked(kDrawIndexed, {4, 3, indices});
  // Writing the constant straight into the device state does not move the change count. The
  // counted call on the next line does, and so the following draw is no longer marked as having
  // the same state.
  GetDeviceState()->vertex_constants[0][0] = 5.0f;
  CallChecked(kIgnoreTwo, {0, 0});  // a counted setter
  CallChecked(kDrawVertices, {5, 0, 3});
  CallChecked(kClear, {2, rects, 0xF0, 0, 0, 0});
  CallChecked(kDrawVertices, {5, 0, 3});
  CallChecked(kDrawVertices, {5, 0, 3});
  {
    // The recording is read only after this flush, so that calls still held by the render-thread
    // proxy have reached the inner backend.
    const std::lock_guard lock(GetDeviceMutex());
    CurrentBackend()->Flush();
  }

  std::vector<gpu::testing::Call> drawn;
  std::vector<gpu::testing::Call> clears;
  for (const gpu::testing::Call& call : seen->Calls()) {
    if (call.slot == Slot::kDraw) drawn.push_back(call);
    if (call.slot == Slot::kClear) clears.push_back(call);
  }
  ASSERT_EQ(drawn.size(), 5u);
  std::vector<bool> same;
  for (const gpu::testing::Call& d : drawn) same.push_back(d.same_state);
  // The second draw repeats the first and the fifth repeats the fourth. The third follows the
  // counted setter and the fourth follows the clear, so neither may claim the same state.
  EXPECT_EQ(same, (std::vector<bool>{false, true, false, false, true}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(drawn[i].indices, (std::vector<uint16_t>{0x0102, 0x0304, 0x0506})) << i;
  }
  EXPECT_FALSE(drawn[2].indexed);
  // The setter's change came with the draw after it.
  EXPECT_EQ(drawn[1].state_digest, drawn[0].state_digest);
  EXPECT_NE(drawn[2].state_digest, drawn[1].state_digest);
  ASSERT_EQ(clears.size(), 1u);
  ASSERT_EQ(clears[0].rects.size(), 2u);
  EXPECT_EQ(clears[0].rects[0].y2, 4);
  EXPECT_EQ(clears[0].rects[1].x1, -5);
  EXPECT_EQ(clears[0].rects[1].x2, 70000);
}

// Bool() yields false and then true: first the recording backend alone, then the same backend
// behind gpu::Threaded.
INSTANTIATE_TEST_SUITE_P(DirectAndThroughTheProxy, DrawCallTest, ::testing::Bool());

TEST_F(DrawsTest, UserPointerDrawsUpToTwoMegabytes) {
  // The spare 32 bytes hold the one vertex that takes the later draws over the limit.
  std::vector<uint8_t> source(0x200000 + 32);
  // The i / 251 term breaks the 256-byte period of i * 7, so a block copied to a place 256 bytes
  // off would fail the comparison.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::memcpy(mem + kBigData, source.data(), source.size());
  app::testing::LogCapture log(1);

  // 65536 vertices of 32 bytes are exactly 2097152 bytes, the largest size that is still drawn.
  CallChecked(kDrawUp, {5, 65536, kBigData, 32});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 65536u);
  EXPECT_EQ(draws[0].first, 0u);
  EXPECT_EQ(draws[0].state.streams[0].stride, 32u);
  EXPECT_EQ(std::memcmp(mem + draws[0].stream0, source.data(), 0x200000), 0);
  // The game's binding is back.
  EXPECT_EQ(GetDeviceState()->streams[0].address, 0u);

  // One vertex more makes 2097184 bytes. All six draws are skipped, but the message is written
  // only four times.
  for (int i = 0; i < 6; ++i) CallChecked(kDrawUp, {5, 65537, kBigData, 32});
  EXPECT_EQ(draws.size(), 1u);
  EXPECT_EQ(log.Count("d3d: DrawVerticesUP of 2097184 bytes skipped (more than 2097152)"), 4u);
}

TEST_F(DrawsTest, UserPointerDataOutsideCommittedMemoryIsRefused) {
  app::testing::LogCapture log(1);
  const uint32_t indices = PlantWords({0x00010000});
  constexpr uint32_t kUncommitted = 0x0F800000;
  // The four calls cover an uncommitted address, a null pointer, a range of 2 * 16 bytes that runs
  // off the end of the 32-bit space, and an indexed draw. For the last one the largest index is 1,
  // so two vertices have to be readable.
  CallChecked(kDrawUp, {5, 3, kUncommitted, 32});
  CallChecked(kDrawUp, {5, 3, 0, 32});
  CallChecked(kDrawUp, {5, 2, 0xFFFFFFF0, 16});
  CallChecked(kDrawIndexedUp, {5, 2, indices, kUncommitted, 32});
  EXPECT_TRUE(draws.empty());
  EXPECT_TRUE(
      log.Has("d3d: user-pointer vertices at 0F800000 (96 bytes) are not in committed memory; draw "
              "skipped"));
  EXPECT_TRUE(log.Has("d3d: user-pointer vertices at FFFFFFF0 (32 bytes)"));
  EXPECT_EQ(log.Count("are not in committed memory"), 4u);
  // The ring has not moved, so a refused draw uses up none of its space.
  EXPECT_EQ(ScratchWritePositionForTest(), 0u);
}

TEST_F(DrawsTest, IndexedUserPointerDrawsCopyUpToTheLargestIndex) {
  // The indices are 0, 9 and 3. The largest is 9, so ten vertices of 32 bytes, 320 in all, have to
  // be copied although only three are drawn.
  const uint32_t indices = PlantWords({0x00090000, 0x00000003});
  std::vector<float> vertices(10 * 8);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i);
  const uint32_t data = PlantBytes(vertices.data(), 320);
  CallChecked(kDrawIndexedUp, {4, 3, indices, data, 32});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 3u);
  // Only the vertices go through the ring; the index list is still given at the game's own
  // address.
  EXPECT_EQ(draws[0].index_address, indices);
  EXPECT_EQ(draws[0].index_values, (std::vector<uint16_t>{0, 9, 3}));
  EXPECT_EQ(std::memcmp(mem + draws[0].stream0, vertices.data(), 320), 0);
  EXPECT_EQ(ScratchWritePositionForTest(), 320u);

  app::testing::LogCapture log(1);
  // The indices are 0 and 65535, so two indices ask for 65536 * 64 = 4194304 bytes. The limit
  // applies to the range the indices span, not to the number of vertices drawn.
  const uint32_t far = PlantWords({0xFFFF0000});
  CallChecked(kDrawIndexedUp, {4, 2, far, kBigData, 64});
  EXPECT_EQ(draws.size(), 1u);
  EXPECT_TRUE(log.Has("d3d: DrawIndexedVerticesUP of 4194304 bytes skipped (more than 2097152)"));
}

TEST_F(DrawsTest, TheRingRoundsWrapsAndFencesEachHalfItEnters) {
  const uint32_t ring = RingBase();
  std::vector<uint8_t> bytes(100, 0xAB);
  const std::lock_guard lock(GetDeviceMutex());
  // Drops whatever calls RingBase caused, so that the checks below see only the fences of the
  // copies that follow.
  recording->Clear();
  SetScratchWritePositionForTest(64);
  const u32 header = CopyToScratch(mem, bytes.data(), 100);
  // `h` is a view of the header in guest memory. Later copies rewrite the same header, which is
  // why h.data() gives a new address after each of them.
  const ResourceHeader h = Deref(mem, Guest<ResourceHeader>{header});
  EXPECT_EQ(u32{h.common()}, 1u);
  EXPECT_EQ(memory::PhysicalToVirtual(h.data()), ring + 64);
  // The position moves on by 100 bytes rounded up to 128, while the data itself starts at the old
  // position.
  EXPECT_EQ(ScratchWritePositionForTest(), 64u + 128);
  EXPECT_TRUE(recording->Slots().empty());

  // From half 0 into half 1: half 0's fence is inserted, half 1's waited for.
  const uint32_t half1 = ScratchFenceForTest(1);
  // 0x1FFFC0 + 128 = 0x200040 lies past the middle at 0x200000. The block is not split: it starts
  // in half 0 and runs into half 1.
  SetScratchWritePositionForTest(0x1FFFC0);
  CopyToScratch(mem, bytes.data(), 100);
  EXPECT_EQ(memory::PhysicalToVirtual(h.data()), ring + 0x1FFFC0);
  EXPECT_EQ(recording->Slots(), (std::vector<Slot>{Slot::kInsertFence, Slot::kWaitFence}));
  EXPECT_EQ(recording->Calls()[1].args, std::vector<uint32_t>{half1});
  const uint32_t half0 = ScratchFenceForTest(0);
  EXPECT_NE(half0, 0u);

  recording->Clear();
  // 0x3FFFC0 + 128 would end at 0x400040, past the ring's 0x400000 bytes, so the block goes to the
  // base instead. That leaves half 1 and enters half 0, whose fence from the earlier crossing must
  // be waited for before its bytes are overwritten.
  SetScratchWritePositionForTest(0x3FFFC0);
  CopyToScratch(mem, bytes.data(), 100);
  EXPECT_EQ(memory::PhysicalToVirtual(h.data()), ring);
  EXPECT_EQ(ScratchWritePositionForTest(), 128u);
  ASSERT_EQ(recording->Slots(), (std::vector<Slot>{Slot::kInsertFence, Slot::kWaitFence}));
  EXPECT_EQ(recording->Calls()[1].args, std::vector<uint32_t>{half0});
  EXPECT_NE(ScratchFenceForTest(1), 0u);
  EXPECT_EQ(mem[ring + 99], 0xAB);
}

TEST_F(DrawsTest, WithoutMemoryForTheRingNothingIsWrittenAndNothingDrawn) {
  // Take the whole contiguous pool.
  while (memory::AllocateContiguous(mem, 0x100000, 0, 0xFFFFFFFF, 4096) != 0) {
  }
  app::testing::LogCapture log(1);
  const float floats[] = {1, 2, 3, 4};
  const uint32_t data = PlantBytes(floats, sizeof floats);
  CallChecked(kDrawUp, {5, 1, data, 16});
  CallChecked(kDrawUp, {5, 1, data, 16});
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(log.Count("d3d: no memory for the user-pointer vertex ring; those draws are skipped"),
            1u);
  const std::lock_guard lock(GetDeviceMutex());
  // A header address of 0 is the sign of failure, which callers must check before they use the
  // result.
  EXPECT_EQ(CopyToScratch(mem, mem + data, 16), 0u);
}

TEST_F(DrawsTest, TheCurrentStrideComesFromTheShaderOrTheFvfCode) {
  gpu::DeviceState& state = *GetDeviceState();
  const std::lock_guard lock(GetDeviceMutex());
  // An even handle is taken as an FVF code. 0x104 is a position with w (16 bytes) and one texture
  // coordinate pair (8), 24 in all.
  state.vertex_shader_handle = 0x104;
  EXPECT_EQ(CurrentVertexStride(), 24u);
  state.vertex_shader_handle = 0x152;
  EXPECT_EQ(CurrentVertexStride(), 36u);
  // An odd handle means a vertex shader. The stride then comes from the shader record, and it is 0
  // while there is none.
  state.vertex_shader_handle = 0x41;
  EXPECT_EQ(CurrentVertexStride(), 0u);
  state.vertex_shader = std::make_shared<gpu::VertexShader>();
  state.vertex_shader->strides[0] = 44;
  EXPECT_EQ(CurrentVertexStride(), 44u);
}

TEST_F(DrawsTest, TheVertexTextShowsTheFloatsTheStrideHolds) {
  std::vector<float> v(5 * 16);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) / 2;
  const auto* bytes = reinterpret_cast<const uint8_t*>(v.data());
  EXPECT_EQ(FormatUserVertices(bytes, 2, 12), " [ 0 0.5 1 ] [ 1.5 2 2.5 ]");
  // A 64-byte stride holds 16 floats, of which the first ten are shown.
  EXPECT_EQ(FormatUserVertices(bytes, 1, 64), " [ 0 0.5 1 1.5 2 2.5 3 3.5 4 4.5 ]");
  // Five vertices are given and four are shown, so both the length of a vertex and the number of
  // vertices are capped in the text.
  const std::string five = FormatUserVertices(bytes, 5, 4);
  EXPECT_EQ(five, " [ 0 ] [ 0.5 ] [ 1 ] [ 1.5 ]");
}

TEST_F(DrawsTest, WithACaptureFolderTheFirstUserPointerDrawsAreLoggedWithTheirFloats) {
  app::CaptureFolderSet.store([] { return true; });
  // The line budget is global. It is reset here to start full, and again below so that later tests
  // do not inherit a spent one.
  ResetVertexLogForTest();
  const float v[9] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4};
  std::memcpy(mem + kBigData, v, sizeof v);
  app::testing::LogCapture log(1);
  for (int i = 0; i < 40; ++i) CallChecked(kDrawUp, {5, 3, kBigData, 12});
  app::CaptureFolderSet.store([] { return false; });
  ResetVertexLogForTest();
  // Shader draws and FVF draws have separate budgets, and the lowest bit of the handle tells which
  // one applied to these draws.
  const bool handle = (GetDeviceState()->vertex_shader_handle & 1) != 0;
  const size_t budget = handle ? kVertexLogShaderDrawBudget : kVertexLogFvfDrawBudget;
  EXPECT_EQ(log.Count("d3d: up prim 5 count 3 stride 12 "), budget);
  EXPECT_TRUE(log.Has(" [ 0 0.5 1 ] [ 1.5 2 2.5 ] [ 3 3.5 4 ]")) << log.Text();
  // The budget limits the log lines only; all 40 draws are still made.
  EXPECT_EQ(draws.size(), 40u);
}

class VisibilityTest : public DrawsTest {
 protected:
  void SetUp() override {
    DrawsTest::SetUp();
    screenPixels = 320 * 240;
    // Poison makes a result that was never written differ from a count of 0. The timestamp takes
    // two words because it is read back as 64 bits.
    result = Plant<uint32_t>(qv::testing::kPoison).address;
    timestamp = PlantWords({qv::testing::kPoison, qv::testing::kPoison});
  }
  uint32_t result = 0;
  uint32_t timestamp = 0;
};

TEST_F(VisibilityTest, RealCountsWhenTheBackendHasThemAndTheWholeScreenOtherwise) {
  CallChecked(kBeginTest, {});
  CallChecked(kEndTest, {3});
  EXPECT_EQ(recording->Slots(),
            (std::vector<Slot>{Slot::kBeginVisibilityTest, Slot::kEndVisibilityTest}));

  // The script offers no occlusion counts yet, so the answer is the whole screen, 320 * 240 =
  // 76800, and the timestamp is written as 0.
  EXPECT_EQ(CallChecked(kTestResult, {3, result, timestamp}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, result), 320u * 240);
  EXPECT_EQ(Load<uint64_t>(mem, timestamp), 0u);

  recording->Edit([](gpu::testing::Script& s) {
    s.occlusion_available = true;
    s.visibility[3] = 1234;
  });
  // A null timestamp address is accepted, and the result is still written.
  EXPECT_EQ(CallChecked(kTestResult, {3, result, 0}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, result), 1234u);
  // Not finished: the code says so and the count the backend gave (none) is written.
  EXPECT_EQ(CallChecked(kTestResult, {4, result, 0}).eax, status::kTestIncomplete);
  EXPECT_EQ(Load<uint32_t>(mem, result), 0u);
}

TEST_F(VisibilityTest, InLockstepEveryTestSeesTheWholeScreen) {
  recording->Edit([](gpu::testing::Script& s) {
    s.occlusion_available = true;
    s.visibility[3] = 1234;
  });
  kernel::SetLockstepModeForTest(true);
  // The backend could answer 1234 for test 3 and has nothing for test 9, yet both calls succeed at
  // once.
  EXPECT_EQ(CallChecked(kTestResult, {3, result, timestamp}).eax, 0u);
  EXPECT_EQ(CallChecked(kTestResult, {9, result, timestamp}).eax, 0u);
  kernel::SetLockstepModeForTest(false);
  EXPECT_EQ(Load<uint32_t>(mem, result), 320u * 240);
}

}  // namespace
}  // namespace qv::d3d::draws_test
