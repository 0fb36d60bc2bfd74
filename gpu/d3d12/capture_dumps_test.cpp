/*
 * Runs a real backend on a small guest surface and checks the files a capture leaves: the pictures
 * by name and size, and the lines of frame.txt. The fixture starts a capture in a folder of its
 * own for each test, Clears moves the step counter, and Size and Log read back the results. Since
 * Log ends the capture, it comes after the steps a test wants recorded.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::capture_dumps_test {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
// The log prints this address as it is, while picture names use the virtual one, 80200000.
constexpr uint32_t kPixels = 0x00200000;
constexpr uint32_t kOther = 0x00300000;

class D3D12CaptureDumps : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x1000));
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("qv_d3d12_capture_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears out what an earlier run left, because several tests take a missing picture as the
    // expected result.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    state_ = std::make_unique<DeviceState>();
    state_->color_target = testing::PlantSurface(kHeaders, kPixels, 16, 10);
    state_->viewport = Viewport{0, 0, 16, 10};
    ASSERT_TRUE(StartBackend());
    ASSERT_TRUE(Backend().BeginCapture(folder_));
  }
  void TearDown() override {
    DropBackend();
    std::filesystem::remove_all(folder_);
    D3D12Fixture::TearDown();
  }

  // Each clear takes one step, and its colour carries the loop index, so the first logs FF000000.
  void Clears(int count) {
    for (int i = 0; i < count; ++i) {
      Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF000000u + i, 1.0f, 0);
    }
  }
  // The BMP's width and height; 0, 0 when it is missing.
  std::pair<int32_t, int32_t> Size(const std::string& name) {
    std::ifstream in(folder_ / (name + ".bmp"), std::ios::binary);
    char header[26] = {};
    if (!in.read(header, sizeof header)) return {0, 0};
    int32_t w = 0, h = 0;
    // In a BMP the width is at byte 18 and the height at byte 22, so 26 bytes are enough. A
    // top-down bitmap stores a negative height, hence the abs in the result.
    std::memcpy(&w, header + 18, 4);
    std::memcpy(&h, header + 22, 4);
    return {w, std::abs(h)};
  }
  std::string Log() {
    // Closes the file before it is read.
    Backend().EndCapture();
    std::ifstream in(folder_ / "frame.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path folder_;
  std::unique_ptr<DeviceState> state_;
};

TEST_F(D3D12CaptureDumps, EverySixtyFourthStepOnOneTargetIsDumpedAtHalfSize) {
  // These are steps 0 to 63. The next clear is step 64 and brings the first dump.
  Clears(64);
  EXPECT_EQ(Backend().CaptureStepDumps(), 0u);
  Clears(1);
  EXPECT_EQ(Backend().CaptureStepDumps(), 1u);
  EXPECT_EQ(Size("step_0064_80200000"), std::make_pair(8, 5));
  // The colour surface changes: the target drawn so far is dumped whole.
  state_->color_target = testing::PlantSurface(kHeaders + 32, kOther, 8, 8);
  Clears(1);
  EXPECT_EQ(Size("0065_80200000"), std::make_pair(16, 10));
  EXPECT_EQ(Backend().CaptureStep(), 66u);
  const std::string log = Log();
  EXPECT_NE(log.find("0000 clear rt 00200000 ds 00000000 flags F0 color FF000000 z 1.000\n"),
            std::string::npos)
      << log;
}

TEST_F(D3D12CaptureDumps, TheTwentyFifthStepDumpOfACaptureIsNotWritten) {
  // 1601 clears run steps 0 to 1600. Step 1536 is the 24th dump and step 1600 would be the 25th,
  // which the limit refuses.
  Clears(64 * 25 + 1);
  EXPECT_EQ(Backend().CaptureStepDumps(), 24u);
  EXPECT_NE(Size("step_1536_80200000").first, 0);
  EXPECT_EQ(Size("step_1600_80200000").first, 0);
}

TEST_F(D3D12CaptureDumps, ASameScaleCopyWritesItsCopyPictureAtTheDestinationsGuestSize) {
  Clears(1);
  const SurfaceRef into = testing::PlantSurface(kHeaders + 32, kOther, 12, 6);
  Backend().CopyRects(&state_->color_target, &into, 0, 0, 0);
  // The clear was step 0 and the copy step 1, so the counter stands at 2 when the picture is
  // named.
  EXPECT_EQ(Size("0002_copy_80300000"), std::make_pair(12, 6));
  const std::string log = Log();
  EXPECT_NE(log.find("0001 copy 00200000 target to 00300000\n"), std::string::npos) << log;
}

TEST_F(D3D12CaptureDumps, DumpTargetNamesThePictureOnlyWhileACaptureRuns) {
  // One clear makes the target exist and moves the counter to 1, the number in both names below.
  Clears(1);
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  Context& context = Backend();
  context.DumpTarget(*target, "motion", 2.0f);
  EXPECT_EQ(Size("0001_motion_80200000"), std::make_pair(16, 10));
  Backend().EndCapture();
  context.DumpTarget(*target, "after", 1.0f);
  // The counter is still 1 after the capture ends, so this is the name the picture would have had.
  EXPECT_EQ(Size("0001_after_80200000").first, 0);
}

}  // namespace
}  // namespace qv::gpu::capture_dumps_test
