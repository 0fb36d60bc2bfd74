/*
 * Presents planted guest surfaces and checks what reaches the back buffer, the swap chain call,
 * the screenshot files and the log. A typical test starts the backend, sets a request flag or a
 * setting, presents, and then looks at the flag, the pixels or the logged lines. Screenshots are
 * compared with a stored golden picture or with the gradient that the test screen pass draws.
 * Where the real result would depend on the machine or the time, the present call, the tearing
 * support and the clock are replaced. The last test leaves Present out and asks for picture copies
 * directly.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/hooks/display.h"
#include "base/hooks/frame_info.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/screen_picture_names.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/golden_picture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/present_fixture.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "runtime/memory.h"

namespace qv::gpu::present_test {
namespace {

namespace fs = std::filesystem;

using testing::D3D12PresentFixture;
using testing::kOtherHeader;
using testing::kOtherPixels;

using D3D12Present = D3D12PresentFixture;

// The gradient of the test screen pass over w x h, as the picture copy draws it.
uint32_t GradientByte(uint32_t x, uint32_t size) {
  // Sampled at the pixel centre: column 40 of 64 gives 40.5 / 64 * 255 = 161.4, so 161.
  return static_cast<uint32_t>(std::lround((x + 0.5) / size * 255.0));
}

TEST_F(D3D12Present, AScreenshotOfAPresentedTargetEqualsItsGolden) {
  ASSERT_TRUE(Start());
  screenshot_.store(true);
  Backend().Present(&colour_);
  // The present takes the request, so one flag gives one screenshot.
  EXPECT_FALSE(screenshot_.load());
  const std::vector<fs::path> files = Screenshots();
  ASSERT_EQ(files.size(), 1u);
  std::vector<uint8_t> bgra;
  ASSERT_TRUE(testing::ReadPngAsBgra(files[0], 64, 48, &bgra));
  EXPECT_TRUE(testing::MatchesGolden("present_screenshot", 64, 48, bgra, 2));
  // Red follows u, green v, at the pixel centres.
  EXPECT_NEAR(bgra[(10 * 64 + 40) * 4 + 2], GradientByte(40, 64), 1u);
  // The pixel starts at byte (10 * 64 + 40) * 4 = 2720, stored as blue, green, red, alpha. Green
  // for row 10 of 48 is 10.5 / 48 * 255 = 55.8, so 56.
  EXPECT_NEAR(bgra[(10 * 64 + 40) * 4 + 1], GradientByte(10, 48), 1u);
  EXPECT_EQ(log_->Count("screenshot: "), 1u);
  EXPECT_TRUE(log_->Has(" (64x48)"));
}

// Run with XBE_D3D12_WORKERS=4: the presented screenshot as the direct recording's.
class D3D12WorkersPresent : public D3D12PresentFixture {
 protected:
  void SetUp() override {
    D3D12PresentFixture::SetUp();
    own_views_ = true;
  }
};

TEST_F(D3D12WorkersPresent, AScreenshotOnFourWorkersEqualsTheDirectGolden) {
  ASSERT_TRUE(Start());
  // With any other number of workers a matching picture would prove nothing about them.
  ASSERT_EQ(Backend().Recorder().WorkerCount(), 4u);
  // Some frames go through the workers first, so the screenshot does not come from the very first
  // one.
  for (int frame = 0; frame < 3; ++frame) Backend().Present(&colour_);
  screenshot_.store(true);
  Backend().Present(&colour_);
  const std::vector<fs::path> files = Screenshots();
  ASSERT_EQ(files.size(), 1u);
  std::vector<uint8_t> bgra;
  ASSERT_TRUE(testing::ReadPngAsBgra(files[0], 64, 48, &bgra));
  // Uses the same golden picture as the test without workers, so both ways of recording have to
  // give the same image.
  EXPECT_TRUE(testing::MatchesGolden("present_screenshot", 64, 48, bgra, 0));
}

TEST_F(D3D12Present, WithFsrChosenAndNoFilesTheNormalPictureIsShownAndSaid) {
  settings::Get().graphics_upscaler = 1;
  ASSERT_TRUE(Start());
  const char line[] =
      "upscaler: FSR is not available: the FSR files (amd_fidelityfx_loader_dx12.dll, "
      "amd_fidelityfx_upscaler_dx12.dll) are not beside the game; the normal picture (Render "
      "resolution) instead";
  // Not yet in the presented-surface history: no motion record, nothing said.
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("upscaler: FSR"), 0u);
  // The loop below depends on this: with the surface in the history, a motion record counts and
  // the upscaler is tried.
  ASSERT_EQ(Backend().PresentedSurfaces()[0], ColourAddress());
  // Several frames, to show that the refusal is said once while each screenshot still holds the
  // normal picture.
  for (int frame = 0; frame < 3; ++frame) {
    WriteMotion();
    screenshot_.store(true);
    Backend().Present(&colour_);
  }
  EXPECT_EQ(log_->Count(line), 1u);
  // The refused upscaler is remembered by the number chosen in the settings.
  EXPECT_EQ(Backend().RefusedUpscaler(), 1);
  const std::vector<fs::path> files = Screenshots();
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& file : files) {
    std::vector<uint8_t> bgra;
    ASSERT_TRUE(testing::ReadPngAsBgra(file, 64, 48, &bgra));
    EXPECT_TRUE(testing::MatchesGolden("present_screenshot", 64, 48, bgra, 2)) << file;
  }
}

TEST_F(D3D12Present, WithoutATargetTheFrameIsBlackAndTheRequestsWait) {
  ASSERT_TRUE(Start());
  // This counter belongs to the process and may already have moved, so the test compares with its
  // value from before the present. The backend's own frame number starts anew.
  const uint32_t presented = hooks::PresentedFrameNumber.load();
  screenshot_.store(true);
  // A surface address of 0 leads to no target, and a screenshot needs one, so the request has to
  // stay set for a later present.
  const PresentInfo none{};
  Backend().Present(&none);
  EXPECT_TRUE(screenshot_.load());
  const std::vector<uint8_t> pixels = BackBufferPixels();
  ASSERT_EQ(pixels.size(), 320u * 240u * 4u);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The three colour bytes joined by OR are 0 only if each of them is 0. Alpha must still be
    // opaque.
    ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << i / 4;
    ASSERT_EQ(pixels[i + 3], 255) << i / 4;
  }
  EXPECT_EQ(Backend().FrameNumber(), 1u);
  EXPECT_EQ(hooks::PresentedFrameNumber.load(), presented + 1);
}

TEST_F(D3D12Present, ThePictureSitsCentredAtTheGameAspect) {
  ASSERT_TRUE(Start());
  // The window changes size after the start, so the next present has to bring the swap chain
  // along. At height 240 a 4:3 picture is 320 wide, which leaves (400 - 320) / 2 = 40 on either
  // side.
  testing::ResizeMainWindow(400, 240);
  Backend().Present(&colour_);
  ASSERT_EQ(Backend().SwapChainWidth(), 400u);
  const std::vector<uint8_t> pixels = BackBufferPixels();
  ASSERT_EQ(pixels.size(), 400u * 240u * 4u);
  // 320 x 240 at 4:3 from x 40: black bands either side, the gradient between.
  const auto at = [&](uint32_t x, uint32_t y) { return &pixels[(y * 400 + x) * 4]; };
  EXPECT_EQ(at(39, 100)[2], 0);
  EXPECT_EQ(at(360, 100)[2], 0);
  // Red is close to 0 at the left edge of the gradient and could not be told from the black band,
  // so blue is checked here.
  EXPECT_NEAR(at(40, 100)[0], 64, 1);
  // The last picture column: 319.5 / 320 * 255 = 254.6.
  EXPECT_NEAR(at(359, 100)[2], 255, 2);
  EXPECT_NEAR(at(200, 0)[1], 0, 1);
}

TEST_F(D3D12Present, TheSyncIntervalFollowsVsyncFastForwardAndDlssFrameGeneration) {
  settings::Get().display_vsync = true;
  ASSERT_TRUE(Start());
  // Presents are recorded and answered with this result, so the interval and flags of each call
  // can be read afterwards.
  RecordPresents(S_OK);
  // Fixes the tearing support, which otherwise depends on the system the test runs on.
  Backend().SetTearingForTest(true);
  Backend().Present(&colour_);
  EXPECT_EQ(presents_.intervals.back(), 1u);
  EXPECT_EQ(presents_.flags.back(), 0u);
  // Fast forward wins over vsync while it is set.
  fast_.store(true);
  Backend().Present(&colour_);
  EXPECT_EQ(presents_.intervals.back(), 0u);
  // DXGI accepts the tearing flag only together with a sync interval of 0.
  EXPECT_EQ(presents_.flags.back(), static_cast<UINT>(DXGI_PRESENT_ALLOW_TEARING));
  fast_.store(false);

  up::testing::SetFrameGenerationKindForTest(3);
  up::testing::SetDlssOptionsSentForTest(true);
  Backend().Present(&colour_);
  // A second present in the same state, to show that the message below is logged once and not per
  // frame.
  Backend().Present(&colour_);
  up::testing::ResetFrameGenerationForTest();
  // Presents 0 and 1 were the vsync and fast forward ones, so 2 and 3 are those with frame
  // generation.
  EXPECT_EQ(presents_.intervals[2], 0u);
  EXPECT_EQ(presents_.intervals[3], 0u);
  EXPECT_EQ(log_->Count("frame generation: DLSS-G on: presented without vsync (sync interval 0, "
                        "tearing allowed); the driver keeps to the screen's refresh"),
            1u);
  // Without tearing the interval stays.
  Backend().SetTearingForTest(false);
  up::testing::SetFrameGenerationKindForTest(3);
  up::testing::SetDlssOptionsSentForTest(true);
  Backend().Present(&colour_);
  up::testing::ResetFrameGenerationForTest();
  // Vsync is still on in the settings and interval 0 was not forced, so it applies again.
  EXPECT_EQ(presents_.intervals.back(), 1u);
}

// The codes come in the order E_FAIL, E_FAIL, E_INVALIDARG, E_FAIL. A repeat of the code before is
// silent, but a return to an earlier code is logged again, hence two lines for the first code and
// one for the other.
TEST_F(D3D12Present, APresentFailureIsLoggedOncePerCode) {
  ASSERT_TRUE(Start());
  RecordPresents(E_FAIL);
  Backend().Present(&colour_);
  Backend().Present(&colour_);
  presents_.result = E_INVALIDARG;
  Backend().Present(&colour_);
  presents_.result = E_FAIL;
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("d3d12: Present failed (80004005)"), 2u);
  EXPECT_EQ(log_->Count("d3d12: Present failed (80070057)"), 1u);
  // A failed present still counts as a frame.
  EXPECT_EQ(Backend().FrameNumber(), 4u);
}

TEST_F(D3D12Present, PresentedSurfacesStayInTheHistoryOnceEach) {
  ASSERT_TRUE(Start());
  const SurfaceRef others[2] = {
      testing::PlantSurface(kOtherHeader, kOtherPixels, 64, 48),
      testing::PlantSurface(kOtherHeader + 0x40, kOtherPixels + 0x40000, 64, 48)};
  const SurfaceRef* order[] = {&colour_,   &others[0], &others[1], &colour_,
                               &others[0], &others[1], &colour_};
  // The colour surface is presented last and yet does not come first in the history: a surface
  // already listed keeps its place, and just a new one is put in front.
  for (const SurfaceRef* surface : order) Backend().Present(surface);
  const std::array<uint32_t, 4> history = Backend().PresentedSurfaces();
  const uint32_t expected[3] = {ColourAddress(), memory::PhysicalToVirtual(kOtherPixels),
                                memory::PhysicalToVirtual(kOtherPixels + 0x40000)};
  for (uint32_t address : expected) {
    EXPECT_EQ(std::count(history.begin(), history.end(), address), 1) << std::hex << address;
  }
  // Newest first.
  EXPECT_EQ(history[0], memory::PhysicalToVirtual(kOtherPixels + 0x40000));
  // Three surfaces leave the fourth place empty, which reads as 0.
  EXPECT_EQ(history[3], 0u);
}

TEST_F(D3D12Present, TheSnapshotRequestAloneWritesOneScreenshot) {
  ASSERT_TRUE(Start());
  snapshot_.store(true);
  Backend().Present(&colour_);
  // The second present finds the request already taken and adds no file.
  Backend().Present(&colour_);
  EXPECT_FALSE(snapshot_.load());
  EXPECT_EQ(Screenshots().size(), 1u);
  // Both at once give one.
  snapshot_.store(true);
  screenshot_.store(true);
  Backend().Present(&colour_);
  // The log was not emptied, so this is the first screenshot plus one for the two requests
  // together.
  EXPECT_EQ(log_->Count("screenshot: "), 2u);
}

TEST_F(D3D12Present, ScreenshotsAreNamedByTheShortNameAndTheClock) {
  ASSERT_TRUE(Start());
  // The last field is milliseconds, which the default file name carries as _042.
  SetScreenPictureClockForTest([] { return LocalClockTime{2026, 12, 17, 9, 5, 7, 42}; });
  std::string short_name = GetGameInfo().short_name;
  std::transform(short_name.begin(), short_name.end(), short_name.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  Backend().SaveScreenshot(*Colour(), "");
  // A given suffix follows the short name directly, with no time added by SaveScreenshot.
  Backend().SaveScreenshot(*Colour(), "_original.png");
  // The clock can go back before the files exist, because the names are made at the time of the
  // call.
  SetScreenPictureClockForTest(nullptr);
  ASSERT_TRUE(FinishImageWrites(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::exists(app::ScreenshotsFolder() / (short_name + "_2026-12-17_09-05-07_042.png")));
  EXPECT_TRUE(fs::exists(app::ScreenshotsFolder() / (short_name + "_original.png")));
  // A name longer than 95 characters is cut there.
  Backend().SaveScreenshot(*Colour(), std::string(120, 'x'));
  // The limit covers the short name too: with one of 3 characters, 92 of the 120 letters remain.
  EXPECT_TRUE(log_->Has(short_name + std::string(95 - short_name.size(), 'x') + " (64x48)"));
}

TEST_F(D3D12Present, AScreenshotThatCannotBeMadeWarns) {
  ASSERT_TRUE(Start());
  D3D12Target* target = Colour();
  ASSERT_NE(target, nullptr);
  // The picture copy is drawn and needs a render target view, so with no slot left there is
  // nothing to read back.
  Backend().TakeAllRtvSlotsForTest();
  Backend().SaveScreenshot(*target, "");
  EXPECT_EQ(log_->Count("screenshot: the frame could not be read back"), 1u);
}

class D3D12PictureCopy : public D3D12PresentFixture {};

TEST_F(D3D12PictureCopy, TheSizeFollowsTheAspectAndTheLimitAndIsNeverHdr) {
  struct Case {
    uint32_t width, height;
    float scale;
    bool widescreen;
    uint32_t limit;
    uint32_t copy_width, copy_height;
  };
  // The target is 480 * 2 = 960 lines high. Widescreen gives 960 * 16 / 9 = 1706.7, so 1707, or
  // 640 at a limit of 360; otherwise 4:3 gives 1280 or 480. A limit of 0 means full height.
  const Case cases[] = {
      {640, 480, 2.0f, true, 0, 1707, 960},
      {640, 480, 2.0f, true, 360, 640, 360},
      {640, 480, 2.0f, false, 360, 480, 360},
      {640, 480, 2.0f, false, 0, 1280, 960},
  };
  // Static, because the hook lambdas capture nothing; the loop changes the value between cases.
  static bool widescreen = false;
  hooks::WidescreenActive.store([] { return widescreen; });
  hooks::GameAspect.store([] { return 16.0f / 9.0f; });
  static float scale = 2.0f;
  hooks::RenderScale.store([](uint32_t) { return scale; });
  ASSERT_TRUE(StartBackend({}, 640, 480));
  const SurfaceRef big = testing::PlantSurface(kOtherHeader, kOtherPixels, 640, 480);
  D3D12Target* target = Backend().GetTarget(big, false);
  ASSERT_NE(target, nullptr);
  // Makes sure the scale hook took effect, since the expected sizes rest on it.
  ASSERT_EQ(target->scaled_height, 960u);
  for (const Case& c : cases) {
    widescreen = c.widescreen;
    Com<ID3D12Resource> picture;
    uint32_t width = 0, height = 0;
    Backend().MakePictureCopy(*target, &picture, c.limit, &width, &height);
    ASSERT_TRUE(picture) << c.limit;
    EXPECT_EQ(width, c.copy_width) << c.limit << " " << c.widescreen;
    EXPECT_EQ(height, c.copy_height) << c.limit << " " << c.widescreen;
    const D3D12_RESOURCE_DESC desc = picture->GetDesc();
    EXPECT_EQ(desc.Width, c.copy_width);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The copy is recorded but perhaps not yet carried out by the GPU, so the picture must outlive
    // this turn of the loop.
    Backend().KeepAlive(Com<IUnknown>(std::move(picture)));
  }
  // Without a view slot there is none, the size still told.
  Backend().TakeAllRtvSlotsForTest();
  Com<ID3D12Resource> picture;
  uint32_t width = 0, height = 0;
  Backend().MakePictureCopy(*target, &picture, 360, &width, &height);
  EXPECT_FALSE(picture);
  // A caller therefore has to test the picture and not the size, as KeepHistoryPicture does.
  EXPECT_EQ(height, 360u);
}

}  // namespace
}  // namespace qv::gpu::present_test
