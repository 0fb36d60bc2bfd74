#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gpu/up/testing/vendor_tree_win.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu::up::frame_generation_win_test {
namespace {

using testing::VendorTree;

// Runs a start with null window, device and queue, which is enough because these starts end in a
// refusal or reach only fake libraries. Each run also checks that the swap chain pointer was left
// null.
class FrameGenerationStart : public VendorTree {
 protected:
  bool Start(DXGI_FORMAT format, std::string& reason) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Format = format;
    desc.BufferCount = 3;
    IDXGISwapChain1* chain = nullptr;
    const bool started =
        StartFrameGeneration(nullptr, desc, nullptr, nullptr, nullptr, &chain, &reason);
    EXPECT_EQ(chain, nullptr);
    return started;
  }
};

// One settings object is changed throughout, so each step builds on the one before.
TEST_F(FrameGenerationStart, SettingsAndEachVendorsFirstRefusal) {
  std::string reason;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason, "off");

  settings::Settings& config = settings::Get();
  config.graphics_frame_generation = 1;
  // Upscaler 0 has no matching vendor and falls to the default case.
  config.graphics_upscaler = 0;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "frame generation goes with an upscaler: choose AMD FSR, Intel XeSS or NVIDIA DLSS "
            "under Upscaler");

  // HDR is refused before any file is looked for: the one in the upscalers folder would
  // otherwise steer the DLL search.
  PlaceText("upscalers/libxess_fg.dll");
  config.graphics_upscaler = 3;
  EXPECT_FALSE(Start(DXGI_FORMAT_R16G16B16A16_FLOAT, reason));
  EXPECT_EQ(reason,
            "XeSS frame generation does not take the HDR picture (scRGB): turn HDR off to use it");
  // An empty DLL directory shows that the HDR refusal came before any file lookup.
  EXPECT_EQ(DllDirectory(), L"");
  // With an ordinary format the same setup gets as far as the file check, where libxell.dll is
  // still absent: one file of the pair is not enough.
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "the XeSS frame generation files (libxess_fg.dll, libxell.dll) are not beside the "
            "game");

  config.graphics_upscaler = 1;
  // Four is above FSR's 2x, so the notice is logged, and the start still goes on to the file check
  // that refuses it.
  config.graphics_frame_generation_frames = 4;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason, "amd_fidelityfx_framegeneration_dx12.dll is not beside the game");
  EXPECT_TRUE(log_->Has(
      "frame generation: FSR makes one frame between each two drawn (2x); 4x is for XeSS on "
      "Intel cards and DLSS"));

  config.graphics_upscaler = 2;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason, "DLSS was not started");
  // None of the refused starts above may leave a kind behind.
  EXPECT_FALSE(FrameGenerationOn());
  EXPECT_STREQ(FrameGenerationName(), "off");
}

// The frame generation library is checked first and the files of LoadFsr second, so placing them
// in that order brings out each refusal in turn.
TEST_F(FrameGenerationStart, FsrWithItsFilesStopsAtTheMissingHeaders) {
  settings::Get().graphics_frame_generation = 1;
  settings::Get().graphics_upscaler = 1;
  PlaceText("game/amd_fidelityfx_framegeneration_dx12.dll");
  std::string reason;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "the FSR files (amd_fidelityfx_loader_dx12.dll, amd_fidelityfx_upscaler_dx12.dll) "
            "are not beside the game");
  // The frame count was not raised in this test, so the notice about 2x must stay out of the log.
  EXPECT_FALSE(log_->Has("(2x)"));
  PlaceFake("full", "game/amd_fidelityfx_loader_dx12.dll");
  // A text file is enough here, as the upscaler library only has to be present for this start to
  // get past LoadFsr.
  PlaceText("game/amd_fidelityfx_upscaler_dx12.dll");
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "FSR frame generation is not part of this build (it was made without the FidelityFX "
            "headers)");
}

TEST_F(FrameGenerationStart, XessFilesLoadingAndXell) {
  settings::Get().graphics_frame_generation = 1;
  settings::Get().graphics_upscaler = 3;
  std::string reason;
  // Text files pass the existence check but are not libraries, so it is LoadLibraryW that fails.
  PlaceText("upscalers/libxess_fg.dll");
  PlaceText("game/libxell.dll");
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "libxess_fg.dll or libxell.dll could not be loaded (they need the Microsoft Visual "
            "C++ 2015-2022 runtime)");

  // The failed loads left both handles null, so the next start loads afresh. The text files are
  // removed so that the lookup can only find the fakes, and this one lacks some of the frame
  // generation functions.
  const auto fg = PlaceFake("no_xess_optimal", "game/upscalers/libxess_fg.dll");
  const auto xell = PlaceFake("full", "upscalers/libxell.dll");
  std::filesystem::remove(root_ / "game/libxell.dll");
  std::filesystem::remove(root_ / "upscalers/libxess_fg.dll");
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason, "libxess_fg.dll or libxell.dll lacks the XeSS frame generation functions");
}

TEST_F(FrameGenerationStart, XellStartsAndIsTornDownBeforeTheMissingHeaders) {
  settings::Get().graphics_frame_generation = 1;
  settings::Get().graphics_upscaler = 3;
  const auto fg = PlaceFake("full", "upscalers/libxess_fg.dll");
  const auto xell = PlaceFake("full", "game/upscalers/libxell.dll");
  std::string reason;
  // Loaded here so the record can be set before the start looks at it.
  HMODULE module = LoadLibraryW(xell.c_str());
  ASSERT_NE(module, nullptr);
  // The start loads the same path and so gets this same module, which makes its calls show up in
  // this record.
  testing::FakeVendorRecord* record = RecordOf(xell);
  record->xell_create_result = 7;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "XeLL (Intel's latency reduction, which XeSS frame generation needs) could not start "
            "(error 7)");
  // A create that failed gave no context, so there is nothing to destroy.
  EXPECT_EQ(record->xell_destroys, 0);

  record->xell_create_result = 0;
  EXPECT_FALSE(Start(DXGI_FORMAT_B8G8R8A8_UNORM, reason));
  EXPECT_EQ(reason,
            "XeSS frame generation is not part of this build (it was made without the XeSS "
            "headers)");
  // The failed create counts as well: two calls, of which only the second made a context for the
  // teardown to destroy.
  EXPECT_EQ(record->xell_creates, 2);
  EXPECT_EQ(record->xell_destroys, 1);
  // No XeSS context was ever made, so its destroy function must not have been called.
  EXPECT_EQ(RecordOf(fg)->xefg_destroys, 0);
  EXPECT_FALSE(FrameGenerationOn());
  FreeLibrary(module);
}

TEST_F(VendorTree, PresentCountsAndTheSummaryEverySixHundred) {
  // Only the kind is set: the counting and the summary need no FSR context.
  testing::SetFrameGenerationKindForTest(1);
  EXPECT_TRUE(FrameGenerationOn());
  EXPECT_STREQ(FrameGenerationName(), "AMD FSR");
  FrameGenerationInputs xess_frame;
  xess_frame.upscalerKind = 3;
  xess_frame.reset = 1;
  // An XeSS frame while FSR is the kind counts as one pause. Its reset flag is not counted, hence
  // "1 paused, 0 resets" below.
  EXPECT_FALSE(FrameGenerationFrame(nullptr, xess_frame));
  for (int i = 0; i < 599; ++i) LogFrameGenerationStats(4);
  EXPECT_FALSE(log_->Has("last 600 presents"));
  LogFrameGenerationStats(4);
  EXPECT_EQ(log_->Count("last 600 presents"), 1u);
  EXPECT_TRUE(
      log_->Has("frame generation: AMD FSR, paused, 2x; last 600 presents: 0 prepared, 1 paused, 0 "
                "resets"));

  FrameGenerationInputs fsr_frame;
  fsr_frame.upscalerKind = 1;
  fsr_frame.reset = 1;
  // The upscaler matches this time, so the reset is counted although the frame is not prepared.
  EXPECT_FALSE(FrameGenerationFrame(nullptr, fsr_frame));  // no swap-chain context
  EXPECT_FALSE(FrameGenerationFrame(nullptr, xess_frame));
  EXPECT_FALSE(FrameGenerationFrame(nullptr, xess_frame));
  // 119 presents among the other events, then 480 alone: the 1199th.
  for (int i = 0; i < 599; ++i) LogFrameGenerationStats(i % 5);
  for (int i = 0; i < 480; ++i) LogFrameGenerationStats(4);
  EXPECT_EQ(log_->Count("last 600 presents"), 1u);
  // The 1200th present brings the second summary, with only the two pauses and the one reset that
  // came after the first.
  LogFrameGenerationStats(4);
  EXPECT_EQ(log_->Count("last 600 presents"), 2u);
  EXPECT_TRUE(
      log_->Has("frame generation: AMD FSR, paused, 2x; last 600 presents: 0 prepared, 2 paused, 1 "
                "resets"));
  // Two stretches of 600 presents, each event 4 moving the id by one; the other events left it
  // alone.
  EXPECT_EQ(testing::PresentIdForTest(), 1200u);
}

TEST_F(VendorTree, WithoutAKindOnlyThePresentIdMoves) {
  // Of the events 0 to 4 only the last moves the id, and the extra 4 makes it 2.
  for (uint32_t event = 0; event < 5; ++event) LogFrameGenerationStats(event);
  LogFrameGenerationStats(4);
  EXPECT_EQ(testing::PresentIdForTest(), 2u);
  FrameGenerationInputs frame;
  frame.upscalerKind = 1;
  // The upscaler does not match kind 0, but a pause is counted only while a kind is set.
  EXPECT_FALSE(FrameGenerationFrame(nullptr, frame));
  for (int i = 0; i < 600; ++i) LogFrameGenerationStats(4);
  EXPECT_FALSE(log_->Has("frame generation"));
  EXPECT_FALSE(DlssFrameGenerationOn());
  // Every teardown is a no-op without contexts.
  ResetFrameGeneration();
  SuspendFrameGeneration();
  StopFrameGeneration();
  DestroyFrameGeneration();
  EXPECT_FALSE(FrameGenerationOn());
}

TEST_F(VendorTree, DlssMarkersSkipWhileAWaiterCounts) {
  const auto fake = PlaceFake("full", "game/sl.interposer.dll");
  HMODULE module = LoadLibraryW(fake.c_str());
  ASSERT_NE(module, nullptr);
  testing::FakeVendorRecord* record = RecordOf(fake);
  testing::SetStreamlineStartedForTest(true, module);
  testing::SetFrameGenerationKindForTest(3);
  EXPECT_STREQ(FrameGenerationName(), "NVIDIA DLSS");

  // A counted waiter makes LatencyMarker return before it asks for a single token.
  testing::AddLockWaiterForTest(1);
  LatencyMarker();
  EXPECT_EQ(record->sl_tokens, 0);
  testing::AddLockWaiterForTest(-1);

  LatencyMarker();
  // One token for the presented frame and one for the next, each with one marker, and a single
  // sleep between them.
  EXPECT_EQ(record->sl_tokens, 2);
  EXPECT_EQ(record->sl_markers, 2);
  EXPECT_EQ(record->sl_sleeps, 1);

  // Present events 1 to 4 each set one marker; 0 sets none; 4 moves the present id.
  for (uint32_t event = 0; event < 5; ++event) LogFrameGenerationStats(event);
  // The two markers from LatencyMarker plus one for each of the events 1 to 4.
  EXPECT_EQ(record->sl_markers, 6);
  EXPECT_EQ(testing::PresentIdForTest(), 1u);

  // A DLSS frame without frame token support stops silently; with one it still has no
  // options to send in this build.
  FrameGenerationInputs frame;
  // Upscaler 2 translates to kind 3, so this frame passes the kind check and reaches the DLSS
  // case.
  frame.upscalerKind = 2;
  EXPECT_FALSE(FrameGenerationFrame(nullptr, frame));

  DestroyFrameGeneration();
  EXPECT_FALSE(FrameGenerationOn());
  // With the kind back at 0 the call does nothing, so the sleep count stays at 1.
  LatencyMarker();
  EXPECT_EQ(record->sl_sleeps, 1);
  // Streamline's state was given this module, so it is reset before the module is freed.
  testing::ResetStreamlineForTest();
  FreeLibrary(module);
}

}  // namespace
}  // namespace qv::gpu::up::frame_generation_win_test
