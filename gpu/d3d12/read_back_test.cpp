/*
 * Checks the two ways a render target's pixels get back into guest memory: at once with ReadBack,
 * or late, through a small ring of copies that are handed over once their fence has passed. The
 * usual pattern is to clear the target to a known colour, overwrite the guest bytes with another
 * pattern, ask for the pixels and see which of the two the memory holds. Counters, fence values
 * and log lines then tell which path was taken. The fixture keeps the surface header and the guest
 * address in step, and the order of Clear, Flush and EndFrames decides what has finished on the
 * GPU.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/render_stats.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::read_back_test {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
// A physical address, which Place translates; kHeaders is already an offset from memory::Base().
constexpr uint32_t kPixels = 0x00200000;
constexpr uint32_t kWidth = 40, kHeight = 8;

class D3D12ReadBack : public testing::D3D12Fixture {
 protected:
  // The header page is committed before Place plants a surface header in it, and the backend
  // starts last.
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x1000));
    state_ = std::make_unique<DeviceState>();
    state_->viewport = Viewport{0, 0, kWidth, kHeight};
    Place(kPixels);
    ASSERT_TRUE(StartBackend());
  }

  // Moves the colour target and address_ together, so that Guest, Fill and RowsHold look at the
  // memory of the surface being drawn.
  void Place(uint32_t pixels) {
    state_->color_target = testing::PlantSurface(kHeaders, pixels, kWidth, kHeight);
    address_ = memory::PhysicalToVirtual(pixels);
  }
  // Counts whole aligned rows, so Fill also covers the padding that RowsHold skips. It stays at
  // the 40-pixel width even when a test plants a narrower surface.
  uint32_t ByteSize() const { return AlignedPitch32(kWidth) * kHeight; }
  uint8_t* Guest() const { return memory::Base() + address_; }
  void Fill(uint8_t value) { std::memset(Guest(), value, ByteSize()); }
  // Every pixel of every row holds the value; the bytes between rows are left alone.
  bool RowsHold(uint32_t pixel) const {
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, Guest() + y * AlignedPitch32(kWidth) + x * 4, 4);
        if (v != pixel) return false;
      }
    }
    return true;
  }

  // Submits without waiting and moves on one frame each time round, which ages targets and late
  // copies without drawing to them.
  void EndFrames(int count) {
    for (int i = 0; i < count; ++i) {
      Backend().Submit(false);
      Backend().AdvanceFrame();
    }
  }
  // The format must hold exactly one 32-bit conversion, which receives address_; text beyond 159
  // characters would be cut and no longer match the log.
  std::string Line(const char* format) const {
    char text[160];
    std::snprintf(text, sizeof text, format, address_);
    return text;
  }

  std::unique_ptr<DeviceState> state_;
  uint32_t address_ = 0;
};

TEST_F(D3D12ReadBack, AClearComesBackIntoGuestMemoryByteForByte) {
  Fill(0xAB);
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0x80FF4020, 1.0f, 0);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0x80FF4020));
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  // With gpu_written cleared, the second ReadBack below has nothing to deliver and leaves the 0x11
  // bytes in place.
  EXPECT_FALSE(target->gpu_written);
  // The saved copy is packed without row padding: 40 * 8 = 320 pixels.
  EXPECT_EQ(target->saved_pixels.size(), size_t{kWidth} * kHeight);
  EXPECT_EQ(target->saved_pixels[0], 0x80FF4020u);
  // Not drawn since: guest memory already holds its pixels.
  Fill(0x11);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0x11111111));
}

TEST_F(D3D12ReadBack, AScaledTargetComesBackAtItsGuestSizeWithItsPicture) {
  // At render scale 2 the target is drawn at its guest size by the picture pass first: the
  // left and right halves, cleared apart, come back each in its colour.
  static constexpr uint32_t kRectsAt = kHeaders + 0x800;
  // SetUp has already started a backend at the old scale, so the hook is changed first and the
  // backend then built anew.
  hooks::RenderScale.store([](uint32_t) { return 2.0f; });
  DropBackend();
  ASSERT_TRUE(StartBackend());
  const Rect halves[2] = {{0, 0, kWidth / 2, kHeight}, {kWidth / 2, 0, kWidth, kHeight}};
  const uint32_t colours[2] = {0xFF20A040, 0x80C01060};
  for (uint32_t i = 0; i < 2; ++i) {
    // ClearRects takes the guest address of its rectangles, so they are copied into the header
    // page, well past the surface header.
    std::memcpy(memory::Base() + kRectsAt + i * sizeof(Rect), &halves[i], sizeof(Rect));
    Backend().Clear(state_.get(), ClearRects{1, kRectsAt + i * uint32_t{sizeof(Rect)}, nullptr},
                    0xF0, colours[i], 1.0f, 0);
  }
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->scaled_width, kWidth * 2);
  Fill(0xAB);
  Backend().ReadBack(address_, ByteSize());
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, Guest() + y * AlignedPitch32(kWidth) + x * 4, 4);
      // The match is exact up to the seam: x = 19 must have the first colour and x = 20 the
      // second, so any blending between the halves fails.
      ASSERT_EQ(v, colours[x < kWidth / 2 ? 0 : 1]) << x << "," << y;
    }
  }
}

TEST_F(D3D12ReadBack, NoTargetOrOneNotDrawnLeavesMemoryAlone) {
  Fill(0x5A);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0x5A5A5A5A));
  // The first ReadBack found no target at all; this call makes one that has never been drawn, for
  // the second case.
  ASSERT_NE(Backend().GetTarget(state_->color_target, false), nullptr);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0x5A5A5A5A));
  EXPECT_EQ(Backend().ReadBackCount(), 0u);
}

TEST_F(D3D12ReadBack, ATargetIdleForAWhileIsReadOnlyWhenItsMemoryIsUntouched) {
  Fill(0);
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF0000FF, 1.0f, 0);
  EndFrames(9);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0xFF0000FF));
  EXPECT_TRUE(
      log_->Has(Line("d3d12: read-back of %08X after a while unused (its memory "
                     "untouched: still its pixels)")));

  // Drawn again, then idle with its memory written meanwhile: skipped.
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF00FF00, 1.0f, 0);
  EndFrames(9);
  Fill(0x22);
  // Fill is a bare memset, so the write is reported separately; the report is what marks the
  // target's pixels as older than the memory.
  NoteResourceWrite(memory::Base(), state_->color_target.surface);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(RowsHold(0x22222222));
  EXPECT_TRUE(log_->Has(
      Line("d3d12: read-back of %08X skipped: unused for a while and its memory written since")));
}

TEST_F(D3D12ReadBack, TheSamplingCopyHoldsTheTargetsPixels) {
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF123456, 1.0f, 0);
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  ID3D12Resource* copy = Backend().SampleableCopy(*target);
  ASSERT_NE(copy, nullptr);
  // Making the copy leaves both resources in known states, and the tracked values must agree with
  // them for later barriers to be right.
  EXPECT_EQ(target->sampling_copy_state, uint32_t{D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE});
  EXPECT_EQ(target->state, uint32_t{D3D12_RESOURCE_STATE_COPY_SOURCE});
  EXPECT_EQ(Backend().SampleableCopy(*target), copy);  // kept with the target
  const std::vector<uint8_t> pixels =
      testing::ReadPixels(Backend(), copy, &target->sampling_copy_state);
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  uint32_t first = 0;
  std::memcpy(&first, pixels.data(), 4);
  EXPECT_EQ(first, 0xFF123456u);
  EXPECT_EQ(Backend().TargetRtv(*target).ptr, Backend().RtvHandle(target->view_index).ptr);
}

TEST_F(D3D12ReadBack, MemoryNotAllCommittedIsNeverWritten) {
  // Guest() must not be touched from here on, since reading uncommitted memory would fault; the
  // log and the counter stand in for RowsHold.
  Place(0x30000000);
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFFFFFFFF, 1.0f, 0);
  Backend().ReadBack(address_, ByteSize());
  EXPECT_TRUE(log_->Has("d3d12: read-back of 30000000 skipped: its memory is not all committed"));
  EXPECT_EQ(Backend().ReadBackCount(), 0u);
  // Nor by a late copy, which is made but never delivered.
  Backend().FinishLateReadBack(address_);
  // Lets the copy's fence pass, so the false below comes from the uncommitted memory and not from
  // a copy still in flight.
  Backend().Flush();
  EXPECT_FALSE(Backend().LateReadBackReady(address_));
  EXPECT_EQ(log_->Count("d3d12: read-back of 30000000 skipped: its memory is not all committed"),
            2u);
}

TEST_F(D3D12ReadBack, LateLocksReadAtOnceThenFromTheRingForFourPresents) {
  Fill(0);
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF0000FF, 1.0f, 0);
  // The first: nothing finished, so read back at once, and a copy queued in slot 0.
  Backend().LateReadBack(address_);
  EXPECT_TRUE(RowsHold(0xFF0000FF));
  EXPECT_EQ(Backend().ReadBackCount(), 1u);
  // The copy is recorded but not yet submitted, so it waits for the value the next submission will
  // signal.
  EXPECT_EQ(Backend().LateFence(address_, 0), Backend().LastFenceValue() + 1);
  EXPECT_EQ(Backend().LateCopyCount(), 1u);

  // Once its fence has passed the copy serves the next lock without a stall.
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF00FF00, 1.0f, 0);
  Backend().Flush();
  Fill(0x33);
  EXPECT_TRUE(Backend().LateReadBackReady(address_));
  // The green clear was recorded after the copy, so the slot still holds the red picture from one
  // lock earlier.
  EXPECT_TRUE(RowsHold(0xFF0000FF));
  EXPECT_EQ(Backend().ReadBackCount(), 1u);
  // Taken once: the memory is not written again.
  Fill(0x44);
  EXPECT_TRUE(Backend().LateReadBackReady(address_));
  EXPECT_TRUE(RowsHold(0x44444444));

  EndFrames(4);
  EXPECT_TRUE(Backend().LateReadBackReady(address_)) << "four presents on";
  EndFrames(1);
  EXPECT_FALSE(Backend().LateReadBackReady(address_)) << "five presents on";
  // The copy is now too old to serve, so this lock stalls for a direct read, which brings the
  // green picture and raises the count to 2.
  Backend().LateReadBack(address_);
  EXPECT_TRUE(RowsHold(0xFF00FF00)) << "read back instead";
  EXPECT_EQ(Backend().ReadBackCount(), 2u);
}

TEST_F(D3D12ReadBack, ASlotInFlightRecordsNothingAndANewSizeResetsTheRing) {
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF0000FF, 1.0f, 0);
  // Nothing submitted between them: slots 0, 1 and 2 take a copy, then slot 0 is still on
  // its way.
  for (int i = 0; i < 4; ++i) Backend().FinishLateReadBack(address_);
  const uint64_t next = Backend().LastFenceValue() + 1;
  // One submission will carry all three copies, hence one shared fence value.
  for (uint32_t slot : {0u, 1u, 2u}) EXPECT_EQ(Backend().LateFence(address_, slot), next);
  Backend().Flush();
  Backend().FinishLateReadBack(address_);
  // Slot 0 takes this copy, which shows that the refused fourth call did not move the ring on.
  EXPECT_EQ(Backend().LateFence(address_, 0), Backend().LastFenceValue() + 1);

  // The surface at another size: the ring starts again at slot 0.
  Backend().Flush();
  // Planted directly at the same pixel address, so address_ stays valid and only the width drops,
  // from 40 to 20.
  state_->color_target = testing::PlantSurface(kHeaders, kPixels, kWidth / 2, kHeight);
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF00FF00, 1.0f, 0);
  Backend().FinishLateReadBack(address_);
  EXPECT_EQ(Backend().LateFence(address_, 0), Backend().LastFenceValue() + 1);
  // Zero marks a slot without a copy. The finished 40x8 copies are gone too, or the ready check
  // below would succeed before the flush.
  EXPECT_EQ(Backend().LateFence(address_, 1), 0u);
  EXPECT_FALSE(Backend().LateReadBackReady(address_));
  Backend().Flush();
  EXPECT_TRUE(Backend().LateReadBackReady(address_));
}

// Run in a process of their own with XBE_PERF set.
TEST_F(D3D12ReadBack, PerfLinesWithXbePerf) {
  ASSERT_TRUE(perfTiming) << "needs XBE_PERF";
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF0000FF, 1.0f, 0);
  Backend().LateReadBack(address_);
  Backend().LateReadBack(address_);
  EXPECT_TRUE(log_->Has(Line("perf: read-back of %08X (40x8 guest, 40x8 host)"))) << log_->Text();
  EXPECT_TRUE(log_->Has(Line("perf: late %08X nothing finished: done ")));
  // A new ring starts with size 0x0, so its first use counts as a change of size.
  EXPECT_TRUE(log_->Has(Line("perf: late %08X ring reset, 0x0 -> 40x8")));
}

}  // namespace
}  // namespace qv::gpu::read_back_test
