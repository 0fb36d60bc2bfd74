#pragma once
// A temporary game tree for the vendor-library tests: an executable folder with an upscalers
// folder inside it and one beside it, the fake vendor libraries copied in under vendor file
// names, and the process-wide vendor records put back around each test.

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "gpu/up/testing/fake_vendor_win.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu::up::testing {

class VendorTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("qv-vendor-" + std::to_string(random()) + std::to_string(random()));
    game_ = root_ / "game";
    std::filesystem::create_directories(game_ / "upscalers");
    std::filesystem::create_directories(root_ / "upscalers");
    app::SetExeFolderForTest(game_);
    ResetVendorLibrariesForTest();
    ResetStreamlineForTest();
    ResetFrameGenerationForTest();
    SetUnderWineForTest(0);
    SetAdapterVendorForTest(-1);
    log_.emplace(2);
  }
  void TearDown() override {
    log_.reset();
    ResetFrameGenerationForTest();
    ResetStreamlineForTest();
    ResetVendorLibrariesForTest();
    SetUnderWineForTest(-1);
    SetAdapterVendorForTest(-1);
    settings::Get() = settings::Settings{};
    app::SetExeFolderForTest({});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The fake library of a variant ("full", "no_ffx_query", "no_xess_optimal") copied to
  // `relative` under the tree.
  std::filesystem::path PlaceFake(const std::string& variant,
                                  const std::filesystem::path& relative) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::filesystem::path fake =
        std::filesystem::path(exe).parent_path() / ("gpu_up_fake_" + variant + ".dll");
    const std::filesystem::path target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(fake, target, std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  // A text file under a library's name.
  std::filesystem::path PlaceText(const std::filesystem::path& relative) {
    const std::filesystem::path target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    FILE* file = _wfopen(target.c_str(), L"wb");
    std::fputs("not a library\n", file);
    std::fclose(file);
    return target;
  }
  // The record of the fake loaded from `path`, or null when it is not loaded.
  static FakeVendorRecord* RecordOf(const std::filesystem::path& path) {
    HMODULE module = GetModuleHandleW(path.c_str());
    if (module == nullptr) return nullptr;
    auto record = reinterpret_cast<FakeRecordFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "fakeRecord")));
    return record == nullptr ? nullptr : record();
  }
  static std::wstring DllDirectory() {
    wchar_t folder[MAX_PATH] = {};
    GetDllDirectoryW(MAX_PATH, folder);
    return folder;
  }

  std::filesystem::path root_, game_;
  std::optional<app::testing::LogCapture> log_;
};

}  // namespace qv::gpu::up::testing
