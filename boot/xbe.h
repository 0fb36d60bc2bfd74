#pragma once
// The game's executable parsed into one record: header values, decoded entry
// and thunk addresses, sections, libraries and TLS, with the file bytes kept for
// sections loaded later and the conversion of guest addresses to file offsets.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::boot {

struct XbeSection {
  std::string name;
  uint32_t flags = 0;
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
  uint32_t file_offset = 0;
  uint32_t file_size = 0;
};

struct XbeLibrary {
  std::string name;  // at most 8 characters
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t flags = 0;
};

struct XbeTls {
  uint32_t raw_data_start = 0;
  uint32_t raw_data_end = 0;
  uint32_t index_address = 0;
  uint32_t callback_address = 0;
  uint32_t zero_fill_size = 0;
  uint32_t characteristics = 0;
};

struct Xbe {
  std::vector<uint8_t> file;
  uint32_t base_address = 0;
  uint32_t headers_size = 0;
  uint32_t image_size = 0;
  uint32_t entry_point = 0;           // decoded
  uint32_t kernel_thunk_address = 0;  // decoded
  uint32_t tls_address = 0;
  uint32_t stack_size = 0;
  uint32_t heap_reserve = 0;
  uint32_t heap_commit = 0;
  uint32_t certificate_address = 0;
  uint32_t title_id = 0;  // 0 when the certificate lies outside the file
  uint32_t init_flags = 0;
  bool debug = false;  // decoded with the debug key pair
  std::vector<XbeSection> sections;
  std::vector<XbeLibrary> libraries;
  XbeTls tls;  // all zero when absent or outside the file

  // File offset of a guest address in the headers or in a section's file bytes; -1 otherwise.
  int64_t FileOffset(uint32_t address) const;
};

// Takes the bytes (the record's previous bytes are released); on false the
// error is "not an XBE", "entry point key not recognised" or one of the two
// table texts, and the record must not be used.
bool ParseXbe(Xbe& xbe, std::vector<uint8_t> bytes, std::string& error);

// The booted record, null until the boot has parsed it.
Xbe* CurrentXbe();
void SetCurrentXbe(Xbe* xbe);

}  // namespace qv::boot
