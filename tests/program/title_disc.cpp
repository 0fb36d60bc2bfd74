/*
 * Builds the title's executable in memory and packs it, with a patterned data file, into a disc
 * image. Sections, imports and thread-local storage are gathered in one spec before it becomes
 * bytes. Writing the disc runs that builder itself, so nothing need be prepared first.
 */
#include <cstring>

#include "boot/testing/xbe_writer.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xbe_format.h"
#include "tests/program/synthetic_title.h"

namespace qv::synthetic_title {

std::vector<uint8_t> TitleXbe() {
  using boot::fixtures::XbeSectionSpec;
  boot::fixtures::XbeSpec spec;
  spec.base_address = kImageBase;
  spec.entry_point = kEntry;
  // The code section holds no x86 bytes the runtime runs: a few int3s, then space.
  spec.sections.push_back({".text", boot::xbe::kSectionPreload | boot::xbe::kSectionExecutable,
                           kCodeStart, kCodeEnd - kCodeStart, std::vector<uint8_t>(16, 0xCC)});
  // Zero filling ends each text, since the copy below leaves out the terminator. Texts start at
  // 0x100, clear of the thunks.
  std::vector<uint8_t> read_only(0x400);
  for (const Text& t : kTexts)
    std::memcpy(&read_only[t.address - kReadOnly], t.text.data(), t.text.size());
  spec.sections.push_back({".rdata", boot::xbe::kSectionPreload, kReadOnly, 0, read_only});
  // The TLS template: its first 16 bytes.
  spec.sections.push_back({".data", boot::xbe::kSectionPreload | boot::xbe::kSectionWritable, kData,
                           kIdSection - kData, std::vector<uint8_t>(0x40, 0)});
  // Records {function id, address} of the library functions, as the console's linker
  // leaves them.
  std::vector<uint8_t> ids(8);
  const uint32_t record[2] = {kCreatePcmFormatId, kCreatePcmFormat};
  std::memcpy(ids.data(), record, sizeof record);
  spec.sections.push_back({".XTLID", 0, kIdSection, 0, ids});
  spec.libraries = {{"XAPILIB", 1, 0, 5849, 0}, {"D3D8", 1, 0, 5849, 0}, {"DSOUND", 1, 0, 5849, 0}};
  // Order matters: slots follow the Import enum, so kNtClose, 10, is at kReadOnly + 40.
  for (std::string_view name : kImportNames)
    spec.kernel_imports.push_back(exports::FindOrdinal(name));
  // Index of .rdata in push order; a section inserted before it would shift this.
  spec.thunk_section = 1;
  spec.thunk_offset = 0;
  spec.tls = boot::XbeTls();
  spec.tls->raw_data_start = kData + 0x20;
  spec.tls->raw_data_end = kData + 0x30;
  spec.tls->index_address = kData + 0x30;
  spec.tls->zero_fill_size = 16;
  return boot::fixtures::BuildXbe(spec);
}

void WriteTitleDisc(const std::filesystem::path& path) {
  std::vector<uint8_t> file(kDiscFileBytes);
  // The i >> 8 term makes successive 256-byte runs differ: byte 0 is 3, byte 256 is 4.
  for (uint32_t i = 0; i < kDiscFileBytes; ++i) file[i] = DiscFileByte(i);
  xiso::fixtures::IsoBuilder()
      .File("default.xbe", TitleXbe())
      .File("media\\pattern.bin", file)
      .Write(path);
}

}  // namespace qv::synthetic_title
