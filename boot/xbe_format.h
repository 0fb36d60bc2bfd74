#pragma once
// The XBE file layout as far as the runtime reads it: field offsets of the image
// header, certificate, section header, library version and TLS directory, the
// published entry and thunk keys, and bounded little-endian reads of file bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qv::boot::xbe {

constexpr char kMagic[4] = {'X', 'B', 'E', 'H'};
constexpr size_t kMinimumFileSize = 384;

// Image header.
constexpr size_t kBaseAddress = 0x104;
constexpr size_t kHeadersSize = 0x108;
constexpr size_t kImageSize = 0x10C;
constexpr size_t kImageHeaderSize = 0x110;
constexpr size_t kImageTime = 0x114;
constexpr size_t kCertificateAddress = 0x118;
constexpr size_t kSectionCount = 0x11C;
constexpr size_t kSectionHeadersAddress = 0x120;
constexpr size_t kInitFlags = 0x124;
constexpr size_t kEntryPoint = 0x128;
constexpr size_t kTlsAddress = 0x12C;
constexpr size_t kStackSize = 0x130;
constexpr size_t kHeapReserve = 0x134;
constexpr size_t kHeapCommit = 0x138;
constexpr size_t kKernelThunkAddress = 0x158;
constexpr size_t kLibraryCount = 0x160;
constexpr size_t kLibrariesAddress = 0x164;

// Certificate.
constexpr size_t kCertTime = 0x04;
constexpr size_t kCertTitleId = 0x08;
constexpr size_t kCertRegion = 0xA0;
constexpr size_t kCertDisc = 0xA8;
constexpr size_t kCertVersion = 0xAC;
constexpr size_t kCertificateSize = 0xB0;  // as far as these fields go

// Section header.
constexpr size_t kSectionHeaderSize = 56;
constexpr size_t kSectionFlags = 0x00;
constexpr size_t kSectionVirtualAddress = 0x04;
constexpr size_t kSectionVirtualSize = 0x08;
constexpr size_t kSectionRawAddress = 0x0C;
constexpr size_t kSectionRawSize = 0x10;
constexpr size_t kSectionNameAddress = 0x14;
constexpr size_t kSectionReferenceCount = 0x18;

constexpr uint32_t kSectionWritable = 1;
constexpr uint32_t kSectionPreload = 2;
constexpr uint32_t kSectionExecutable = 4;

// Library version.
constexpr size_t kLibrarySize = 16;
constexpr size_t kLibraryNameSize = 8;

constexpr size_t kTlsDirectorySize = 24;

constexpr uint32_t kMaxSections = 65536;
constexpr uint32_t kMaxLibraries = 4096;

// The format's published XOR keys of the stored entry point and kernel thunk address.
constexpr uint32_t kRetailEntryKey = 0xA8FC57AB;
constexpr uint32_t kRetailThunkKey = 0x5B6D40B6;
constexpr uint32_t kDebugEntryKey = 0x94859D4B;
constexpr uint32_t kDebugThunkKey = 0xEFB1F152;

// The u32 at `offset`, 0 when its four bytes are not all inside the file.
inline uint32_t ReadU32(std::span<const uint8_t> file, uint64_t offset) {
  if (offset > file.size() || file.size() - offset < 4) return 0;
  const uint8_t* p = file.data() + offset;
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline uint16_t ReadU16(std::span<const uint8_t> file, uint64_t offset) {
  if (offset > file.size() || file.size() - offset < 2) return 0;
  const uint8_t* p = file.data() + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline bool HasMagic(std::span<const uint8_t> file) {
  return file.size() >= kMinimumFileSize && std::memcmp(file.data(), kMagic, 4) == 0;
}

}  // namespace qv::boot::xbe
