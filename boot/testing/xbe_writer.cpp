/*
 * Builds an executable image in memory in two passes: the first fixes every file offset and
 * address, the second writes headers, section data and then the overrides into one buffer. Offsets
 * inside the headers become addresses by adding the base, while sections have separate raw offsets
 * and virtual addresses. TypicalXbe runs the builder once itself, to learn an address that its
 * spec needs.
 */
#include "boot/testing/xbe_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv::boot::fixtures {
namespace {

constexpr size_t kImageHeaderBytes = 0x178;
constexpr size_t kCertificateBytes = 0x1D0;
constexpr uint32_t kPage = 0x1000;

// Works by division, so the alignment may be any value but zero. 0x1801 aligned to 0x1000 gives
// 0x2000, and an aligned value stays as it is.
size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// XOR undoes itself, so a second call with the same flag gives the plain address back.
uint32_t EncodeEntry(uint32_t entry, bool debug) {
  return entry ^ (debug ? xbe::kDebugEntryKey : xbe::kRetailEntryKey);
}

uint32_t EncodeThunk(uint32_t thunk_address, bool debug) {
  return thunk_address ^ (debug ? xbe::kDebugThunkKey : xbe::kRetailThunkKey);
}

// Grows the buffer with zeros when the four bytes reach past its end, so an override may lie
// beyond the file built so far.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (offset + 4 > bytes.size()) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> BuildXbe(const XbeSpec& spec, XbeLayout* layout_out) {
  XbeLayout layout;
  // A copy, because the thunk table is written into a section's data and the caller's spec must
  // stay unchanged.
  std::vector<XbeSectionSpec> sections = spec.sections;
  const uint32_t base = spec.base_address;

  // Headers: image header, certificate, section headers, names, libraries, TLS.
  size_t at = kImageHeaderBytes;
  layout.certificate = at;
  at += kCertificateBytes;
  layout.section_headers = at;
  at += xbe::kSectionHeaderSize * sections.size();
  std::vector<size_t> name_offsets;
  for (const XbeSectionSpec& section : sections) {
    name_offsets.push_back(at);
    // The extra byte is the name's terminating zero, which the zero-filled buffer supplies later.
    at += section.name.size() + 1;
  }
  at = AlignUp(at, 4);
  layout.libraries = at;
  at += xbe::kLibrarySize * spec.libraries.size();
  layout.tls = at;
  if (spec.tls) at += xbe::kTlsDirectorySize;
  layout.headers_size = static_cast<uint32_t>(AlignUp(at, 4));

  // The thunk table lives in a section's data.
  uint32_t thunk_words = spec.kernel_imports.empty() && sections.empty()
                             ? 0
                             : static_cast<uint32_t>(spec.kernel_imports.size() + 1);
  // The count includes the closing zero word: three imports take four words, 16 bytes. Sections
  // without imports still get a lone zero word, and imports without any section end in the
  // exception below.
  if (thunk_words != 0) {
    if (spec.thunk_section >= sections.size()) throw std::invalid_argument("no thunk section");
    std::vector<uint8_t>& data = sections[spec.thunk_section].data;
    size_t end = spec.thunk_offset + 4 * size_t{thunk_words};
    // This has to happen before the sections are measured, so that the grown data counts in the
    // raw size and in a defaulted virtual size.
    if (data.size() < end) data.resize(end);
    for (uint32_t i = 0; i < thunk_words; ++i) {
      // Ordinal 49 becomes 0x80000031, stored as 31 00 00 80.
      uint32_t word = i < spec.kernel_imports.size() ? spec.kernel_imports[i] | 0x80000000u : 0;
      for (int b = 0; b < 4; ++b)
        data[spec.thunk_offset + 4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
  }

  // Sections: virtual addresses from the first page after the headers, raw data page-aligned.
  uint64_t next_address = base + AlignUp(layout.headers_size, kPage);
  // File offsets and addresses advance separately, since a section may be larger in memory than in
  // the file. Data of 0x200 bytes with a virtual size of 0x3000 takes one page of the file and
  // three of address space.
  size_t raw = AlignUp(layout.headers_size, kPage);
  uint64_t image_end = next_address;
  std::vector<uint32_t> addresses;
  for (const XbeSectionSpec& section : sections) {
    uint32_t address =
        section.virtual_address ? section.virtual_address : static_cast<uint32_t>(next_address);
    uint32_t size =
        section.virtual_size ? section.virtual_size : static_cast<uint32_t>(section.data.size());
    addresses.push_back(address);
    layout.section_raw.push_back(raw);
    raw = AlignUp(raw + section.data.size(), kPage);
    next_address = AlignUp(uint64_t{address} + size, kPage);
    // The maximum matters when a section asks for an address below an earlier one; the image must
    // still reach the highest end.
    image_end = std::max(image_end, next_address);
  }
  layout.section_address = addresses;
  layout.image_size = static_cast<uint32_t>(image_end - base);
  layout.entry_point = spec.entry_point ? spec.entry_point : sections.empty() ? base : addresses[0];
  // Without a table the address falls back to the base, so the header field still holds an encoded
  // value.
  layout.thunk_address = thunk_words ? addresses[spec.thunk_section] + spec.thunk_offset : base;

  size_t file_size = layout.headers_size;
  for (size_t i = 0; i < sections.size(); ++i)
    if (!sections[i].data.empty()) file_size = layout.section_raw[i] + sections[i].data.size();
  // Raw offsets never decrease, so the last section with data decides the length. The vector
  // starts as zeros, which fill the gaps between sections and the padding up to the minimum size.
  std::vector<uint8_t> bytes(std::max(file_size, xbe::kMinimumFileSize));

  std::memcpy(bytes.data(), xbe::kMagic, 4);
  PutU32(bytes, xbe::kBaseAddress, base);
  PutU32(bytes, xbe::kHeadersSize, layout.headers_size);
  PutU32(bytes, xbe::kImageSize, layout.image_size);
  PutU32(bytes, xbe::kImageHeaderSize, kImageHeaderBytes);
  PutU32(bytes, xbe::kImageTime, spec.image_time);
  // Only the address becomes 0 without a certificate; its space in the headers stays reserved, so
  // the other offsets do not move.
  PutU32(bytes, xbe::kCertificateAddress,
         spec.certificate ? base + static_cast<uint32_t>(layout.certificate) : 0);
  PutU32(bytes, xbe::kSectionCount, static_cast<uint32_t>(sections.size()));
  PutU32(bytes, xbe::kSectionHeadersAddress, base + static_cast<uint32_t>(layout.section_headers));
  PutU32(bytes, xbe::kInitFlags, spec.init_flags);
  PutU32(bytes, xbe::kEntryPoint, EncodeEntry(layout.entry_point, spec.debug_keys));
  PutU32(bytes, xbe::kTlsAddress, spec.tls ? base + static_cast<uint32_t>(layout.tls) : 0);
  PutU32(bytes, xbe::kStackSize, spec.stack_size);
  PutU32(bytes, xbe::kHeapReserve, spec.heap_reserve);
  PutU32(bytes, xbe::kHeapCommit, spec.heap_commit);
  PutU32(bytes, xbe::kKernelThunkAddress, EncodeThunk(layout.thunk_address, spec.debug_keys));
  PutU32(bytes, xbe::kLibraryCount, static_cast<uint32_t>(spec.libraries.size()));
  PutU32(bytes, xbe::kLibrariesAddress,
         spec.libraries.empty() ? 0 : base + static_cast<uint32_t>(layout.libraries));

  if (spec.certificate) {
    PutU32(bytes, layout.certificate, kCertificateBytes);
    PutU32(bytes, layout.certificate + xbe::kCertTime, spec.certificate_time);
    PutU32(bytes, layout.certificate + xbe::kCertTitleId, spec.title_id);
    PutU32(bytes, layout.certificate + xbe::kCertRegion, spec.region);
    PutU32(bytes, layout.certificate + xbe::kCertDisc, spec.disc);
    PutU32(bytes, layout.certificate + xbe::kCertVersion, spec.version);
  }

  for (size_t i = 0; i < sections.size(); ++i) {
    const XbeSectionSpec& section = sections[i];
    size_t header = layout.section_headers + xbe::kSectionHeaderSize * i;
    uint32_t size =
        section.virtual_size ? section.virtual_size : static_cast<uint32_t>(section.data.size());
    PutU32(bytes, header + xbe::kSectionFlags, section.flags);
    PutU32(bytes, header + xbe::kSectionVirtualAddress, addresses[i]);
    PutU32(bytes, header + xbe::kSectionVirtualSize, size);
    PutU32(bytes, header + xbe::kSectionRawAddress, static_cast<uint32_t>(layout.section_raw[i]));
    PutU32(bytes, header + xbe::kSectionRawSize, static_cast<uint32_t>(section.data.size()));
    PutU32(bytes, header + xbe::kSectionNameAddress, base + static_cast<uint32_t>(name_offsets[i]));
    std::memcpy(bytes.data() + name_offsets[i], section.name.data(), section.name.size());
    if (!section.data.empty())
      std::memcpy(bytes.data() + layout.section_raw[i], section.data.data(), section.data.size());
  }

  for (size_t i = 0; i < spec.libraries.size(); ++i) {
    const XbeLibrarySpec& library = spec.libraries[i];
    size_t entry = layout.libraries + xbe::kLibrarySize * i;
    // A longer name is cut to the field, and a shorter one keeps the zeros already in the buffer.
    std::memcpy(bytes.data() + entry, library.name.data(),
                std::min(library.name.size(), xbe::kLibraryNameSize));
    // Each word packs two 16-bit values, the first in the low half: build 5849 with flags 0 is
    // stored as D9 16 00 00.
    PutU32(bytes, entry + 8, library.major | (uint32_t{library.minor} << 16));
    PutU32(bytes, entry + 12, library.build | (uint32_t{library.flags} << 16));
  }

  if (spec.tls) {
    const XbeTls& tls = *spec.tls;
    uint32_t values[6] = {tls.raw_data_start,   tls.raw_data_end,   tls.index_address,
                          tls.callback_address, tls.zero_fill_size, tls.characteristics};
    for (int i = 0; i < 6; ++i) PutU32(bytes, layout.tls + 4 * i, values[i]);
  }

  // Overrides come after all computed fields so that they win, and the cut comes last so that no
  // override can lengthen the file again. The returned layout describes the file before both.
  for (const auto& [offset, value] : spec.overrides) PutU32(bytes, offset, value);
  if (spec.truncate_to) bytes.resize(*spec.truncate_to);
  if (layout_out) *layout_out = layout;
  return bytes;
}

XbeSpec TypicalXbe() {
  XbeSpec spec;
  auto filled = [](size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    // The sum wraps at 256, so seed 0x90 begins 90 9D AA.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 13);
    return data;
  };
  spec.sections.push_back(
      {".text", xbe::kSectionPreload | xbe::kSectionExecutable, 0, 0, filled(0x1800, 0x90)});
  spec.sections.push_back({".rdata", xbe::kSectionPreload, 0, 0, filled(0x400, 0x11)});
  spec.sections.push_back(
      {".data", xbe::kSectionPreload | xbe::kSectionWritable, 0, 0x3000, filled(0x200, 0x22)});
  spec.sections.push_back({"BINK", xbe::kSectionExecutable, 0, 0, filled(0x300, 0x33)});
  spec.libraries = {{"XAPILIB", 1, 0, 5849, 0}, {"D3D8", 1, 0, 5849, 0}, {"DSOUND", 1, 0, 5849, 0}};
  spec.kernel_imports = {49, 187, 302};
  spec.thunk_section = 1;
  // The 16-byte table fits inside the 0x400 bytes of .rdata, so it replaces filler and the section
  // does not grow.
  spec.thunk_offset = 0x10;
  spec.tls = XbeTls();
  // The TLS template: the first 8 bytes of .data.
  XbeLayout layout;
  // The TLS directory is already present, though still unfilled, so the headers have their final
  // size and the addresses found here hold for the caller's build. .text takes two pages and
  // .rdata one, which puts .data 0x3000 after the first section.
  BuildXbe(spec, &layout);
  uint32_t data_address = layout.section_address[2];
  spec.tls->raw_data_start = data_address;
  spec.tls->raw_data_end = data_address + 8;
  spec.tls->index_address = data_address + 0x100;
  spec.tls->zero_fill_size = 8;
  return spec;
}

}  // namespace qv::boot::fixtures
