/*
 * Reads length-prefixed strings in threes after a KSS1 tag; records completed before the first
 * short or oversized string are kept.
 */
#include "d3d/shader_records.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace qv::gpu {

bool ReadRecordString(std::istream& in, std::string& out) {
  std::array<unsigned char, 4> bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), 4)) return false;
  // Little-endian: bytes 05 01 00 00 give 261. The cast keeps the top byte's shift unsigned.
  const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  if (length > kMaxRecordString) return false;
  out.resize(length);
  if (length == 0) return true;
  in.read(out.data(), length);
  return static_cast<uint32_t>(in.gcount()) == length;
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
      // The normal end of the file also lands here; a record lacking any string is dropped.
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace qv::gpu
