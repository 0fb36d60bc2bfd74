/*
 * Brings the previous run's launch data and kept picture into guest memory at boot and removes
 * their files. TakeOverLaunchData sets the launch path first, since the display file's path
 * follows from it, then loads the launch page, and only with a page does it try the picture. The
 * guest finds the page through a kernel export and the picture through the saved display address.
 */
#include "boot/launch_data.h"

#include <cstdio>
#include <filesystem>

#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "boot/relaunch.h"
#include "boot/saved_display.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/memory.h"

namespace qv::boot {
namespace {

constexpr uint32_t kAnywhere = 0xFFFFFFFF;
constexpr uint32_t kHeaderZeroLimit = 1040;

// The surface header in front of the kept pixels, as the title reads it back.
struct KeptSurface : GuestRecord<20> {
  auto common() const { return Field<u32, 0>(); }
  auto data() const { return Field<u32, 4>(); }
  auto lock() const { return Field<u32, 8>(); }
  auto format() const { return Field<u32, 12>(); }
  auto size() const { return Field<u32, 16>(); }
};

// Reads the bytes as little-endian, whatever the host's byte order or the pointer's alignment.
uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Reads launch.bin into a new page; its guest address, 0 when there is none.
uint32_t TakeLaunchPage(uint8_t* mem, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  const uint32_t page =
      memory::AllocateContiguous(mem, kLaunchPageSize, 0, kAnywhere, kLaunchPageSize);
  if (page == 0) {
    // The previous run's launch data cannot be carried: the title starts as if fresh.
    log::Write(log::Severity::kError,
               "boot: no memory for the launch data page, launch data dropped");
  } else {
    std::fread(mem + page, 1, kLaunchPageSize, file);
  }
  std::fclose(file);
  // Removed even when no page could be allocated, so the next start doesn't pick up old data.
  std::remove(path.c_str());
  return page;
}

// Any bad header or short file leaves the saved display address alone. The file itself is deleted
// by the caller.
void TakeKeptDisplay(uint8_t* mem, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  uint8_t header[kKeptDisplayHeaderSize];
  const bool header_read = std::fread(header, 1, sizeof header, file) == sizeof header;
  const uint32_t byte_count = GetU32(header + 16);
  // The size limit also keeps byte_count + kKeptPixelsOffset from overflowing.
  if (!header_read || header[0] != 'D' || header[1] != 'P' || header[2] != 'S' ||
      header[3] != 'P' || byte_count == 0 || byte_count > kKeptDisplayLimit ||
      GetU32(header + 24) > kHeaderZeroLimit) {
    std::fclose(file);
    return;
  }
  const uint32_t surface = memory::AllocateContiguous(mem, byte_count + kKeptPixelsOffset, 0,
                                                      kAnywhere, memory::kPageSize);
  if (surface == 0) {
    std::fclose(file);
    return;
  }
  const uint32_t pixels = surface + kKeptPixelsOffset;
  const bool pixels_read = std::fread(mem + pixels, 1, byte_count, file) == byte_count;
  std::fclose(file);
  if (!pixels_read) {
    // The address is published only after a full read, so a partial picture is freed here.
    memory::FreeContiguous(surface);
    return;
  }
  const KeptSurface kept = Deref(mem, Guest<KeptSurface>{surface});
  // Keeps the high half and sets the low half to 1: 0xABCD1234 becomes 0xABCD0001.
  kept.common() = (GetU32(header + 4) & 0xFFFF0000u) + 1;
  // The header holds the physical address of the pixels, which start 64 bytes after it.
  kept.data() = memory::VirtualToPhysical(pixels);
  kept.lock() = 0;
  kept.format() = GetU32(header + 8);
  kept.size() = GetU32(header + 12);
  SetSavedDisplayAddress(surface);
  log::Write(log::Severity::kInfo, "boot: display kept from the previous run, %u bytes",
             byte_count);
}

}  // namespace

std::string LaunchDataPath() {
  return hooks::LaunchDataPath();
}

void SetLaunchDataPath(const std::string& path) {
  hooks::SetLaunchDataPath(path);
}

void TakeOverLaunchData(const std::string& cache_folder) {
  SetLaunchDataPath((std::filesystem::path(cache_folder) / "launch.bin").string());
  uint8_t* mem = memory::Base();
  const uint32_t page = TakeLaunchPage(mem, LaunchDataPath());
  if (page != 0) {
    Store<uint32_t>(mem, kernel::LaunchDataPageExport(), page);
    log::Write(log::Severity::kInfo, "boot: launch data from the previous run, type %u",
               Load<uint32_t>(mem, page));
    TakeKeptDisplay(mem, DisplayFilePath());
  }
  // Runs on every path, so a picture left without launch data can't appear in a later run.
  std::remove(DisplayFilePath().c_str());
}

}  // namespace qv::boot
