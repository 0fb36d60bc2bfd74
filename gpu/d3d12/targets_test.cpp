/*
 * Checks how guest surfaces map to host targets, against a backend started for each test. Surface
 * headers are planted in a small committed page, GetTarget turns them into targets, and the tests
 * then look at keys, view slots, write counts, hashes and the log. The sample count tests change
 * the global settings and put them back to 0 at the end. The two-worker test goes further and
 * reads the cleared pixels back from the GPU.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::targets_test {
namespace {

class D3D12Targets : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x1000));
  }

  // Headers sit 32 bytes apart, so the committed 0x1000 bytes hold slots 0 to 127. Using another
  // slot with the same pixels describes the same memory at a different size.
  SurfaceRef Surface(uint32_t slot, uint32_t pixels, uint32_t width, uint32_t height) {
    return testing::PlantSurface(kHeaders + slot * 32, pixels, width, height);
  }

  static constexpr uint32_t kHeaders = 0x10000000;
  // A physical address: expectations on targets and keys must pass it through PhysicalToVirtual
  // first, unlike kHeaders, which is used as it is.
  static constexpr uint32_t kPixels = 0x00200000;
};

TEST_F(D3D12Targets, ColourAtANewSizeReplacesItsTargetAndDepthGetsOneMore) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  const size_t free_rtv = backend.FreeRtvSlots().size();

  D3D12Target* colour = backend.GetTarget(Surface(0, kPixels, 640, 480), false);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->guest_address, memory::PhysicalToVirtual(kPixels));
  EXPECT_EQ(colour->guest_byte_size, AlignedPitch32(640) * 480);
  EXPECT_EQ(backend.GetTarget(Surface(0, kPixels, 640, 480), false), colour);
  // Colour keys hold no size, so this finds the 640x480 target, drops it and makes a new one under
  // the same key; the count stays at 1. The first pointer must not be used from here on.
  D3D12Target* smaller = backend.GetTarget(Surface(1, kPixels, 256, 128), false);
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(smaller->guest_width, 256u);
  EXPECT_EQ(backend.TargetCount(), 1u);
  // The replaced target's view slot waits for the fence of the work that may name it.
  EXPECT_EQ(backend.FreeRtvSlots().size(), free_rtv - 2);
  // Waiting for the fence recycles the frame slot, which hands back the dropped target's view;
  // only the 256x128 target still holds one.
  backend.Submit(true);
  EXPECT_EQ(backend.FreeRtvSlots().size(), free_rtv - 1);

  // Depth: the main size keeps the plain key, another size gets a target beside it.
  const SurfaceRef main_depth = Surface(2, kPixels, 640, 480);
  const SurfaceRef shadow_depth = Surface(3, kPixels, 512, 512);
  ASSERT_NE(backend.GetTarget(main_depth, true), nullptr);
  ASSERT_NE(backend.GetTarget(shadow_depth, true), nullptr);
  EXPECT_EQ(backend.TargetCount(), 3u);
  const uint64_t plain = 1 | static_cast<uint64_t>(memory::PhysicalToVirtual(kPixels)) << 1;
  // The 640x480 surface has the main size, so its key is the depth bit and the address alone;
  // 512x512 adds both sides above them.
  EXPECT_EQ(backend.FindTarget(main_depth, true).key, plain);
  EXPECT_EQ(backend.FindTarget(shadow_depth, true).key,
            plain | uint64_t{512} << 34 | uint64_t{512} << 48);
  EXPECT_TRUE(backend.FindTarget(shadow_depth, true).same_size);
  EXPECT_EQ(backend.LastUse().at(memory::PhysicalToVirtual(kPixels)), 0u);
  // Counts targets made, not targets alive: two colour and two depth ones, though only three
  // remain. The repeated lookup added none.
  EXPECT_EQ(backend.TargetsMade(), 4u);
}

TEST_F(D3D12Targets, OnlyMainSizeTargetsGetATwinAndAnEmptyFreeListGivesNull) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  // Must come before the first GetTarget, which reads the sample count when it creates a target;
  // existing targets do not gain a twin.
  backend.SetSampleCountForTest(4);
  D3D12Target* main = backend.GetTarget(Surface(0, kPixels, 640, 480), false);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->multisampled);
  // Same pixels as the colour target, but the depth bit in the key keeps the two apart.
  D3D12Target* depth = backend.GetTarget(Surface(1, kPixels, 640, 480), true);
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->multisampled);
  D3D12Target* small = backend.GetTarget(Surface(2, kPixels + 0x200000, 320, 240), false);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(small->multisampled);

  const std::string before = log_->Text();
  // With no view slot left, GetTarget gives up after creating the texture. The unchanged log shows
  // that this path is silent.
  backend.TakeAllRtvSlotsForTest();
  EXPECT_EQ(backend.GetTarget(Surface(3, kPixels + 0x400000, 64, 64), false), nullptr);
  EXPECT_EQ(log_->Text(), before);
  EXPECT_EQ(backend.GetTarget(SurfaceRef{}, false), nullptr);
}

TEST_F(D3D12Targets, SameBytesRewrittenAreNoChangeButTheWriteCountIsTaken) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  const SurfaceRef surface = Surface(0, kPixels, 16, 4);
  D3D12Target* target = backend.GetTarget(surface, false);
  ASSERT_NE(target, nullptr);
  uint8_t* pixels = memory::Base() + target->guest_address;
  target->saved_pixels.assign(16 * 4, 0);
  for (uint32_t y = 0; y < 4; ++y) {
    // Packs the guest rows, which lie a pitch apart, into the tight layout of saved_pixels: 16
    // pixels of 4 bytes are 64 bytes a row.
    std::memcpy(target->saved_pixels.data() + y * 16, pixels + y * AlignedPitch32(16), 64);
  }
  EXPECT_FALSE(backend.TargetMemoryChanged(*target));  // no write noted

  // Raises the write count without touching the bytes. The hash and the saved pixels both match,
  // so nothing changed, yet the count is stored and the next call can stop at its first test.
  NoteResourceWrite(memory::Base(), surface.surface);
  EXPECT_FALSE(backend.TargetMemoryChanged(*target));
  EXPECT_EQ(target->write_count, ResourceWriteCount(target->guest_address));

  // Byte 5 belongs to the second pixel of the first row, inside the visible width, so the change
  // is real content and not padding.
  pixels[5] ^= 0xFF;
  NoteResourceWrite(memory::Base(), surface.surface);
  EXPECT_TRUE(backend.TargetMemoryChanged(*target));
}

TEST_F(D3D12Targets, MemoryNotAllCommittedIsNeverHashed) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  // Pixels on uncommitted pages of the space above the physical views.
  const uint32_t uncommitted = 0x30000000;
  const SurfaceRef surface = Surface(0, uncommitted, 64, 64);
  const uint64_t hashes = backend.GuestHashes();
  D3D12Target* target = backend.GetTarget(surface, false);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(backend.GuestHashes(), hashes);
  // Filled so that a missing committed check could not hide behind empty saved pixels. The
  // unchanged hash counter proves that the memory was not read, neither at creation nor after the
  // write.
  target->saved_pixels.assign(64 * 64, 0);
  NoteResourceWrite(memory::Base(), surface.surface);
  EXPECT_FALSE(backend.TargetMemoryChanged(*target));
  EXPECT_EQ(backend.GuestHashes(), hashes);
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". The part must not be empty.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(D3D12Targets, SampleCountsFallBackToWhatTheCardOffers) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  settings::Get().graphics_anti_aliasing = 8;
  // Expects an adapter that offers 4 samples but neither 8 nor 2. Wanted 8 fails and is halved to
  // 4; the second call finds 4 already logged, hence a single line.
  EXPECT_EQ(backend.ChooseSampleCount(), 4u);
  EXPECT_EQ(backend.ChooseSampleCount(), 4u);
  EXPECT_EQ(
      Count(log_->Text(), "d3d12: anti-aliasing 4x (8x is not supported by this graphics card)"),
      1u);
  settings::Get().graphics_anti_aliasing = 4;
  EXPECT_EQ(backend.ChooseSampleCount(), 4u);
  EXPECT_FALSE(log_->Has("d3d12: anti-aliasing 4x\n"));
  // 2 is refused and cannot be halved any further, so the result is 1 and the log says that there
  // is no support.
  settings::Get().graphics_anti_aliasing = 2;
  EXPECT_EQ(backend.ChooseSampleCount(), 1u);
  EXPECT_TRUE(log_->Has("d3d12: anti-aliasing is not supported by this graphics card"));
  settings::Get().graphics_anti_aliasing = 8;
  // The upscaler is tested before the anti-aliasing setting, so the wanted 8 is not even tried.
  settings::Get().graphics_upscaler = 1;
  EXPECT_EQ(backend.ChooseSampleCount(), 1u);
  settings::Get().graphics_upscaler = 0;
  settings::Get().graphics_anti_aliasing = 0;
}

TEST_F(D3D12Targets, SixSamplesTryThreeThroughTheSeam) {
  D3D12StartSeam seam;
  // Stands in for the driver query and accepts 3 samples only. The call succeeds for the others
  // too, with zero quality levels, which has to be read as a refusal.
  seam.quality_levels = [](ID3D12Device*, D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS* levels) {
    levels->NumQualityLevels = levels->SampleCount == 3 ? 1 : 0;
    return S_OK;
  };
  // Set before the start, because the backend picks its sample count while starting: 6 is refused,
  // and half of it accepted.
  settings::Get().graphics_anti_aliasing = 6;
  ASSERT_TRUE(StartBackend(seam));
  EXPECT_EQ(Backend().SampleCount(), 3u);
  EXPECT_TRUE(log_->Has("d3d12: anti-aliasing 3x (6x is not supported by this graphics card)"));
  settings::Get().graphics_anti_aliasing = 0;
}

// Run with two workers: a target released and another made within one frame, each cleared
// through the recorder, keep their own colours; the released slot returns once the frame
// slot's fence has passed.
class D3D12TwoWorkers : public D3D12Targets {
 protected:
  void SetUp() override {
    D3D12Targets::SetUp();
    // Under Wine the workers reach the views only as the backend's own.
    own_views_ = true;
  }
};

TEST_F(D3D12TwoWorkers, ATargetMadeAfterAnotherIsReleasedInTheFrameLeavesTheOldOneItsPixels) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  // The test means nothing without two workers and deferred recording, so it stops here if the run
  // was not set up for them.
  ASSERT_EQ(backend.Recorder().WorkerCount(), 2u) << log_->Text();
  ASSERT_TRUE(backend.Recorder().Deferred());
  // The same memory at another size: the first target is released and a second one made.
  const SurfaceRef a = Surface(0, kPixels, 64, 64);
  const SurfaceRef b = Surface(1, kPixels, 32, 32);
  DeviceState state;
  state.viewport = Viewport{0, 0, 64, 64};
  state.color_target = a;
  backend.Clear(&state, ClearRects{}, 0xF0, 0xFFFF0000, 1.0f, 0);
  D3D12Target* first = backend.GetTarget(a, false);
  ASSERT_NE(first, nullptr);
  const uint32_t first_slot = first->view_index;
  // The second target's creation erases the entry behind first. This reference keeps the texture
  // alive for the read-back, and the state and slot index are copied for the same reason.
  Com<ID3D12Resource> kept = first->resource;
  uint32_t kept_state = first->state;

  state.viewport = Viewport{0, 0, 32, 32};
  state.color_target = b;
  backend.Clear(&state, ClearRects{}, 0xF0, 0xFF00FF00, 1.0f, 0);
  D3D12Target* second = backend.GetTarget(b, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(backend.TargetCount(), 1u);
  EXPECT_NE(second->view_index, first_slot) << "the released slot waits for its fence";
  // Remembered before Present, since the released view slot sits in this frame slot's list and
  // returns only when this one is recycled.
  const uint32_t slot = backend.CurrentSlot();
  backend.Present(nullptr);

  struct Case {
    ID3D12Resource* resource;
    uint32_t* state;
    uint32_t side;
    std::vector<uint8_t> texel;
  };
  // Texels are in B, G, R, A byte order, so the clear colour 0xFFFF0000 reads back as 0, 0, 255,
  // 255 and 0xFF00FF00 as 0, 255, 0, 255.
  for (const Case& c : {Case{kept.Get(), &kept_state, 64, {0, 0, 255, 255}},
                        Case{second->resource.Get(), &second->state, 32, {0, 255, 0, 255}}}) {
    SCOPED_TRACE(c.side);
    const std::vector<uint8_t> pixels = testing::ReadPixels(backend, c.resource, c.state);
    ASSERT_EQ(pixels.size(), size_t{c.side} * c.side * 4);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < c.side * c.side; ++i) {
      expected.insert(expected.end(), c.texel.begin(), c.texel.end());
    }
    EXPECT_EQ(pixels, expected);
  }
  // Once the released slot's frame slot comes round again, its view slot is free.
  const auto free_count = [&] {
    return std::count(backend.FreeRtvSlots().begin(), backend.FreeRtvSlots().end(), first_slot);
  };
  // The frame slot has not been recycled yet, so the index is still held back. Exactly 1
  // afterwards also rules out an index returned twice.
  EXPECT_EQ(free_count(), 0);
  while (backend.CurrentSlot() != slot) backend.Present(nullptr);
  EXPECT_EQ(free_count(), 1);
}

}  // namespace
}  // namespace qv::gpu::targets_test
