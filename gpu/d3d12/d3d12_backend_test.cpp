/*
 * Tests the Direct3D 12 backend by starting it on a test window and checking its log lines, its
 * public state and pixels read back from the GPU. Start tests put settings and a seam of
 * replacement functions in place before the start, because the backend takes both in while
 * starting; the context tests begin with a backend already running. The plain tests near the end
 * run without a device. File-level globals feed the seam functions, and the settings and frame
 * counters are shared by the whole process, so tests restore them or compare against a value read
 * first.
 */
#include "gpu/d3d12/d3d12_backend.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/dred.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/state/backend_factory.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu::d3d12_backend_test {
namespace {

using testing::D3D12Fixture;

// Each channel is a whole number of 255ths, so an 8-bit target stores it exactly: 51/255 is 0.2,
// and 0.2 * 255 is 51 again. Keep the two arrays in step, since the read-back comparison allows no
// tolerance.
constexpr float kColour[4] = {51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f, 1.0f};
constexpr uint8_t kColourBytes[4] = {51, 102, 204, 255};

// Every texel of a 4-byte-per-texel picture equals the colour.
bool AllTexels(const std::vector<uint8_t>& pixels, const uint8_t colour[4]) {
  // A read-back that gave nothing must fail; without this line the loop would compare no texels
  // and report success.
  if (pixels.empty()) return false;
  // The size has to be a multiple of 4, or the last comparison would read beyond the vector.
  for (size_t at = 0; at < pixels.size(); at += 4) {
    if (std::memcmp(pixels.data() + at, colour, 4) != 0) return false;
  }
  return true;
}

// Leaves the start to each test, so that settings, seam and window can be arranged first.
class D3D12Start : public D3D12Fixture {
 protected:
  void TearDown() override {
    // The settings are one shared object; putting the defaults back keeps one test's HDR or
    // upscaler choice out of the next start.
    settings::Get() = settings::Settings{};
    D3D12Fixture::TearDown();
  }
};

TEST_F(D3D12Start, StartsOnTheWindowAndReleasesWhatItMade) {
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has("D3D12 adapter: ")) << log_->Text();
  EXPECT_TRUE(log_->Has("d3d12: commands recorded on 0 worker threads"));
  EXPECT_TRUE(log_->Has("d3d12: 640x480 guest, 320x240 window, render scale 1.000 (1.00 across)"))
      << log_->Text();
  EXPECT_FALSE(log_->Has("error: "));

  D3D12Backend& backend = Backend();
  EXPECT_EQ(backend.BackBufferFormat(), kFormatBgra8);
  for (uint32_t i = 0; i < kSwapChainBuffers; ++i) EXPECT_NE(backend.BackBuffer(i), nullptr);
  // The free list is used from its back like a stack and filled in descending order, 1023 at the
  // front down to 0 at the back.
  ASSERT_EQ(backend.FreeRtvSlots().size(), kRtvFreeSlots);
  EXPECT_EQ(backend.FreeRtvSlots().back(), 0u) << "slot 0 is taken first";
  EXPECT_EQ(backend.FreeRtvSlots().front(), 1023u);
  ASSERT_EQ(backend.FreeDsvSlots().size(), kDsvHeapDescriptors);
  EXPECT_EQ(backend.FreeDsvSlots().back(), 0u);
  for (uint32_t i = 0; i < kFrameSlots; ++i) {
    EXPECT_NE(backend.Slot(i).mapped, nullptr);
    EXPECT_NE(backend.Slot(i).gpu_address, 0u);
    // Nothing has been submitted yet, so 0 means there is no fence value to wait for on this slot.
    EXPECT_EQ(backend.Slot(i).fence_value, 0u);
  }
  EXPECT_NE(backend.RootSignature(), nullptr);
  EXPECT_FALSE(backend.RampDirty());
  uint32_t width = 0, height = 0;
  backend.GuestSize(&width, &height);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_TRUE(backend.OcclusionAvailable());

  // Every object the backend made holds the device: once the backend is gone, only the
  // test's own reference is left. That one is not given back: Wine's runtime faults when a
  // device outlives its factory.
  ID3D12Device* device = backend.Device();
  // Taken before the drop, so the pointer stays valid after the backend has released its own
  // references.
  device->AddRef();
  DropBackend();
  // COM offers no way to read a reference count, so an extra AddRef is paired with Release, which
  // returns what remains. Anything above 1 means an object of the backend is still alive and
  // holding the device.
  device->AddRef();
  EXPECT_EQ(device->Release(), 1u);
}

TEST_F(D3D12Start, WithoutAMainWindowThereIsNoSwapChain) {
  testing::CloseMainWindow();
  EXPECT_FALSE(StartBackend());
  EXPECT_TRUE(log_->Has("error: d3d12: no swap chain")) << log_->Text();
}

TEST_F(D3D12Start, AMissingLibraryIsNamedWithItsErrorCode) {
  D3D12StartSeam seam;
  // 126 is the Windows code for a module that was not found. The log line says d3d12.dll even
  // though the seam asked for another name.
  seam.library = L"qv_no_such_d3d12.dll";
  EXPECT_FALSE(StartBackend(seam));
  EXPECT_TRUE(log_->Has("d3d12: d3d12.dll not found (error 126), Direct3D 12 unavailable"))
      << log_->Text();
}

TEST_F(D3D12Start, ALibraryWithoutTheEntryPointsIsRefused) {
  D3D12StartSeam seam;
  // A library that surely loads but exports neither function, which gets the start past loading
  // and into the entry point check.
  seam.library = L"kernel32.dll";
  EXPECT_FALSE(StartBackend(seam));
  EXPECT_TRUE(
      log_->Has("d3d12: d3d12.dll lacks D3D12CreateDevice or "
                "D3D12SerializeRootSignature, Direct3D 12 unavailable"))
      << log_->Text();
}

// The machine the adapter seam describes.
Com<IDXGIAdapter1> g_real_adapter;
// Makes the adapter listing below report failure, which sends the start to the default adapter.
bool g_no_factory6 = false;

// Lists the usable adapter last, so the choice has to pass over a broken one and a software one to
// reach it. The real adapter is fetched once and kept in the global for later cases.
bool MadeUpAdapters(IDXGIFactory4* factory, std::vector<D3D12AdapterRecord>* out) {
  if (g_no_factory6) return false;
  if (!g_real_adapter) factory->EnumAdapters1(0, g_real_adapter.Put());
  // Memory is given in bytes: 512ull << 20 appears in the log as 512 MB. The empty last field is
  // what marks a record as unable to run in the check below.
  D3D12AdapterRecord broken{L"Broken GPU", 256ull << 20, false, {}};
  D3D12AdapterRecord software{L"Soft GPU", 0, true, {}};
  D3D12AdapterRecord real{L"Wine GPU", 512ull << 20, false, g_real_adapter};
  out->push_back(std::move(broken));
  out->push_back(std::move(software));
  out->push_back(std::move(real));
  return true;
}

bool OnlyRealAdaptersRun(const D3D12AdapterRecord& record) {
  return static_cast<bool>(record.adapter);
}

// Refuses a named adapter but creates a real device for a null one, so the first attempt fails and
// the fallback to the default adapter succeeds.
HRESULT NoDeviceOnAChosenAdapter(IUnknown* adapter, ID3D12Device** device) {
  if (adapter != nullptr) return E_FAIL;
  Com<IDXGIAdapter1> none;
  using CreateFn = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
  auto create = reinterpret_cast<CreateFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"d3d12.dll"), "D3D12CreateDevice")));
  return create(nullptr, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                reinterpret_cast<void**>(device));
}

TEST_F(D3D12Start, AdapterChoice) {
  struct Case {
    const char* what;
    bool no_factory6;
    bool fail_chosen_device;
    const char* adapter_line;
    bool skipped_line;
  };
  // In the last case the listing itself works, so the broken adapter is still reported as skipped
  // and just the device creation falls back. Without the listing there are no records, hence no
  // skipped line.
  const Case cases[] = {
      {"the first that runs", false, false, "D3D12 adapter: Wine GPU, 512 MB video memory", true},
      {"no factory 6", true, false, "D3D12 adapter: default, 0 MB video memory", false},
      {"the chosen one fails", false, true, "D3D12 adapter: default, 0 MB video memory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.reset();
    // A new capture for each case; otherwise a line from an earlier case could satisfy or break
    // the checks of this one.
    log_.emplace(1);
    g_no_factory6 = c.no_factory6;
    D3D12StartSeam seam;
    seam.adapters = &MadeUpAdapters;
    seam.can_run = &OnlyRealAdaptersRun;
    if (c.fail_chosen_device) seam.create_device = &NoDeviceOnAChosenAdapter;
    ASSERT_TRUE(StartBackend(seam)) << log_->Text();
    EXPECT_TRUE(log_->Has(c.adapter_line)) << log_->Text();
    EXPECT_EQ(log_->Has("D3D12: Broken GPU can't run Direct3D 12 (skipped)"), c.skipped_line);
    // The software adapter is passed over without a log line, unlike the broken one.
    EXPECT_FALSE(log_->Has("Soft GPU"));
    // In both fallback cases no listed adapter is in use, and no driver version is logged.
    if (c.no_factory6 || c.fail_chosen_device) {
      EXPECT_FALSE(log_->Has("D3D12 driver version"));
    }
    DropBackend();
  }
  // The global would otherwise hold the adapter beyond this test.
  g_real_adapter.Reset();
}

bool g_screen_hdr = false;
bool g_colour_space = true;
// Leaves the peak unwritten, which is why the expected line speaks of a peak of 0 nits.
bool ScreenHdr(HWND /*window*/, float* /*peak*/) {
  return g_screen_hdr;
}
bool ColourSpace(IDXGISwapChain3* /*swap_chain*/, DXGI_COLOR_SPACE_TYPE /*space*/) {
  return g_colour_space;
}
int g_swap_chain_tries = 0;
// Fails a description that asks for the waitable object and passes any other to the real factory,
// so a start succeeds only if it tries again without the flag.
HRESULT NoWaitableSwapChain(IDXGIFactory4* factory, ID3D12CommandQueue* queue, HWND window,
                            const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** swap_chain) {
  ++g_swap_chain_tries;
  if ((desc->Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) != 0) return E_FAIL;
  return factory->CreateSwapChainForHwnd(queue, window, desc, nullptr, nullptr, swap_chain);
}

TEST_F(D3D12Start, HdrScreenStates) {
  struct Case {
    const char* what;
    bool screen_hdr;
    bool colour_space;
    const char* line;
    uint32_t format;
  };
  // HDR needs both answers to be yes: a screen in HDR mode and a swap chain that accepts the
  // colour space. If either is no, the start still succeeds, with the 8-bit format instead of the
  // 16-bit float one.
  const Case cases[] = {
      {"screen off", false, true,
       "d3d12: HDR is on in the settings, but this screen has HDR off (or none): the normal "
       "picture",
       kFormatBgra8},
      {"screen on", true, true,
       "d3d12: HDR on (the screen reports a peak of 0 nits; highlights up to 500, paper white "
       "500)",
       kFormatRgba16f},
      {"no colour space", true, false,
       "d3d12: HDR could not be set up on this screen: the normal picture", kFormatBgra8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.reset();
    log_.emplace(1);
    settings::Get().graphics_hdr = true;
    // Deliberately out of order, with paper white above the peak. The expected line shows 500 for
    // both: 600 is brought down, and the peak of 300 is raised so that it does not lie below paper
    // white.
    settings::Get().graphics_hdr_paper_white = 600;
    settings::Get().graphics_hdr_peak = 300;
    g_screen_hdr = c.screen_hdr;
    g_colour_space = c.colour_space;
    D3D12StartSeam seam;
    seam.screen_hdr = &ScreenHdr;
    seam.take_colour_space = &ColourSpace;
    ASSERT_TRUE(StartBackend(seam)) << log_->Text();
    EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
    EXPECT_EQ(Backend().BackBufferFormat(), c.format);
    DropBackend();
  }
}

TEST_F(D3D12Start, SwapChainRetryBrightnessAndScale) {
  D3D12StartSeam seam;
  seam.create_swap_chain = &NoWaitableSwapChain;
  ASSERT_TRUE(StartBackend(seam)) << log_->Text();
  // One try with the waitable flag, which is refused, and one without it.
  EXPECT_EQ(g_swap_chain_tries, 2);
  EXPECT_EQ(Backend().SwapChainFlags() & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT, 0u);
  // The queue limit depends on the waitable object, so the line about it must not appear after the
  // retry.
  EXPECT_FALSE(log_->Has("at most 2 frames"));
  EXPECT_FALSE(log_->Has("no swap chain"));

  // With the waitable flag the limit line is written.
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has("d3d12: at most 2 frames queued for the screen")) << log_->Text();

  struct Case {
    float brightness;
    bool dirty;
  };
  // 1.0005 is close enough to 1 to count as unchanged, so the ramp stays zeroed and clean. 1.2
  // marks it dirty.
  for (const Case& c : {Case{1.0005f, false}, Case{1.2f, true}}) {
    SCOPED_TRACE(c.brightness);
    settings::Get().graphics_brightness = c.brightness;
    ASSERT_TRUE(StartBackend());
    EXPECT_EQ(Backend().RampDirty(), c.dirty);
    const auto& ramp = Backend().Ramp();
    // The ramp holds three runs of 256 entries, starting at 0, 256 and 512. Even at brightness 1.2
    // entry 17 of the second run holds 17: the table is the identity, and the brightness is not
    // worked into it.
    EXPECT_EQ(ramp[255], c.dirty ? 255 : 0);
    EXPECT_EQ(ramp[256 + 17], c.dirty ? 17 : 0);
    EXPECT_EQ(ramp[512 + 200], c.dirty ? 200 : 0);
  }
  settings::Get().graphics_brightness = 1.0f;

  settings::Get().graphics_upscaler = 1;
  // With the upscaler on and these sizes, the scale must come out as exactly 1.
  ASSERT_TRUE(StartBackend({}, 640, 0));
  EXPECT_EQ(Backend().RenderScale(), 1.0f);
  settings::Get().graphics_upscaler = 0;
}

// No vendor library is here and the tests run under Wine: the two availability lines a
// player without the files meets, and the start goes on with its own swap chain.
TEST_F(D3D12Start, UpscalerAndFrameGenerationAvailabilityUnderWine) {
  settings::Get().graphics_upscaler = 2;
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(log_->Has("upscaler: DLSS is not available: DLSS is not used under Wine or Proton"))
      << log_->Text();
  DropBackend();

  settings::Get().graphics_upscaler = 1;
  settings::Get().graphics_frame_generation = 1;
  ASSERT_TRUE(StartBackend());
  EXPECT_TRUE(
      log_->Has("frame generation: not available: "
                "amd_fidelityfx_framegeneration_dx12.dll is not beside the game"))
      << log_->Text();
  // The request in the settings is not enough to turn frame generation on; with the library absent
  // it stays off and the ordinary back buffers are there.
  EXPECT_FALSE(up::FrameGenerationOn());
  EXPECT_NE(Backend().BackBuffer(0), nullptr);
}

class D3D12Context : public D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test here goes on without a
    // started backend.
    ASSERT_TRUE(StartBackend());
  }
};

TEST_F(D3D12Context, AClearThroughTheCommandListReadsBackExactlyItsColour) {
  D3D12Backend& backend = Backend();
  Com<ID3D12Resource> target = testing::MakeTarget(backend.Device(), 8, 4);
  ASSERT_TRUE(target);
  // The caller keeps the resource's state. Reading pixels moves the target to the copy source
  // state and writes that back here, so a later clear needs a transition first.
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  testing::ClearTarget(backend, target.Get(), kColour);
  EXPECT_TRUE(AllTexels(testing::ReadPixels(backend, target.Get(), &state), kColourBytes));
  EXPECT_EQ(state, D3D12_RESOURCE_STATE_COPY_SOURCE);
}

TEST_F(D3D12Context, TransitionsAndKeepAlive) {
  D3D12Backend& backend = Backend();
  Com<ID3D12Resource> target = testing::MakeTarget(backend.Device(), 4, 4);
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  // The counter runs on, so the checks compare with this starting value.
  const uint64_t barriers = backend.DrawState().barrier_count;
  backend.Transition(target.Get(), &state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  EXPECT_EQ(backend.DrawState().barrier_count, barriers) << "the same state records nothing";
  backend.Transition(target.Get(), &state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  EXPECT_EQ(backend.DrawState().barrier_count, barriers + 1);
  EXPECT_EQ(state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  backend.Transition(target.Get(), &state, D3D12_RESOURCE_STATE_RENDER_TARGET);

  // Released at a flush with waiting, in the same frame.
  std::atomic<int> released{0};
  backend.KeepAlive(Com<IUnknown>(new testing::FakeComObject(&released)));
  EXPECT_EQ(released.load(), 0);
  backend.Flush();
  EXPECT_EQ(released.load(), 1);

  // Released when its slot comes round again after its fence, three presents later.
  backend.KeepAlive(Com<IUnknown>(new testing::FakeComObject(&released)));
  // With three frame slots, the object is held by slot 0. The first two presents move to slots 1
  // and 2 and leave it alone; the third returns to slot 0, whose work is then finished, and lets
  // it go.
  const PresentInfo info{};
  backend.Present(&info);
  backend.Present(&info);
  EXPECT_EQ(released.load(), 1);
  backend.Present(&info);
  EXPECT_EQ(released.load(), 2);
  // Three presents make frame 3; the flush before them did not count as a frame.
  EXPECT_EQ(backend.FrameNumber(), 3u);
}

TEST_F(D3D12Context, SubmissionFenceValuesAndAFailedClose) {
  D3D12Backend& backend = Backend();
  // Nothing recorded still signals.
  backend.Submit(false);
  EXPECT_EQ(backend.LastFenceValue(), 1u);
  backend.WaitFence(1);
  EXPECT_GE(backend.Fence()->GetCompletedValue(), 1u);

  const PresentInfo info{};
  backend.Present(&info);  // slot 0 takes 2
  backend.Present(&info);  // slot 1 takes 3
  backend.Present(&info);  // slot 2 takes 4
  EXPECT_EQ(backend.Slot(0).fence_value, 2u);
  EXPECT_EQ(backend.Slot(1).fence_value, 3u);
  EXPECT_EQ(backend.Slot(2).fence_value, 4u);

  Com<ID3D12Resource> target = testing::MakeTarget(backend.Device(), 4, 4);
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  const float black[4] = {0, 0, 0, 1};
  testing::ClearTarget(backend, target.Get(), black);
  // Puts black on the target for good, so the outcome of the dropped list can be told apart from a
  // clear that ran.
  backend.Flush();

  // A list whose close failed is left out: its clear never reaches the target.
  testing::ClearTarget(backend, target.Get(), kColour);
  // The list about to be dropped holds the clear but no transition of this target, so the tracked
  // state still matches the GPU afterwards.
  backend.FailNextCloseForTest(E_FAIL);
  const uint64_t before = backend.LastFenceValue();
  backend.Flush();
  // Skipping the signal would leave anyone waiting for this value stuck; the flush itself waits
  // for it.
  EXPECT_EQ(backend.LastFenceValue(), before + 1) << "the fence is still signalled";
  EXPECT_EQ(log_->Count("error: d3d12: a command list could not be closed (80004005)"), 1u);
  const uint8_t black_bytes[4] = {0, 0, 0, 255};
  EXPECT_TRUE(AllTexels(testing::ReadPixels(backend, target.Get(), &state), black_bytes));

  backend.FailNextCloseForTest(E_FAIL);
  backend.Flush();
  EXPECT_EQ(log_->Count("could not be closed"), 1u) << "once in the run";

  // The read-back left the target as a copy source. This clear then shows that recording works
  // normally again after two failed closes.
  backend.Transition(target.Get(), &state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  testing::ClearTarget(backend, target.Get(), kColour);
  EXPECT_TRUE(AllTexels(testing::ReadPixels(backend, target.Get(), &state), kColourBytes));
}

// Handed to the slice callback as its user pointer: which value to signal, at which slice, and how
// many slices were seen.
struct SliceSignal {
  ID3D12Fence* fence;
  uint64_t value;
  uint32_t at_slice;
  uint32_t slices_seen;
};

// Signals the fence from the CPU in the middle of the wait, in place of a GPU that finishes late.
// The index counts from 0, hence the + 1.
void SignalAtSlice(uint32_t index, void* user) {
  auto* signal = static_cast<SliceSignal*>(user);
  signal->slices_seen = index + 1;
  if (index == signal->at_slice) signal->fence->Signal(signal->value);
}

TEST_F(D3D12Context, FenceWaitsInSlicesAndWarnsOnceAfterTheFifth) {
  D3D12Backend& backend = Backend();
  struct Case {
    uint32_t at_slice;
    bool warning;
  };
  for (const Case& c : {Case{1, false}, Case{7, true}}) {
    SCOPED_TRACE(c.at_slice);
    // Lies well beyond any value submitted so far, so nothing but the callback can end the wait.
    const uint64_t value = backend.Fence()->GetCompletedValue() + 100;
    SliceSignal signal{backend.Fence(), value, c.at_slice, 0};
    // Slices of 1 ms keep the test quick. The warning is tied to the number of slices, so it still
    // says 10 s, which is five slices of the normal 2000 ms.
    backend.SetFenceSlicesForTest(1, &SignalAtSlice, &signal);
    backend.WaitFence(value);
    EXPECT_EQ(signal.slices_seen, c.at_slice + 1);
    EXPECT_EQ(log_->Count("d3d12: the GPU has been busy with one frame for 10 s (still waiting)"),
              c.warning ? 1u : 0u);
  }
  // Restores the normal slice length and removes the pointer to a local that no longer exists,
  // before teardown can wait on the fence.
  backend.SetFenceSlicesForTest(2000, nullptr, nullptr);
}

TEST_F(D3D12Context, TheDescriptorRingSubmitsBeforeItWraps) {
  D3D12Backend& backend = Backend();
  struct Case {
    uint32_t wrap;
    bool line;
  };
  for (const Case& c :
       {Case{1, true}, Case{2, true}, Case{3, true}, Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.wrap);
    const uint32_t slot = backend.CurrentSlot();
    const DescriptorTable first = backend.TakeDescriptors(4);
    // The table lands at the start of the slot's own range, which shows that the cursor was back
    // at 0 from the previous round.
    EXPECT_EQ(first.index, slot * kRingDescriptorsPerSlot);
    // Fills the slot in fours until less than the required room is left. Up to then EnsureRingRoom
    // must not submit, so the next call is the one that wraps.
    while (kRingDescriptorsPerSlot - backend.Slot(slot).descriptor_cursor >= kRingRoomNeeded) {
      backend.EnsureRingRoom();
      backend.TakeDescriptors(4);
    }
    const uint64_t fence = backend.LastFenceValue();
    backend.EnsureRingRoom();
    EXPECT_EQ(backend.LastFenceValue(), fence + 1) << "submitted";
    EXPECT_GE(backend.Fence()->GetCompletedValue(), fence + 1) << "and waited for";
    EXPECT_EQ(backend.Slot(slot).descriptor_cursor, 0u);
    // -1 stands for no table. The ring range starts over, so an index remembered from before must
    // not be reused.
    EXPECT_EQ(backend.DrawState().last_ring_table, -1);
    // The message is written for the first four wraps only: the fifth still wraps but the count
    // stays at 4.
    EXPECT_EQ(log_->Count("d3d12: descriptor ring wrapped within a frame"), c.line ? c.wrap : 4u);
  }
}

TEST_F(D3D12Context, ATakeSpansAWholeViewTableAndNeverReachesPastItsSlot) {
  D3D12Backend& backend = Backend();
  backend.Submit(true);
  const uint32_t slot = backend.CurrentSlot();
  struct Case {
    uint32_t count, span;
  };
  // A take of fewer than four still moves the cursor by a whole table of four, while a take of
  // five moves it by five. That one odd step shifts the cursor off the multiples of four, and so
  // the loop below ends with three descriptors left.
  for (const Case& c : {Case{1, 4}, Case{2, 4}, Case{3, 4}, Case{4, 4}, Case{5, 5}}) {
    SCOPED_TRACE(c.count);
    const uint32_t before = backend.Slot(slot).descriptor_cursor;
    const DescriptorTable table = backend.TakeDescriptors(c.count);
    EXPECT_EQ(table.index, slot * kRingDescriptorsPerSlot + before);
    EXPECT_EQ(backend.Slot(slot).descriptor_cursor, before + c.span);
  }
  // Three descriptors left: a take of one would fit, its table would not.
  while (backend.Slot(slot).descriptor_cursor + kViewTableWidth + 3 <= kRingDescriptorsPerSlot) {
    backend.TakeDescriptors(kViewTableWidth);
  }
  ASSERT_EQ(backend.Slot(slot).descriptor_cursor, kRingDescriptorsPerSlot - 3);
  const uint64_t fence = backend.LastFenceValue();
  // One descriptor spans four and three remain, so the slot is submitted first and the table
  // starts at the slot's base, leaving the cursor at 4.
  const DescriptorTable last = backend.TakeDescriptors(1);
  EXPECT_EQ(backend.LastFenceValue(), fence + 1) << "the slot's work ran before the wrap";
  EXPECT_EQ(last.index, slot * kRingDescriptorsPerSlot);
  EXPECT_EQ(backend.Slot(slot).descriptor_cursor, kViewTableWidth);
}

TEST_F(D3D12Context, UploadRing) {
  D3D12Backend& backend = Backend();
  // A reference, so each check below sees the cursor and the kept objects as they are after the
  // latest call.
  const FrameSlot& slot = backend.Slot(backend.CurrentSlot());
  ID3D12Resource* ring = slot.upload_buffer.Get();

  UploadAllocation small = backend.AllocUpload(10, 4);
  EXPECT_EQ(small.resource, ring);
  EXPECT_EQ(small.offset, 0u);
  UploadAllocation empty = backend.AllocUpload(0, 256);
  EXPECT_EQ(empty.offset, 256u) << "0 bytes still align the cursor";
  EXPECT_EQ(slot.upload_cursor, 256u);
  EXPECT_EQ(empty.cpu, slot.mapped + 256);
  EXPECT_EQ(empty.gpu, slot.gpu_address + 256);

  // Alignment 1 adds no padding, so the cursor lands exactly on 63 MiB.
  backend.AllocUpload((63ull << 20) - slot.upload_cursor, 1);
  ASSERT_EQ(slot.upload_cursor, 63ull << 20);
  const uint64_t overflows = perfCounters.upload_overflows;
  const size_t kept = slot.keep_alive.size();
  // 2 MiB no longer fit behind the first 63, so the request gets a buffer of its own. That buffer
  // joins the slot's kept objects, because the GPU may read it until the frame's work is done.
  UploadAllocation big = backend.AllocUpload(2ull << 20, 256);
  ASSERT_NE(big.resource, nullptr);
  EXPECT_NE(big.resource, ring);
  EXPECT_EQ(big.offset, 0u);
  EXPECT_EQ(big.resource->GetDesc().Width, 2ull << 20);
  EXPECT_EQ(slot.keep_alive.size(), kept + 1);
  EXPECT_EQ(perfCounters.upload_overflows, overflows + 1);
  // Touches the last byte, so the mapping has to cover the full size.
  big.cpu[(2ull << 20) - 1] = 7;
  UploadAllocation odd = backend.AllocUpload((1ull << 20) + 1, 4);
  EXPECT_EQ(odd.resource->GetDesc().Width, (1ull << 20) + 65536) << "64 KiB steps";

  UploadAllocation next = backend.AllocUpload(16, 16);
  EXPECT_EQ(next.resource, ring) << "the ring again";
  // The two oversized requests left the ring cursor where it was, so a small one still fits there.
  EXPECT_EQ(next.offset, 63ull << 20);
  // The flush waits for the GPU, and only after that may the ring start over and the separate
  // buffers go.
  backend.Flush();
  EXPECT_EQ(slot.upload_cursor, 0u);
  EXPECT_TRUE(slot.keep_alive.empty());
}

TEST_F(D3D12Context, MergedDrawFlush) {
  D3D12Backend& backend = Backend();
  const FrameSlot& slot = backend.Slot(backend.CurrentSlot());
  // The batch is filled by hand here, in the form that merged draws leave it in.
  MergedDrawBatch& batch = backend.MergedBatch();

  // Pending with no indices: nothing recorded, the batch emptied.
  batch.pending = true;
  batch.stream_count = 1;
  batch.vertices[0] = {1, 2, 3};
  batch.vertex_count = 1;
  batch.merged_draws = 2;
  const uint64_t calls = perfCounters.merged_draw_calls;
  backend.FlushMergedDraw();
  EXPECT_FALSE(batch.pending);
  EXPECT_TRUE(batch.vertices[0].empty());
  EXPECT_EQ(batch.merged_draws, 0u);
  EXPECT_EQ(slot.upload_cursor, 0u);
  EXPECT_EQ(perfCounters.merged_draw_calls, calls);

  // Three streams, each at a 16-byte boundary, in stream order, then the indices.
  backend.AllocUpload(1, 1);
  batch.pending = true;
  batch.topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  batch.stream_count = 3;
  // A one-byte allocation has moved the cursor to 1, so even the first stream needs padding. Each
  // stream has its own fill byte to show where it landed.
  batch.vertices[0] = std::vector<uint8_t>(20, 0xA0);
  batch.vertices[1] = std::vector<uint8_t>(8, 0xB1);
  batch.vertices[2] = std::vector<uint8_t>(12, 0xC2);
  batch.strides = {20, 8, 12};
  // Three equal indices make a triangle without area, so the draw covers no pixels.
  batch.indices = {0, 0, 0};
  batch.merged_draws = 3;
  const uint64_t merged = perfCounters.merged_run_draws;
  backend.FlushMergedDraw();
  // From cursor 1 the first stream goes to 16 and ends at 36, the second to 48 and ends at 56, the
  // third to 64 and ends at 76. The indices take 76 to 88.
  EXPECT_EQ(slot.mapped[16], 0xA0);
  EXPECT_EQ(slot.mapped[16 + 19], 0xA0);
  EXPECT_EQ(slot.mapped[48], 0xB1);
  EXPECT_EQ(slot.mapped[64], 0xC2);
  EXPECT_EQ(slot.upload_cursor, 76u + 12u) << "three 4-byte indices after the streams";
  EXPECT_EQ(backend.DrawState().topology, uint32_t{D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST});
  EXPECT_EQ(perfCounters.merged_draw_calls, calls + 1);
  // One counter rises by the single call made, the other by the three draws it replaced.
  EXPECT_EQ(perfCounters.merged_run_draws, merged + 3);
  EXPECT_TRUE(batch.indices.empty());
}

// What needs no device.
TEST(D3D12Object, MadeWithoutADeviceWithItsDefaults) {
  // The install comes before the make; empty shell services are enough for an object that is never
  // started.
  InstallD3D12Backend(D3D12ShellServices{});
  std::unique_ptr<Backend> made = MakeD3D12Backend();
  auto* backend = dynamic_cast<D3D12Backend*>(made.get());
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->Device(), nullptr);
  EXPECT_EQ(backend->RenderScale(), 1.0f);
  EXPECT_EQ(backend->SampleCount(), 1u);
  EXPECT_EQ(backend->BackBufferFormat(), kFormatBgra8);
  EXPECT_FALSE(backend->HdrOutput());
  EXPECT_EQ(backend->DrawState().last_ring_table, -1);
  EXPECT_TRUE(backend->OcclusionAvailable());

  // These counters are global and may have moved in earlier tests, so the checks are relative to
  // the values read here.
  const uint32_t id = up::latencyFrameId.load();
  const uint32_t presented = up::lastPresentedFrameId.load();
  backend->CountFrame(false);
  EXPECT_EQ(up::latencyFrameId.load(), id + 1);
  EXPECT_EQ(up::lastPresentedFrameId.load(), presented);
  // A presented frame records its own new id, so the last presented id jumps by two over the frame
  // that was not shown.
  backend->CountFrame(true);
  EXPECT_EQ(up::latencyFrameId.load(), id + 2);
  EXPECT_EQ(up::lastPresentedFrameId.load(), id + 2);

  uint8_t ramp[768];
  // Each run counts down from 255 to 0, which differs from both the zeroed table and the identity,
  // so a match proves the copy.
  for (int i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(255 - i % 256);
  backend->SetGammaRamp(ramp);
  EXPECT_TRUE(backend->RampDirty());
  EXPECT_EQ(std::memcmp(backend->Ramp().data(), ramp, 768), 0);
}

TEST(D3D12Perf, TimesWithoutXbePerfAndTheScopedTimer) {
  EXPECT_EQ(PerfNow(), 0u) << "XBE_PERF is not set here";
  // The pair fits together: with timing off, PerfNow gives 0 as the start, and 0 is taken to mean
  // that nothing was timed.
  EXPECT_EQ(PerfMsSince(0), 0.0) << "a start of 0 adds nothing";
  double total = -1.0;
  { ScopedTimer timer(&total); }
  EXPECT_GE(total, -1.0) << "the scope's time is added to what was there";
  EXPECT_LT(total, 1000.0);
  { ScopedTimer nothing(nullptr); }
}

TEST(D3D12Dred, BreadcrumbAndPageFaultLines) {
  app::testing::LogCapture log(1);
  std::vector<BreadcrumbRecord> records;
  // Nine unfinished lists, where list i has completed i of 10 operations and carries 40 + i
  // throughout its history.
  for (uint32_t i = 0; i < 9; ++i) records.push_back({i, 10, std::vector<uint32_t>(10, 40 + i)});
  records.insert(records.begin() + 1, BreadcrumbRecord{5, 5, {}});  // finished: no line
  LogBreadcrumbs(records);
  // Eight lines is the limit for one call. The finished record does not use up one of them, so
  // lists 0 to 7 are written and list 8 is not.
  EXPECT_EQ(log.Count("d3d12: DRED: a command list stopped at operation"), 8u);
  EXPECT_TRUE(log.Has("d3d12: DRED: a command list stopped at operation 0 of 10 (next op 40)"));
  EXPECT_FALSE(log.Has("operation 8 of 10"));

  // Without a history the next operation is unknown and printed as the largest 32-bit value. The
  // line appears although the call before reached its limit, so the limit counts per call.
  LogBreadcrumbs({{2, 4, {}}});
  EXPECT_TRUE(log.Has("stopped at operation 2 of 4 (next op 4294967295)"));

  // The runtime's own node records.
  const uint32_t done = 1;
  const int32_t history[3] = {7, 9, 11};
  DredBreadcrumbNode second{};
  // Its value and history pointers stay null, and reading must cope with both.
  second.breadcrumb_count = 2;
  DredBreadcrumbNode first{};
  first.breadcrumb_count = 3;
  first.last_breadcrumb_value = &done;
  first.command_history = history;
  first.next = &second;
  const std::vector<BreadcrumbRecord> read = ReadBreadcrumbs(&first);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].completed, 1u);
  EXPECT_EQ(read[0].history, (std::vector<uint32_t>{7, 9, 11}));
  EXPECT_EQ(read[1].completed, 0u) << "no completed value: none completed";
  EXPECT_TRUE(read[1].history.empty());

  // Address 0 means that no fault was recorded, so nothing is written.
  LogPageFault(0);
  EXPECT_FALSE(log.Has("page fault"));
  LogPageFault(0x12345000);
  EXPECT_TRUE(log.Has("error: d3d12: DRED: page fault at GPU address 0000000012345000"));
}

TEST(D3D12DeathTest, ALostDeviceEndsTheProgramWithCode6) {
  // Set before the device is reported lost, so the option is in force when the program ends.
  app::SetCommandLine({"gpu_d3d12_tests", "--no-dialogs"});
  InstallD3D12Backend(D3D12ShellServices{});
  std::unique_ptr<Backend> made = MakeD3D12Backend();
  auto* backend = static_cast<D3D12Backend*>(made.get());
  // The call ends the process, so gtest runs it in a child and checks the exit code and error
  // output there. No device exists to ask for a reason, so the code passed in appears twice. The
  // brackets are escaped because the text is a regular expression.
  EXPECT_EXIT(backend->DeviceLost("fence wait", static_cast<HRESULT>(0x887A0005)),
              ::testing::ExitedWithCode(6),
              "d3d12: the graphics device was lost \\(fence wait: 887A0005, reason 887A0005\\)");
}

}  // namespace
}  // namespace qv::gpu::d3d12_backend_test
