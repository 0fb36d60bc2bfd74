#include "boot/xbe.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "boot/xbe_format.h"

namespace qv::boot {
namespace {

std::atomic<Xbe*> current_xbe{nullptr};

bool InImage(uint64_t address, uint64_t base, uint64_t size) {
  return address >= base && address < base + size;
}

}  // namespace

int64_t Xbe::FileOffset(uint32_t address) const {
  if (address >= base_address && uint64_t{address} < uint64_t{base_address} + headers_size)
    return int64_t{address} - base_address;
  for (const XbeSection& section : sections) {
    if (address >= section.virtual_address &&
        uint64_t{address} < uint64_t{section.virtual_address} + section.file_size)
      return int64_t{address} - section.virtual_address + section.file_offset;
  }
  return -1;
}

bool ParseXbe(Xbe& xbe, std::vector<uint8_t> bytes, std::string& error) {
  xbe = Xbe();
  xbe.file = std::move(bytes);
  std::span<const uint8_t> file = xbe.file;
  const uint64_t length = file.size();
  if (!xbe::HasMagic(file)) {
    error = "not an XBE";
    return false;
  }

  xbe.base_address = xbe::ReadU32(file, xbe::kBaseAddress);
  xbe.headers_size = xbe::ReadU32(file, xbe::kHeadersSize);
  xbe.image_size = xbe::ReadU32(file, xbe::kImageSize);
  xbe.certificate_address = xbe::ReadU32(file, xbe::kCertificateAddress);
  uint32_t section_count = xbe::ReadU32(file, xbe::kSectionCount);
  uint32_t section_headers = xbe::ReadU32(file, xbe::kSectionHeadersAddress);
  xbe.init_flags = xbe::ReadU32(file, xbe::kInitFlags);
  uint32_t stored_entry = xbe::ReadU32(file, xbe::kEntryPoint);
  xbe.tls_address = xbe::ReadU32(file, xbe::kTlsAddress);
  xbe.stack_size = xbe::ReadU32(file, xbe::kStackSize);
  xbe.heap_reserve = xbe::ReadU32(file, xbe::kHeapReserve);
  xbe.heap_commit = xbe::ReadU32(file, xbe::kHeapCommit);
  uint32_t stored_thunk = xbe::ReadU32(file, xbe::kKernelThunkAddress);
  uint32_t library_count = xbe::ReadU32(file, xbe::kLibraryCount);
  uint32_t libraries = xbe::ReadU32(file, xbe::kLibrariesAddress);

  const uint64_t base = xbe.base_address;
  uint32_t entry = stored_entry ^ xbe::kRetailEntryKey;
  uint32_t thunk = stored_thunk ^ xbe::kRetailThunkKey;
  if (!InImage(entry, base, xbe.image_size) || !InImage(thunk, base, xbe.image_size)) {
    entry = stored_entry ^ xbe::kDebugEntryKey;
    thunk = stored_thunk ^ xbe::kDebugThunkKey;
    if (!InImage(entry, base, xbe.image_size) || !InImage(thunk, base, xbe.image_size)) {
      error = "entry point key not recognised";
      return false;
    }
    xbe.debug = true;
  }
  xbe.entry_point = entry;
  xbe.kernel_thunk_address = thunk;

  const uint64_t table = uint64_t{section_headers} - base;
  if (section_count > xbe::kMaxSections || section_headers < base || table > length ||
      length - table < uint64_t{xbe::kSectionHeaderSize} * section_count) {
    error = "the section table is outside the file (damaged or incomplete)";
    return false;
  }
  const uint64_t name_limit = std::min<uint64_t>(length, xbe.headers_size);
  xbe.sections.reserve(section_count);
  for (uint32_t i = 0; i < section_count; ++i) {
    uint64_t at = table + uint64_t{xbe::kSectionHeaderSize} * i;
    XbeSection section;
    section.flags = xbe::ReadU32(file, at + xbe::kSectionFlags);
    section.virtual_address = xbe::ReadU32(file, at + xbe::kSectionVirtualAddress);
    section.virtual_size = xbe::ReadU32(file, at + xbe::kSectionVirtualSize);
    section.file_offset = xbe::ReadU32(file, at + xbe::kSectionRawAddress);
    section.file_size = xbe::ReadU32(file, at + xbe::kSectionRawSize);
    uint32_t name_address = xbe::ReadU32(file, at + xbe::kSectionNameAddress);
    if (name_address >= base && name_address - base < name_limit) {
      uint64_t end = name_address - base;
      while (end < name_limit && file[end] != 0) ++end;
      section.name.assign(reinterpret_cast<const char*>(file.data()) + (name_address - base),
                          end - (name_address - base));
    }
    xbe.sections.push_back(std::move(section));
  }

  if (libraries != 0) {
    const uint64_t at = uint64_t{libraries} - base;
    if (library_count > xbe::kMaxLibraries || libraries < base || at > length ||
        length - at < uint64_t{xbe::kLibrarySize} * library_count) {
      error = "the library table is outside the file (damaged or incomplete)";
      return false;
    }
    xbe.libraries.reserve(library_count);
    for (uint32_t i = 0; i < library_count; ++i) {
      uint64_t entry_at = at + uint64_t{xbe::kLibrarySize} * i;
      const char* name = reinterpret_cast<const char*>(file.data() + entry_at);
      size_t name_length = 0;
      while (name_length < xbe::kLibraryNameSize && name[name_length] != 0) ++name_length;
      XbeLibrary library;
      library.name.assign(name, name_length);
      library.major = xbe::ReadU16(file, entry_at + 8);
      library.minor = xbe::ReadU16(file, entry_at + 10);
      library.build = xbe::ReadU16(file, entry_at + 12);
      library.flags = xbe::ReadU16(file, entry_at + 14);
      xbe.libraries.push_back(std::move(library));
    }
  }

  if (xbe.certificate_address >= base) {
    uint64_t at = uint64_t{xbe.certificate_address} - base;
    if (at <= length && length - at >= 12)
      xbe.title_id = xbe::ReadU32(file, at + xbe::kCertTitleId);
  }

  if (xbe.tls_address != 0) {
    int64_t at = xbe.FileOffset(xbe.tls_address);
    if (at >= 0 && uint64_t(at) <= length && length - uint64_t(at) >= xbe::kTlsDirectorySize) {
      xbe.tls.raw_data_start = xbe::ReadU32(file, at);
      xbe.tls.raw_data_end = xbe::ReadU32(file, at + 4);
      xbe.tls.index_address = xbe::ReadU32(file, at + 8);
      xbe.tls.callback_address = xbe::ReadU32(file, at + 12);
      xbe.tls.zero_fill_size = xbe::ReadU32(file, at + 16);
      xbe.tls.characteristics = xbe::ReadU32(file, at + 20);
    }
  }
  return true;
}

Xbe* CurrentXbe() {
  return current_xbe.load(std::memory_order_acquire);
}

void SetCurrentXbe(Xbe* xbe) {
  current_xbe.store(xbe, std::memory_order_release);
}

}  // namespace qv::boot
