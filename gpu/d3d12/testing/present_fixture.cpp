/*
 * Extends the backend fixture for tests of presenting, with a planted pair of 64 x 48 guest
 * surfaces and a backend started at the same size. SetUp fixes the settings and display hooks, so
 * that scale, aspect and output size do not depend on the machine. A test then calls Start,
 * reaches the targets through Colour and Depth, and checks the back buffer, the screenshot files
 * or the recorded present calls. Image files are written on another thread, so reading or removing
 * them waits for it first.
 */
#include "gpu/d3d12/testing/present_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/hooks/display.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "runtime/memory.h"

namespace qv::gpu::testing {

// Static so that the lambda given as guest_clock_fast can read it without a capture. The value
// outlives a test, which is why SetUp sets it back to false.
std::atomic<bool> D3D12PresentFixture::fast_{false};

// Refuses a picture of another size. Bytes beyond level 0's width x height x 4 are cut off before
// red and blue are swapped. Use the vector only after true, since it is already overwritten when
// the last size check fails.
bool ReadPngAsBgra(const std::filesystem::path& path, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* bgra) {
  PackPicture picture;
  if (!LoadPngFile(path, picture) || picture.width != width || picture.height != height ||
      picture.levels.empty()) {
    return false;
  }
  *bgra = picture.levels[0];
  if (bgra->size() < size_t{width} * height * 4) return false;
  bgra->resize(size_t{width} * height * 4);
  for (size_t i = 0; i < bgra->size(); i += 4) std::swap((*bgra)[i], (*bgra)[i + 2]);
  return true;
}

// The base runs first because it reserves the guest memory committed here and sets the pass texts,
// one of which is replaced below. The output is 96 x 72 against a guest size of 64 x 48, with the
// height in the upper 32 bits.
void D3D12PresentFixture::SetUp() {
  D3D12Fixture::SetUp();
  settings::Get() = settings::Settings{};
  settings::Get().display_vsync = false;
  fast_.store(false);
  // The headers need committed memory before the memset and PlantSurface write to them.
  ASSERT_TRUE(memory::Commit(kPresentHeaders, 0x10000));
  std::memset(memory::Base() + kPresentHeaders, 0, 0x10000);
  hooks::RenderScale.store([](uint32_t) { return 1.0f; });
  hooks::WidescreenActive.store([] { return false; });
  hooks::GameAspect.store([] { return 4.0f / 3.0f; });
  // 1.5 times the guest height: quality 1 draws at scale 1.
  hooks::OutputSize.store([] { return uint64_t{72} << 32 | 96; });
  // The services point into this fixture. Installing them replaces the empty set from the base
  // SetUp, and must come before Start makes a backend.
  services_.screenshot_request = &screenshot_;
  services_.snapshot_request = &snapshot_;
  services_.guest_clock_fast = [] { return fast_.load(); };
  InstallD3D12Backend(services_);
  pass_texts_.screen_pass = kTestGradientScreenPass;
  // Both surfaces have a pitch of 64 x 4 = 256 bytes, so their size word is 63 | 47 << 12 | 3 <<
  // 24 = 0x302F03F. The format words differ: 0x10621 here and 0x12A21 for the depth surface.
  colour_ = PlantSurface(kColourHeader, kColourPixels, 64, 48);
  depth_ = PlantSurface(kDepthHeader, kDepthPixels, 64, 48, 0x2A);
}

void D3D12PresentFixture::TearDown() {
  // The writer thread is done with the folder before the fixture removes it.
  FinishImageWrites(std::chrono::seconds(20));
  D3D12Fixture::TearDown();
}

bool D3D12PresentFixture::Start() {
  return StartBackend({}, 64, 48);
}

// Asks the backend each time instead of keeping the pointer, so it also works after a restart. A
// backend must have been started.
D3D12Target* D3D12PresentFixture::Colour() {
  return Backend().GetTarget(colour_, false);
}

D3D12Target* D3D12PresentFixture::Depth() {
  return Backend().GetTarget(depth_, true);
}

uint32_t D3D12PresentFixture::ColourAddress() const {
  return memory::PhysicalToVirtual(kColourPixels);
}

// A failed ASSERT returns from this method alone; the calling test goes on unless it checks for
// the failure.
void D3D12PresentFixture::WriteMotion() {
  D3D12Target* colour = Colour();
  D3D12Target* depth = Depth();
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(Backend().WriteMotionRecordForTest(*colour, depth), nullptr);
}

// Waits first, as a file still being written could be missed or found incomplete. A folder that
// does not exist gives an empty list, because the error goes into the code. Directory order is
// unspecified, hence the sort.
std::vector<std::filesystem::path> D3D12PresentFixture::Screenshots() {
  EXPECT_TRUE(FinishImageWrites(std::chrono::seconds(20)));
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(app::ScreenshotsFolder(), error)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Takes the last buffer to be in the present state. ReadPixels leaves it as a copy source, so it
// is moved back and flushed; the next present needs that state again.
std::vector<uint8_t> D3D12PresentFixture::BackBufferPixels() {
  ID3D12Resource* buffer = Backend().BackBuffer(Backend().LastBackBuffer());
  if (buffer == nullptr) return {};
  uint32_t state = D3D12_RESOURCE_STATE_PRESENT;
  std::vector<uint8_t> pixels = ReadPixels(Backend(), buffer, &state);
  Backend().Transition(buffer, &state, D3D12_RESOURCE_STATE_PRESENT);
  Backend().Flush();
  return pixels;
}

// Puts a recorder in place of the swap chain's present call, which then returns the given result.
// Entry i of intervals and of flags belongs to the same call. The hook is set on the current
// backend, so call this after Start, and again after a restart; earlier entries are kept.
void D3D12PresentFixture::RecordPresents(HRESULT result) {
  presents_.result = result;
  Backend().SetPresentCallForTest(
      [](IDXGISwapChain3*, UINT interval, UINT flags, void* user) {
        auto* record = static_cast<PresentRecord*>(user);
        record->intervals.push_back(interval);
        record->flags.push_back(flags);
        return record->result;
      },
      &presents_);
}

}  // namespace qv::gpu::testing
