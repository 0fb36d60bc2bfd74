/*
 * Reads a four-byte magic and then strings in threes until ReadRecordString refuses one, which is
 * how both the end of the file and damage end the list, with the whole records before that point
 * kept.
 */
#include "gpu/core/shader_records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace qv::gpu {

bool ReadRecordString(std::istream& in, std::string& out) {
  std::array<unsigned char, 4> bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), 4)) return false;
  // Little-endian: bytes 04 00 00 00 give 4. The top byte is widened first, as shifting it by 24
  // as an int could reach the sign bit.
  const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  if (length > kMaxRecordString) return false;
  // The string grows as its bytes arrive: a damaged length in a short file costs what the
  // file holds, not 16 MiB.
  constexpr size_t kChunk = 0x10000;
  out.clear();
  while (out.size() < length) {
    const size_t at = out.size();
    const size_t n = std::min<size_t>(kChunk, length - at);
    out.resize(at + n);
    in.read(out.data() + at, static_cast<std::streamsize>(n));
    // A short read fails with `out` already changed, so its content means nothing then.
    if (static_cast<size_t>(in.gcount()) != n) return false;
  }
  return true;
}

std::vector<ShaderRecord> ReadShaderRecords(const std::filesystem::path& path) {
  std::vector<ShaderRecord> records;
  std::ifstream in(path, std::ios::binary);
  if (!in) return records;
  std::array<char, 4> magic{};
  if (!in.read(magic.data(), 4) || std::string_view(magic.data(), 4) != "KSS1") return records;
  for (;;) {
    ShaderRecord record;
    if (!ReadRecordString(in, record.entry) || !ReadRecordString(in, record.profile) ||
        !ReadRecordString(in, record.source)) {
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace qv::gpu
