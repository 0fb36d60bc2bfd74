/*
 * Turns the bytes of an executable into a running guest program. BootXbe parses them into one
 * record that lives as long as the process and refuses an entry point other than the translated
 * image's before any image memory is committed. It then copies the headers and preloaded sections
 * to their guest addresses, sets up kernel data, dispatch and imports, mounts the title and takes
 * over its launch data. The main thread starts last. Range checks on the executable's addresses
 * are done in 64 bits, so that a sum of two 32-bit fields cannot wrap.
 */
#include "boot/boot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/game/game_info.h"
#include "base/log.h"
#include "boot/fs/device_map.h"
#include "boot/kernel_imports.h"
#include "boot/launch_data.h"
#include "boot/xbe_format.h"
#include "runtime/allocators.h"
#include "runtime/dispatch.h"
#include "runtime/guest_view.h"
#include "runtime/image_reads.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/threads.h"
#include "runtime/loaded_xbe.h"
#include "runtime/memory.h"

namespace qv::boot {
namespace {

constexpr uint32_t kMinimumStack = 0x10000;

std::atomic<bool> g_wrong_executable{false};

// The boot's one record of the executable, kept for the rest of the process.
Xbe& BootedXbe() {
  // Never deleted, because PublishLoadedXbe and SetCurrentXbe hand out pointers into this record
  // and its file bytes.
  static auto* xbe = new Xbe();
  return *xbe;
}

// The end of the image's committed range: the image never reaches past the user region.
uint64_t ImageEnd(const Xbe& xbe) {
  return std::min<uint64_t>(uint64_t{xbe.base_address} + xbe.image_size, memory::kUserEnd);
}

// [address, address + size) lies inside the image's committed range.
bool InImage(const Xbe& xbe, uint64_t address, uint64_t size) {
  return address >= xbe.base_address && address + size <= ImageEnd(xbe);
}

void PublishLoadedXbe(const Xbe& xbe) {
  LoadedXbe loaded;
  loaded.file_begin = xbe.file.data();
  loaded.file_end = xbe.file.data() + xbe.file.size();
  for (const XbeSection& section : xbe.sections)
    loaded.sections.push_back({section.flags, section.virtual_address, section.virtual_size});
  SetLoadedXbe(loaded);
}

void CopyHeaders(uint8_t* mem, const Xbe& xbe) {
  uint64_t size = std::min<uint64_t>(xbe.file.size(), xbe.headers_size);
  // With size 0 this asks only whether the base lies within range. For a base beyond the user
  // region the subtraction below would wrap and no longer bound the copy.
  if (!InImage(xbe, xbe.base_address, 0)) return;
  size = std::min<uint64_t>(size, ImageEnd(xbe) - xbe.base_address);
  std::memcpy(mem + xbe.base_address, xbe.file.data(), size);
}

// Copies the preloaded sections and marks each copied one loaded in the copied headers.
void CopyPreloadSections(uint8_t* mem, const Xbe& xbe) {
  const uint32_t section_headers = xbe::ReadU32(xbe.file, xbe::kSectionHeadersAddress);
  for (size_t i = 0; i < xbe.sections.size(); ++i) {
    const XbeSection& section = xbe.sections[i];
    if ((section.flags & xbe::kSectionPreload) == 0) continue;
    // A section whose bytes run past the end of the file is left out whole, without a log line; it
    // is not copied in part.
    if (uint64_t{section.file_offset} + section.file_size > xbe.file.size()) continue;
    const uint32_t size = std::min(section.virtual_size, section.file_size);
    // A crafted executable could place a section outside the space the image owns.
    if (!InImage(xbe, section.virtual_address, size)) {
      log::Write(log::Severity::kWarn, "boot: section %s lies outside the image, not loaded",
                 section.name.c_str());
      continue;
    }
    std::memcpy(mem + section.virtual_address, xbe.file.data() + section.file_offset, size);
    // i counts the skipped sections too, since each has its slot in the header table. A count that
    // falls outside the image is not written, though the section stays copied.
    const uint64_t reference_count =
        uint64_t{section_headers} + xbe::kSectionHeaderSize * i + xbe::kSectionReferenceCount;
    if (InImage(xbe, reference_count, 4))
      Store<uint32_t>(mem, static_cast<uint32_t>(reference_count), 1);
  }
}

std::string CacheFolder(const std::string& saves_folder, uint32_t title_id) {
  // Eight lower-case hexadecimal digits: title 0x4D becomes 0000004d. A folder that cannot be
  // created is not reported; its path is returned all the same.
  char id[16];
  std::snprintf(id, sizeof id, "%08x", title_id);
  const std::filesystem::path folder = std::filesystem::path(saves_folder) / "cache" / id;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder.string();
}

}  // namespace

uint32_t MainStackSize(const Xbe& xbe) {
  return std::max(xbe.stack_size, kMinimumStack);
}

uint32_t MainTlsSize(const Xbe& xbe) {
  // Without a TLS directory there is no area. Otherwise raw and zero-filled bytes are added,
  // rounded up to 16 and given 4 more: 17 bytes make 32 + 4 = 36.
  if (xbe.tls_address == 0) return 0;
  const uint32_t data = xbe.tls.raw_data_end - xbe.tls.raw_data_start + xbe.tls.zero_fill_size;
  return ((data + 15) & ~15u) + 4;
}

bool BootXbe(std::vector<uint8_t> bytes, const std::string& xbe_name, const std::string& game_path,
             const std::string& saves_folder) {
  if (!memory::Reserve()) return false;
  uint8_t* mem = memory::Base();

  Xbe& xbe = BootedXbe();
  std::string error;
  if (!ParseXbe(xbe, std::move(bytes), error)) {
    log::Write(log::Severity::kError, "boot: %s: %s", xbe_name.c_str(), error.c_str());
    return false;
  }
  SetCurrentXbe(&xbe);
  PublishLoadedXbe(xbe);

  // A build without translated code runs no executable.
  const dispatch::Image* image = dispatch::RegisteredImage();
  // Without an image the 0 serves only the log line. The null test below has to stand on its own,
  // as an executable with entry 0 would otherwise match.
  const uint32_t expected_entry = image != nullptr ? image->descriptor.entry : 0;
  if (image == nullptr || xbe.entry_point != expected_entry) {
    log::Write(log::Severity::kError,
               "boot: %s entry %08X does not match the recompiled entry %08X, wrong executable",
               xbe_name.c_str(), xbe.entry_point, expected_entry);
    g_wrong_executable.store(true);
    return false;
  }

  log::Write(log::Severity::kInfo, "boot: title %08X, entry %08X, %zu sections", xbe.title_id,
             xbe.entry_point, xbe.sections.size());
  for (const XbeLibrary& library : xbe.libraries) {
    log::Write(log::Severity::kInfo, "boot: library %-8s %u.%u.%u", library.name.c_str(),
               library.major, library.minor, library.build);
  }

  memory::CommitImage(xbe.base_address, xbe.image_size);
  memory::CommitImageTail(xbe.base_address + xbe.image_size, image->state_end);
  // The headers go first: CopyPreloadSections sets reference counts inside this copy, and copying
  // the headers later would overwrite them.
  CopyHeaders(mem, xbe);
  CopyPreloadSections(mem, xbe);

  if (GetGameInfo().image_loaded != nullptr) GetGameInfo().image_loaded();
  if (!kernel::InitKernelData()) return false;
  if (!dispatch::Build()) return false;
  // Runs after the copies, since the thunk table it rewrites lies in the image, and after
  // InitKernelData, since data imports are bound to kernel data blocks.
  ResolveKernelImports(mem, xbe.kernel_thunk_address, static_cast<uint32_t>(ImageEnd(xbe)));
  // Watched from here: every read the title's threads make.
  if (memory::ImageReadsOn() &&
      !memory::WatchImageReads(xbe.base_address, static_cast<uint32_t>(ImageEnd(xbe)))) {
    return false;
  }

  fs::MountTitle(game_path, saves_folder, xbe.title_id);

  TakeOverLaunchData(CacheFolder(saves_folder, xbe.title_id));

  auto main_thread =
      kernel::CreateThread(MainStackSize(xbe), MainTlsSize(xbe), 0, xbe.entry_point, 0, false);
  // The gate is set up between making the thread and starting it, so no guest code runs before it.
  kernel::GateInit();
  kernel::StartThread(main_thread);
  return true;
}

bool WrongExecutable() {
  return g_wrong_executable.load();
}

}  // namespace qv::boot
