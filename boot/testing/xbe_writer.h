#pragma once
// Synthetic XBE files for tests: header, certificate, sections, libraries, TLS
// and a kernel thunk table inside a preloaded section, encoded with the retail
// or debug keys; fields can be overridden and the file cut short afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boot/xbe.h"
#include "boot/xbe_format.h"

namespace qv::boot::fixtures {

struct XbeSectionSpec {
  std::string name;
  uint32_t flags = xbe::kSectionPreload;
  uint32_t virtual_address = 0;  // 0: the next 4 KB boundary after the previous section
  uint32_t virtual_size = 0;     // 0: the size of the data
  std::vector<uint8_t> data;     // the raw bytes in the file
};

struct XbeLibrarySpec {
  std::string name;  // up to 8 characters
  uint16_t major = 1;
  uint16_t minor = 0;
  uint16_t build = 5849;
  uint16_t flags = 0;
};

struct XbeSpec {
  uint32_t base_address = 0x10000;
  uint32_t entry_point = 0;  // 0: the start of the first section (the base without sections)
  bool debug_keys = false;
  uint32_t init_flags = 0;
  uint32_t stack_size = 0x10000;
  uint32_t heap_reserve = 0x100000;
  uint32_t heap_commit = 0x1000;
  uint32_t image_time = 0x3C1A2B00;

  bool certificate = true;  // false: certificate address 0
  uint32_t title_id = 0x51560001;
  uint32_t certificate_time = 0x3C1A2C00;
  uint32_t region = 1;
  uint32_t disc = 0;
  uint32_t version = 0;

  std::vector<XbeSectionSpec> sections;
  std::vector<XbeLibrarySpec> libraries;  // empty: library versions address 0
  std::optional<XbeTls> tls;              // written in the headers

  // Ordinals of the kernel imports, stored with bit 31 set and a zero word after
  // them at `thunk_offset` in section `thunk_section` (which grows to hold them).
  std::vector<uint32_t> kernel_imports;
  size_t thunk_section = 0;
  uint32_t thunk_offset = 0;

  // Applied after the layout: u32 values at file offsets, then the cut.
  std::vector<std::pair<size_t, uint32_t>> overrides;
  std::optional<size_t> truncate_to;
};

// Where the writer put things (file offsets, and the values it chose).
struct XbeLayout {
  size_t certificate = 0;
  size_t section_headers = 0;
  size_t libraries = 0;
  size_t tls = 0;
  std::vector<size_t> section_raw;
  std::vector<uint32_t> section_address;
  uint32_t headers_size = 0;
  uint32_t image_size = 0;
  uint32_t entry_point = 0;
  uint32_t thunk_address = 0;
};

std::vector<uint8_t> BuildXbe(const XbeSpec& spec, XbeLayout* layout = nullptr);

// An executable as games have them: code, read-only data holding the thunk table,
// data, a section loaded later, three libraries and a TLS directory.
XbeSpec TypicalXbe();

uint32_t EncodeEntry(uint32_t entry, bool debug);
uint32_t EncodeThunk(uint32_t thunk_address, bool debug);
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace qv::boot::fixtures
