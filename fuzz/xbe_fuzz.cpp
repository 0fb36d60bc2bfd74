// Fuzz target: the XBE parser over arbitrary file bytes, then the conversion of guest
// addresses to file offsets at every edge the parsed record names. The release check's
// hash of the headers reads the same bytes on its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boot/release.h"
#include "boot/xbe.h"
#include "boot/xbe_format.h"

namespace {

using qv::boot::Xbe;

constexpr size_t kProbedSections = 64;

bool KnownError(const std::string& error) {
  return error == "not an XBE" || error == "entry point key not recognised" ||
         error == "the section table is outside the file (damaged or incomplete)" ||
         error == "the library table is outside the file (damaged or incomplete)";
}

// A converted offset is -1 or lies in the headers or a section's raw range; the bytes
// there are read when the file holds them, as the section loader would.
void Probe(const Xbe& xbe, uint32_t address) {
  int64_t offset = xbe.FileOffset(address);
  if (offset < -1) __builtin_trap();
  if (offset >= 0 && static_cast<uint64_t>(offset) < xbe.file.size()) {
    volatile uint8_t byte = xbe.file[static_cast<size_t>(offset)];
    (void)byte;
  }
}

void ProbeRange(const Xbe& xbe, uint32_t start, uint32_t size) {
  Probe(xbe, start - 1);
  Probe(xbe, start);
  Probe(xbe, start + size - 1);
  Probe(xbe, start + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::boot::HashXbeHeaders(std::span<const uint8_t>(data, size));
  Xbe xbe;
  std::string error;
  if (!qv::boot::ParseXbe(xbe, std::vector<uint8_t>(data, data + size), error)) {
    if (!KnownError(error)) __builtin_trap();
    return 0;
  }
  if (xbe.file.size() != size) __builtin_trap();
  for (const qv::boot::XbeLibrary& library : xbe.libraries) {
    if (library.name.size() > qv::boot::xbe::kLibraryNameSize) __builtin_trap();
  }

  ProbeRange(xbe, xbe.base_address, xbe.headers_size);
  ProbeRange(xbe, xbe.base_address, xbe.image_size);
  Probe(xbe, xbe.entry_point);
  Probe(xbe, xbe.kernel_thunk_address);
  Probe(xbe, xbe.tls_address);
  Probe(xbe, xbe.certificate_address);
  Probe(xbe, xbe.tls.raw_data_start);
  Probe(xbe, xbe.tls.raw_data_end);
  Probe(xbe, xbe.tls.index_address);
  Probe(xbe, 0);
  Probe(xbe, 0xFFFFFFFF);
  // Each conversion walks every section, so a few edges are enough.
  for (size_t i = 0; i < xbe.sections.size() && i < kProbedSections; ++i) {
    ProbeRange(xbe, xbe.sections[i].virtual_address, xbe.sections[i].file_size);
    ProbeRange(xbe, xbe.sections[i].virtual_address, xbe.sections[i].virtual_size);
  }
  return 0;
}
