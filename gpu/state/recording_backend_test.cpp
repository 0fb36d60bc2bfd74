/*
 * Drives the recording backend directly and checks what its shared recording holds afterwards. One
 * test plants lists in a small byte buffer that plays guest memory, then compares the recorded
 * arguments, lists, threads and state digests. The others check how the digest treats shaders, how
 * scripted answers change after a wait, and that a hook sees its own call already stored.
 */
#include "gpu/state/testing/recording_backend.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qv::gpu::testing::recording_backend_test {
namespace {

TEST(RecordingBackendTest, RecordsArgumentsThreadAndState) {
  // A small guest space with the lists at odd addresses.
  std::vector<uint8_t> guest(256);
  // The two lists must not overlap: the rectangles take 32 bytes, 33 to 64, and the three indices
  // take 6, 99 to 104.
  constexpr uint32_t kRects = 0x21;
  constexpr uint32_t kIndices = 0x63;
  const Rect planted[2] = {{0, 0, 10, 10}, {5, 6, 7, 8}};
  std::memcpy(guest.data() + kRects, planted, sizeof(planted));
  const uint16_t planted_indices[3] = {0, 1, 2};
  std::memcpy(guest.data() + kIndices, planted_indices, sizeof(planted_indices));
  auto backend = std::make_unique<RecordingBackend>(guest.data());
  std::shared_ptr<Recording> recording = backend->recording();
  auto state = std::make_unique<DeviceState>();
  const uint64_t default_digest = StateDigest(*state);

  backend->Clear(state.get(), {2, kRects, nullptr}, 0xF0, 0xFF112233, 1.0f, 7);
  // Offset 8 in the first rectangle is x2, so a record that read guest memory late would no longer
  // show 10.
  guest[kRects + 8] = 99;  // the record holds its own copy
  state->render_states[12] = 1;
  state->vertex_shader = std::make_shared<VertexShader>();
  const DrawCall draw{.primitive = 4, .count = 3, .index_address = kIndices, .same_state = true};
  std::thread other([&] { backend->Draw(state.get(), draw); });
  // Joining here makes this draw the second recorded call and ends its use of `state` and `draw`
  // before this thread goes on.
  other.join();
  // A copy is read instead of guest memory.
  const uint8_t copy[4] = {7, 0, 9, 0};
  // The copy's bytes 7, 0, 9, 0 read as the 16-bit values 7 and 9, unlike the planted 0 and 1, so
  // the recorded list tells which source was used.
  backend->Draw(state.get(),
                {.primitive = 5, .count = 2, .index_address = kIndices, .index_copy = copy});
  const SurfaceRef shown = {0x80030000, 0x00100000, 0x1E00, 0x27F};
  backend->CountFrame(true);
  backend->Present(&shown);
  // The destructor records one last call; `recording` still shares ownership of the record, so it
  // can be read after this.
  backend.reset();

  std::vector<Call> calls = recording->Calls();
  EXPECT_EQ(recording->Slots(),
            (std::vector<Slot>{Slot::kClear, Slot::kDraw, Slot::kDraw, Slot::kCountFrame,
                               Slot::kPresent, Slot::kDestroy}));
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{2, 0xF0, 0xFF112233, 0x3F800000, 7}));
  ASSERT_EQ(calls[0].rects.size(), 2u);
  EXPECT_EQ(calls[0].rects[0].x2, 10);
  EXPECT_EQ(calls[0].rects[1].y2, 8);
  EXPECT_EQ(calls[0].rect_address, kRects);
  EXPECT_EQ(calls[0].state_digest, default_digest);
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

  EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{4, 0, 3}));
  EXPECT_EQ(calls[1].index_address, kIndices);
  EXPECT_TRUE(calls[1].indexed);
  EXPECT_EQ(calls[1].indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_TRUE(calls[1].same_state);
  EXPECT_NE(calls[1].thread, std::this_thread::get_id());
  EXPECT_NE(calls[1].state_digest, default_digest);
  // `state` has not changed since the draw and still holds its shader, so hashing it now must give
  // the same value.
  EXPECT_EQ(calls[1].state_digest, StateDigest(*state));
  EXPECT_EQ(calls[2].indices, (std::vector<uint16_t>{7, 9}));
  EXPECT_FALSE(calls[2].same_state);

  EXPECT_EQ(calls[3].args, (std::vector<uint32_t>{1}));
  EXPECT_EQ(calls[4].source.surface, shown.surface);
  EXPECT_EQ(calls[4].source.size, shown.size);
}

TEST(RecordingBackendTest, DigestSeesShaderIdentityNotContent) {
  auto state = std::make_unique<DeviceState>();
  state->pixel_shader = std::make_shared<PixelShader>();
  const uint64_t first = StateDigest(*state);
  state->pixel_shader->definition[3] = 1;
  EXPECT_EQ(StateDigest(*state), first);
  // The right side is built while the old shader is still held, so the equal copy must have a
  // different address.
  state->pixel_shader = std::make_shared<PixelShader>(*state->pixel_shader);
  EXPECT_NE(StateDigest(*state), first);
}

TEST(RecordingBackendTest, AnswersFromTheScript) {
  RecordingBackend backend;
  EXPECT_TRUE(backend.Start(640, 480));
  EXPECT_EQ(backend.StartError(), nullptr);
  backend.recording()->Edit([](Script& s) {
    s.start = false;
    s.start_error = "no device";
    // Fence 2 is marked pending before it is handed out; the two inserts below return 1 and 2, so
    // just the second one shows as pending.
    s.pending_fences = {2};
    s.busy_resources = {0x80040000};
    s.occlusion_available = true;
    s.visibility[3] = 640;
    s.late_ready = {0x10000};
  });
  EXPECT_FALSE(backend.Start(640, 480));
  EXPECT_STREQ(backend.StartError(), "no device");
  EXPECT_EQ(backend.InsertFence(), 1u);
  EXPECT_EQ(backend.InsertFence(), 2u);
  EXPECT_FALSE(backend.IsFencePending(1));
  EXPECT_TRUE(backend.IsFencePending(2));
  backend.WaitFence(2);
  EXPECT_FALSE(backend.IsFencePending(2));
  EXPECT_TRUE(backend.IsResourceBusy(0x80040000));
  backend.WaitResource(0x80040000);
  EXPECT_FALSE(backend.IsResourceBusy(0x80040000));
  EXPECT_TRUE(backend.OcclusionAvailable());
  uint32_t pixels = 0;
  EXPECT_TRUE(backend.VisibilityResult(3, &pixels));
  EXPECT_EQ(pixels, 640u);
  EXPECT_FALSE(backend.VisibilityResult(4, &pixels));
  EXPECT_TRUE(backend.LateReadBackReady(0x10000));
  EXPECT_FALSE(backend.LateReadBackReady(0x20000));
}

TEST(RecordingBackendTest, HookRunsAfterTheCallIsRecorded) {
  RecordingBackend backend;
  std::vector<uint8_t> guest(64, 0);
  size_t calls_seen = 0;
  // A read-back that brings the GPU's bytes into guest memory; the hook may look at the
  // recording, which is not locked while it runs.
  backend.recording()->SetHook(Slot::kReadBack, [&](const Call& call) {
    calls_seen = backend.recording()->Calls().size();
    std::memset(guest.data() + call.args[0], 0xAB, call.args[1]);
  });
  backend.ReadBack(8, 4);
  EXPECT_EQ(calls_seen, 1u);
  // The hook fills bytes 8 to 11; the bytes on either side, 7 and 12, must stay 0.
  EXPECT_EQ(guest[7], 0);
  EXPECT_EQ(guest[8], 0xAB);
  EXPECT_EQ(guest[11], 0xAB);
  EXPECT_EQ(guest[12], 0);
}

}  // namespace
}  // namespace qv::gpu::testing::recording_backend_test
