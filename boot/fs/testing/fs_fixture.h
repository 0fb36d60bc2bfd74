#pragma once
// The file system on a fresh temporary folder for one test: a game folder and a saves
// folder mounted for a title, optionally a synthetic disc image as the DVD drive, and the
// file exports called as the game calls them (arguments on the guest stack, status in eax,
// status blocks in guest memory).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "boot/fs/device_map.h"
#include "boot/fs/directory.h"
#include "boot/fs/file_object.h"
#include "boot/fs/information.h"
#include "boot/fs/link_exports.h"
#include "boot/fs/open_files.h"
#include "boot/recent_files.h"
#include "boot/testing/temp_folder.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xiso/image.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/kernel/threads.h"
#include "runtime/status.h"

namespace qv::fs::testing {

constexpr uint32_t kTitleId = 0x4D530004;
constexpr uint32_t kUntouched = 0xA5A5A5A5;
constexpr uint32_t kSync = kFileSynchronousIoNonalert;

// What an open gave: eax, the handle word and the status block.
struct OpenResult {
  uint32_t status = 0;
  uint32_t handle = 0;
  uint32_t io_status = 0;
  uint32_t information = 0;
};

class FsFixture : public qv::testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    ResetDeviceMapForTest();
    ResetOpenCountersForTest();
    ResetInformationCountersForTest();
    ResetDirectoryCountersForTest();
    ResetDeviceControlCounterForTest();
    ResetRecentFilesForTest();
    xiso::SetCurrent(nullptr);
    game_ = temp_ / "game";
    saves_ = temp_ / "saves";
    std::filesystem::create_directories(game_);
    MountTitle(game_.string(), saves_.string(), kTitleId);
  }

  void TearDown() override {
    ClearHooks();
    SetMemoryFileProvider(nullptr);
    xiso::SetCurrent(nullptr);
    ResetDeviceMapForTest();
  }

  // The descriptor's file hooks; TearDown clears them.
  static GameInfo& Info() { return const_cast<GameInfo&>(GetGameInfo()); }
  static void ClearHooks() {
    Info().file_hidden = nullptr;
    Info().file_opened = nullptr;
    Info().file_read = nullptr;
    Info().missing_file = nullptr;
  }

  std::filesystem::path E() const { return saves_ / "E"; }
  std::filesystem::path Cache() const { return saves_ / "cache" / "4d530004"; }

  // Serves the DVD drive from a disc image built by the test.
  void UseImage(const xiso::fixtures::IsoBuilder& builder) {
    const std::filesystem::path path = temp_ / "disc.iso";
    builder.Write(path);
    auto image = std::make_unique<xiso::Image>();
    std::string error;
    ASSERT_TRUE(image->Open(path, error)) << error;
    xiso::SetCurrent(std::move(image));
  }

  // A counted string of exactly these bytes (a NUL among them stays).
  uint32_t Ansi(std::string_view bytes) {
    return PlantAnsi(bytes, static_cast<uint32_t>(bytes.size()));
  }
  uint32_t Attributes(std::string_view name, uint32_t root = 0) {
    return PlantWords({root, Ansi(name), 0x40});
  }
  // A status block filled with a marker, so that a test sees whether it was written.
  uint32_t StatusBlock() { return PlantWords({kUntouched, kUntouched}); }
  uint32_t Status(uint32_t block) { return Load<uint32_t>(mem, block); }
  uint32_t Information(uint32_t block) { return Load<uint32_t>(mem, block + 4); }

  OpenResult Create(std::string_view name, uint32_t disposition, uint32_t options = kSync,
                    uint32_t root = 0) {
    const uint32_t handle = Plant<uint32_t>(0).address;
    const uint32_t block = StatusBlock();
    OpenResult result;
    result.status = Stdcall("NtCreateFile", {handle, 0x80000000, Attributes(name, root), block, 0,
                                             0x80, 0, disposition, options})
                        .eax;
    result.handle = Load<uint32_t>(mem, handle);
    result.io_status = Status(block);
    result.information = Information(block);
    return result;
  }
  OpenResult OpenExisting(std::string_view name, uint32_t options = kSync, uint32_t root = 0) {
    const uint32_t handle = Plant<uint32_t>(0).address;
    const uint32_t block = StatusBlock();
    OpenResult result;
    result.status =
        Stdcall("NtOpenFile", {handle, 0x80000000, Attributes(name, root), block, 0, options}).eax;
    result.handle = Load<uint32_t>(mem, handle);
    result.io_status = Status(block);
    result.information = Information(block);
    return result;
  }
  // The handle of a file or folder that must open.
  uint32_t MustOpen(std::string_view name, uint32_t disposition = kFileOpen,
                    uint32_t options = kSync) {
    const OpenResult result = Create(name, disposition, options);
    EXPECT_EQ(result.status, status::kSuccess) << name;
    return result.handle;
  }
  void Close(uint32_t handle) { EXPECT_TRUE(kernel::CloseHandle(handle)); }

  // A guest buffer of `size` bytes filled with `fill`.
  uint32_t Scratch(uint32_t size, uint8_t fill = 0xCC) {
    const uint32_t at = Allocate(size == 0 ? 1 : size);
    std::memset(mem + at, fill, size);
    return at;
  }
  uint32_t Offset(int64_t offset) {
    const uint32_t at = Allocate(8, 8);
    Store<int64_t>(mem, at, offset);
    return at;
  }

  // NtReadFile / NtWriteFile: eax; the status block is the given one.
  uint32_t Read(uint32_t handle, uint32_t block, uint32_t buffer, uint32_t length,
                uint32_t offset = 0, uint32_t event = 0, uint32_t apc = 0) {
    return Stdcall("NtReadFile", {handle, event, apc, 0x1234, block, buffer, length, offset}).eax;
  }
  uint32_t Write(uint32_t handle, uint32_t block, uint32_t buffer, uint32_t length,
                 uint32_t offset = 0) {
    return Stdcall("NtWriteFile", {handle, 0, 0, 0, block, buffer, length, offset}).eax;
  }
  uint32_t WriteText(uint32_t handle, std::string_view text, uint32_t offset = 0) {
    const uint32_t buffer = PlantBytes(text.data(), static_cast<uint32_t>(text.size()));
    return Write(handle, StatusBlock(), buffer, static_cast<uint32_t>(text.size()), offset);
  }
  std::string ReadText(uint32_t handle, uint32_t length, uint32_t offset = 0) {
    const uint32_t buffer = Scratch(length);
    const uint32_t block = StatusBlock();
    Read(handle, block, buffer, length, offset);
    return Status(block) == status::kSuccess ? Bytes(buffer, Information(block)) : std::string();
  }

  // Runs `body` on a kernel thread of its own (one that has an APC queue) and waits for it.
  // Gives the user APCs the body left queued, which are then dropped unrun.
  std::vector<kernel::ApcRecord> OnKernelThread(std::function<void()> body) {
    std::promise<std::vector<kernel::ApcRecord>> done;
    kernel::StartHostThread("fs test", [&](X86Context&) {
      body();
      kernel::Thread* self = kernel::CurrentThread();
      std::vector<kernel::ApcRecord> queued;
      {
        std::lock_guard<std::mutex> lock(self->lock);
        queued.assign(self->apc_queue.begin(), self->apc_queue.end());
        self->apc_queue.clear();
      }
      done.set_value(std::move(queued));
    });
    return done.get_future().get();
  }

  boot::fixtures::TempFolder temp_;
  std::filesystem::path game_;
  std::filesystem::path saves_;
};

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qv::fs::testing
