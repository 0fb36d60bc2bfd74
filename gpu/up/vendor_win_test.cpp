/*
 * Checks the vendor calls against small folder trees in which text files stand in for libraries
 * that exist but cannot load, and fake DLLs record the calls made to them. The steps of a test
 * build on each other, because loaded modules, fetched functions, the DLL search folder and
 * Streamline's record belong to the process. Refusals are compared as whole sentences, so
 * rewording one in the code means changing it here too. The FfxRecords tests need no tree, but one
 * of them needs a working Direct3D 12 device.
 */
#include <cstring>
#include <string>

#include <d3d12.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include "gpu/up/testing/vendor_tree_win.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu::up::vendor_win_test {
namespace {

using testing::VendorTree;

// Here game_ acts as the executable's folder and root_ as its parent.
TEST_F(VendorTree, TheFirstFolderHoldingTheFileWinsAndOnlyOthersSteerTheDllSearch) {
  // Both folders hold the file. The executable's own wins, and since Windows searches it anyway
  // the DLL directory stays empty.
  PlaceText("game/a.dll");
  PlaceText("upscalers/a.dll");
  EXPECT_EQ(FindVendorFolder(L"a.dll"), game_);
  EXPECT_EQ(DllDirectory(), L"");

  // The file lies only in the inner folder, the last candidate, which then becomes the DLL
  // directory.
  PlaceText("game/upscalers/b.dll");
  EXPECT_EQ(FindVendorFolder(L"b.dll"), game_ / "upscalers");
  EXPECT_EQ(std::filesystem::path(DllDirectory()), game_ / "upscalers");

  // A find in another folder replaces the DLL directory set by the step before.
  PlaceText("upscalers/c.dll");
  EXPECT_EQ(VendorFilePath(L"c.dll"), root_ / "upscalers" / "c.dll");
  EXPECT_EQ(std::filesystem::path(DllDirectory()), root_ / "upscalers");

  // A miss answers with the executable's folder, where the file does not exist, and keeps the
  // directory set last.
  EXPECT_EQ(FindVendorFolder(L"nowhere.dll"), game_);
  EXPECT_FALSE(std::filesystem::exists(VendorFilePath(L"nowhere.dll")));
  EXPECT_EQ(std::filesystem::path(DllDirectory()), root_ / "upscalers");
}

// The device, queue and adapter are null throughout, so each refusal has to come before they are
// needed. One string is reused, which shows that each refusal replaces the sentence before it.
TEST_F(VendorTree, ABareTreeNamesTheMissingFiles) {
  std::string reason;
  EXPECT_EQ(MakeUpscaler(1, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason,
            "the FSR files (amd_fidelityfx_loader_dx12.dll, amd_fidelityfx_upscaler_dx12.dll) "
            "are not beside the game");
  EXPECT_EQ(MakeUpscaler(3, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "the XeSS file (libxess.dll) is not beside the game");
  // No start has been tried yet, so the sentence expected is the one Streamline's record begins
  // with.
  EXPECT_EQ(MakeUpscaler(2, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "DLSS was not started");
  // Kinds 0 and 7 lie on either side of the known 1 to 3, and both must answer exactly "off".
  EXPECT_EQ(MakeUpscaler(0, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "off");
  EXPECT_EQ(MakeUpscaler(7, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "off");

  // The tree is still bare, so the Wine answer must come before the search for files. Kind 2 then
  // has to repeat the reason of this latest start.
  testing::SetUnderWineForTest(1);
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "DLSS is not used under Wine or Proton");
  EXPECT_EQ(MakeUpscaler(2, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "DLSS is not used under Wine or Proton");
}

TEST_F(VendorTree, FsrLoadingSentences) {
  std::string reason;
  // The loader alone is not enough. The null record shows that it was not even loaded, since the
  // check for both files comes first.
  PlaceFake("full", "game/amd_fidelityfx_loader_dx12.dll");
  EXPECT_FALSE(LoadFsr(reason));
  EXPECT_EQ(reason,
            "the FSR files (amd_fidelityfx_loader_dx12.dll, amd_fidelityfx_upscaler_dx12.dll) "
            "are not beside the game");
  EXPECT_EQ(RecordOf(game_ / "amd_fidelityfx_loader_dx12.dll"), nullptr);

  // The two files lie in different folders and still count as present. The loader is plain text,
  // so it passes the existence check and fails in LoadLibraryW. No handle is kept, which lets the
  // next step load a real library under the same name.
  PlaceText("upscalers/amd_fidelityfx_upscaler_dx12.dll");
  PlaceText("game/amd_fidelityfx_loader_dx12.dll");
  EXPECT_FALSE(LoadFsr(reason));
  EXPECT_EQ(reason, "amd_fidelityfx_loader_dx12.dll could not be loaded");

  // This library loads but does not give all five functions.
  const auto lacking = PlaceFake("no_ffx_query", "game/amd_fidelityfx_loader_dx12.dll");
  EXPECT_FALSE(LoadFsr(reason));
  EXPECT_EQ(reason, "amd_fidelityfx_loader_dx12.dll lacks the FSR functions");
  EXPECT_NE(RecordOf(lacking), nullptr);  // stays loaded
  // The second try must fail as the first did. ffxCreateContext goes into slot 0 before the gap is
  // met, so without the clearing in FetchAll this call would find slot 0 filled and answer true.
  // The reason is emptied to prove that it is written again.
  reason.clear();
  EXPECT_FALSE(LoadFsr(reason));
  EXPECT_EQ(reason, "amd_fidelityfx_loader_dx12.dll lacks the FSR functions");
}

TEST_F(VendorTree, ACompleteFsrStopsAtTheMissingHeaders) {
  const auto loader = PlaceFake("full", "game/upscalers/amd_fidelityfx_loader_dx12.dll");
  PlaceText("game/upscalers/amd_fidelityfx_upscaler_dx12.dll");
  std::string reason;
  // Loading succeeds, so the refusal that follows comes from the step after it. The count of zero
  // shows that no FidelityFX context was asked for.
  EXPECT_TRUE(LoadFsr(reason));
  EXPECT_EQ(MakeUpscaler(1, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason),
            nullptr);
  EXPECT_EQ(reason, "FSR is not part of this build (it was made without the FidelityFX headers)");
  ASSERT_NE(RecordOf(loader), nullptr);
  EXPECT_EQ(RecordOf(loader)->ffx_creates, 0);
}

TEST_F(VendorTree, XessLoadingSentences) {
  std::string reason;
  // Text under the library's name exists but cannot load, which gives the sentence about the
  // runtime.
  PlaceText("game/libxess.dll");
  EXPECT_FALSE(LoadXess(reason));
  EXPECT_EQ(reason,
            "libxess.dll could not be loaded (it needs the Microsoft Visual C++ 2015-2022 "
            "runtime)");
  // The failed load kept no handle, so this library is loaded in its place. The fetch then fails,
  // slot 8 stays null, and the repeated call reaches the same sentence through the module already
  // held.
  const auto lacking = PlaceFake("no_xess_optimal", "game/libxess.dll");
  EXPECT_FALSE(LoadXess(reason));
  EXPECT_EQ(reason, "libxess.dll lacks the XeSS functions");
  reason.clear();
  EXPECT_FALSE(LoadXess(reason));
  EXPECT_EQ(reason, "libxess.dll lacks the XeSS functions");
  EXPECT_NE(RecordOf(lacking), nullptr);
}

TEST_F(VendorTree, XessCreationReasons) {
  const auto library = PlaceFake("full", "upscalers/libxess.dll");
  std::string reason;
  ASSERT_TRUE(LoadXess(reason));
  // The record is shared with the fake library: values set here steer its next calls, and its
  // counters show what was called.
  testing::FakeVendorRecord* record = RecordOf(library);
  ASSERT_NE(record, nullptr);
  auto make = [&] {
    return MakeUpscaler(3, 1, nullptr, nullptr, nullptr, 1920, 1080, 1280, 720, false, reason);
  };
  // The library's own error code has to appear in the sentence.
  record->xess_create_result = -1;
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(reason, "XeSS could not start on this graphics card (error -1)");
  // A call that reports success but hands back no context counts as a failure too, with code 0.
  // There is nothing to destroy, so the counter stays at zero.
  record->xess_create_result = 0;
  record->xess_null_context = 1;
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(reason, "XeSS could not start on this graphics card (error 0)");
  EXPECT_EQ(record->xess_destroys, 0);

  // A driver that is not optimal is only logged and does not stop the start. The refusal comes
  // later, at the missing headers, and by then a context exists, so it has to be destroyed exactly
  // once.
  record->xess_null_context = 0;
  record->xess_driver_result = 1;
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(reason, "XeSS is not part of this build (it was made without the XeSS headers)");
  EXPECT_EQ(record->xess_logging_level, 2);
  EXPECT_EQ(record->xess_destroys, 1);
  EXPECT_TRUE(
      log_->Has("upscaler: XeSS driver check: not optimal, a newer driver may be faster (1)"));
}

// Each step clears one obstacle, so the next sentence shows which check follows. The expected
// order is Wine, files, graphics card, signature.
TEST_F(VendorTree, StreamlineStartChecksInOrder) {
  std::string reason;
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason,
            "the DLSS files (sl.interposer.dll, sl.common.dll, sl.dlss.dll, nvngx_dlss.dll) are "
            "not beside the game");
  // The four files are spread over three folders, which is enough because each is looked for by
  // itself.
  const auto interposer = PlaceFake("full", "upscalers/sl.interposer.dll");
  PlaceText("upscalers/sl.common.dll");
  PlaceText("game/sl.dlss.dll");
  PlaceText("game/upscalers/nvngx_dlss.dll");

  // Without an adapter no vendor can be read, and that has to give the same refusal as a card of
  // another vendor.
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "DLSS needs an NVIDIA RTX graphics card");
  testing::SetAdapterVendorForTest(0x1002);
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "DLSS needs an NVIDIA RTX graphics card");
  EXPECT_EQ(RecordOf(interposer), nullptr);

  // With the vendor accepted, the unsigned fake is refused at its signature. The record must still
  // be null, because loading a library already runs code in it.
  testing::SetAdapterVendorForTest(0x10DE);
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "sl.interposer.dll is not signed by NVIDIA");
  EXPECT_EQ(RecordOf(interposer), nullptr);
  EXPECT_EQ(DlssReason(), "sl.interposer.dll is not signed by NVIDIA");

  // A refusal is not final: the next start looks again.
  std::filesystem::remove(root_ / "upscalers/sl.common.dll");
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason,
            "the DLSS files (sl.interposer.dll, sl.common.dll, sl.dlss.dll, nvngx_dlss.dll) are "
            "not beside the game");
  // A file is missing as well, yet the Wine sentence is expected, so that check comes first.
  testing::SetUnderWineForTest(1);
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "DLSS is not used under Wine or Proton");
}

TEST_F(VendorTree, StreamlineShutdownAndWrappersWithoutTheLibrary) {
  // Stopping what was not started must leave no line in the log.
  StopStreamline();
  EXPECT_FALSE(log_->Has("Streamline"));

  // A library that is loaded but not Streamline's is never called.
  const auto fake = PlaceFake("full", "game/sl.interposer.dll");
  // The module has the right name but was loaded by the test itself. The wrappers must go by
  // Streamline's own handle, which is null, and answer 21 without reaching it.
  HMODULE module = LoadLibraryW(fake.c_str());
  ASSERT_NE(module, nullptr);
  testing::FakeVendorRecord* record = RecordOf(fake);
  void* token = nullptr;
  const uint32_t index = 3;
  EXPECT_EQ(sl::slShutdown(), 21);
  EXPECT_EQ(sl::slGetNewFrameToken(&token, &index), 21);
  EXPECT_EQ(sl::slPCLSetMarker(0, nullptr), 21);
  EXPECT_EQ(record->sl_shutdowns, 0);
  EXPECT_EQ(record->sl_tokens, 0);

  // Started but without a library: the shutdown wrapper returns 21, which is logged as a warning.
  testing::SetStreamlineStartedForTest(true, nullptr);
  EXPECT_FALSE(SetStreamlineDevice(nullptr));
  StopStreamline();
  EXPECT_TRUE(log_->Has("[warn]"));
  EXPECT_EQ(log_->Count("Streamline: shutdown returned 21"), 1u);
  std::string reason;
  // Unlike the refusals of a start, a shutdown is final, so a new start is turned down. The count
  // of one afterwards shows that a second stop does not call shutdown again.
  EXPECT_FALSE(StartStreamline(nullptr, &reason));
  EXPECT_EQ(reason, "Streamline was shut down");
  StopStreamline();
  EXPECT_EQ(log_->Count("Streamline: shutdown returned 21"), 1u);
  FreeLibrary(module);
}

TEST_F(VendorTree, StreamlineThroughAFakeLibrary) {
  const auto fake = PlaceFake("full", "game/sl.interposer.dll");
  HMODULE module = LoadLibraryW(fake.c_str());
  ASSERT_NE(module, nullptr);
  testing::FakeVendorRecord* record = RecordOf(fake);
  testing::SetStreamlineStartedForTest(true, module);

  // Setting the device twice has to succeed both times.
  EXPECT_TRUE(SetStreamlineDevice(nullptr));
  EXPECT_TRUE(SetStreamlineDevice(nullptr));
  // The fake has no slUpgradeInterface: the caller keeps its own swap chain.
  int chain_object = 0;
  auto* chain = reinterpret_cast<IDXGISwapChain1*>(&chain_object);
  UpgradeSwapChain(&chain);
  EXPECT_EQ(chain, reinterpret_cast<IDXGISwapChain1*>(&chain_object));
  EXPECT_EQ(log_->Count("DLSS: the swap chain was not upgraded"), 1u);
  // A null chain and a null pointer to one are passed over without a second line in the log.
  IDXGISwapChain1* none = nullptr;
  UpgradeSwapChain(&none);
  UpgradeSwapChain(nullptr);
  EXPECT_EQ(log_->Count("DLSS: the swap chain was not upgraded"), 1u);
  uint8_t first[16], second[16];
  std::memset(first, 0xA1, sizeof first);
  std::memset(second, 0xB2, sizeof second);
  // Index 9 is sent twice. The second send must go out with the bytes of the first, and the
  // caller's buffer is overwritten with them, so its last byte turns from 0xB2 to 0xA1.
  EXPECT_TRUE(SetFrameConstants(first, sizeof first, 9, nullptr, nullptr));
  EXPECT_EQ(record->sl_constants[0], 0xA1);
  EXPECT_TRUE(SetFrameConstants(second, sizeof second, 9, nullptr, nullptr));
  EXPECT_EQ(record->sl_constants_calls, 2);
  EXPECT_EQ(std::memcmp(record->sl_constants, first, sizeof first), 0);
  EXPECT_EQ(second[15], 0xA1);
  // The buffer now holds the first sender's bytes, so it is filled anew before index 10, which
  // must go out unchanged.
  std::memset(second, 0xB2, sizeof second);
  EXPECT_TRUE(SetFrameConstants(second, sizeof second, 10, nullptr, nullptr));
  EXPECT_EQ(record->sl_constants[0], 0xB2);

  StopStreamline();
  EXPECT_EQ(record->sl_shutdowns, 1);
  EXPECT_FALSE(log_->Has("shutdown returned"));
  // The reset comes before the module is freed, while the handle given to Streamline's record is
  // still good.
  testing::ResetStreamlineForTest();
  FreeLibrary(module);
}

TEST_F(VendorTree, LogCallbacks) {
  StreamlineLog(1, "plugin warning\r\n");
  StreamlineLog(2, nullptr);
  StreamlineLog(0, "information");
  StreamlineLog(3, "also information");
  XessLog("low", 2);
  XessLog("high", 3);
  XessFrameGenerationLog(nullptr, 4);
  FsrLog(0, L"context made");
  FsrLog(1, L"note");
  // 600 characters of two bytes each make 1200 bytes, too many for the buffer, so the shortened
  // form is used.
  std::wstring long_text(600, L'\u00e9');
  FsrLog(1, long_text.c_str());
  // 255 characters of two bytes and one of a single byte make 511, which with the terminator fills
  // the 512 bytes exactly. This is the longest text that is not cut.
  const std::wstring fits = std::wstring(255, L'\u00e9') + L"x";  // 511 bytes
  FsrLog(1, fits.c_str());

  const std::string text = log_->Text();
  EXPECT_NE(text.find("[warn] "), std::string::npos);
  EXPECT_TRUE(log_->Has("] DLSS: plugin warning\n"));
  EXPECT_TRUE(log_->Has("[error]"));
  EXPECT_TRUE(log_->Has("] DLSS: \n"));
  EXPECT_FALSE(log_->Has("information"));
  // Gives the whole log line around a message, with its severity. On the first line rfind finds no
  // line end and gives npos, and adding 1 wraps that to 0, the start of the text.
  auto line_of = [&](const std::string& message) {
    const size_t at = text.find(message);
    if (at == std::string::npos) return std::string();
    const size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
  };
  EXPECT_NE(line_of("XeSS: low").find("[warn]"), std::string::npos);
  EXPECT_NE(line_of("XeSS: high").find("[error]"), std::string::npos);
  EXPECT_NE(line_of("XeSS frame generation: ").find("[error]"), std::string::npos);
  EXPECT_NE(line_of("FSR: context made").find("[error]"), std::string::npos);
  EXPECT_NE(line_of("FSR: note").find("[info]"), std::string::npos);
  // The search finds the first line that begins this way, which is the long text because it was
  // logged before the fitting one. It must hold 160 characters and not a 161st.
  std::string e160;
  for (int i = 0; i < 160; ++i) e160 += "\xc3\xa9";
  const std::string long_line = line_of("FSR: \xc3\xa9");
  EXPECT_NE(long_line.find("FSR: " + e160), std::string::npos);
  EXPECT_EQ(long_line.find("FSR: " + e160 + "\xc3\xa9"), std::string::npos);
  std::string e255;
  for (int i = 0; i < 255; ++i) e255 += "\xc3\xa9";
  EXPECT_TRUE(log_->Has("FSR: " + e255 + "x\n"));
}

TEST(FfxRecords, SurfaceFormats) {
  // Besides listed formats this tries values that are not: 0, 4 from a gap, 92 just past the last
  // entry, and 200. They must give 0.
  const uint32_t pairs[][2] = {{1, 1},   {2, 3},  {10, 4},  {20, 28}, {24, 17}, {28, 10},
                               {40, 28}, {46, 8}, {54, 21}, {63, 39}, {67, 29}, {87, 14},
                               {91, 15}, {0, 0},  {4, 0},   {92, 0},  {200, 0}};
  for (const auto& pair : pairs) EXPECT_EQ(FfxSurfaceFormat(pair[0]), pair[1]) << pair[0];
}

TEST(FfxRecords, ResourcesFromTheirDescriptions) {
  Microsoft::WRL::ComPtr<ID3D12Device> device;
  // A machine without a Direct3D 12 device fails this test; it is not skipped.
  ASSERT_TRUE(SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device))));
  struct Case {
    D3D12_RESOURCE_DIMENSION dimension;
    uint16_t array_size;
    DXGI_FORMAT format;
    D3D12_RESOURCE_FLAGS flags;
    uint32_t type, usage, ffx_format;
  };
  // The cases cover six slices (type 3), unordered access (usage 2), the two depth usages 4 and
  // 36, a volume whose depth comes from its slice count, and a buffer with no format.
  const Case cases[] = {
      {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 6, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_RESOURCE_FLAG_NONE,
       3, 0, 10},
      {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, DXGI_FORMAT_R16G16_FLOAT,
       D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 2, 2, 18},
      {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, DXGI_FORMAT_D32_FLOAT,
       D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 2, 4, 28},
      {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, DXGI_FORMAT_D24_UNORM_S8_UINT,
       D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 2, 36, 8},
      {D3D12_RESOURCE_DIMENSION_TEXTURE3D, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_RESOURCE_FLAG_NONE,
       4, 0, 10},
      {D3D12_RESOURCE_DIMENSION_BUFFER, 1, DXGI_FORMAT_UNKNOWN, D3D12_RESOURCE_FLAG_NONE, 0, 2, 0},
  };
  D3D12_HEAP_PROPERTIES heap{};
  heap.Type = D3D12_HEAP_TYPE_DEFAULT;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = c.dimension;
    // Direct3D 12 wants a buffer to have height 1, an unknown format and row-major layout, so the
    // size goes into the width alone.
    const bool buffer = c.dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = buffer ? 4096 : 64;
    desc.Height = buffer ? 1 : 32;
    desc.DepthOrArraySize = c.array_size;
    desc.MipLevels = 1;
    desc.Format = c.format;
    desc.SampleDesc.Count = 1;
    desc.Layout = buffer ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = c.flags;
    Microsoft::WRL::ComPtr<ID3D12Resource> resource;
    ASSERT_TRUE(SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                          D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                          IID_PPV_ARGS(&resource))));
    const FfxResourceRecord record = FfxResource(resource.Get(), 12);
    EXPECT_EQ(record.resource, resource.Get());
    EXPECT_EQ(record.state, 12u);
    EXPECT_EQ(record.description.type, c.type);
    EXPECT_EQ(record.description.usage, c.usage);
    EXPECT_EQ(record.description.format, c.ffx_format);
    EXPECT_EQ(record.description.width, buffer ? 4096u : 64u);
    EXPECT_EQ(record.description.height, buffer ? 1u : 32u);
    // For a buffer FfxResource leaves depth and mip count at zero, so they would not match the
    // values given to Direct3D.
    if (!buffer) {
      EXPECT_EQ(record.description.depth, c.array_size);
      EXPECT_EQ(record.description.mipCount, 1u);
    }
  }
  // The state is kept even without a resource, and the description stays zero.
  const FfxResourceRecord none = FfxResource(nullptr, 2);
  EXPECT_EQ(none.resource, nullptr);
  EXPECT_EQ(none.state, 2u);
  EXPECT_EQ(none.description.type, 0u);
  EXPECT_EQ(none.description.width, 0u);
}

}  // namespace
}  // namespace qv::gpu::up::vendor_win_test
