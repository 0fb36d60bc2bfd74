#pragma once
// The reader of shader record files: the seed lists from which the backends compile
// shaders ahead of time ("KSS1", then entry point, profile and source per record).

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace qv::gpu {

struct ShaderRecord {
  std::string entry;
  std::string profile;
  std::string source;
};

inline constexpr uint32_t kMaxRecordString = 0x1000000;

// Empty when the file cannot be opened or lacks the magic; a record cut short is dropped.
std::vector<ShaderRecord> ReadShaderRecords(const std::filesystem::path& path);
// A u32 length (at most 16 MiB) and that many bytes.
bool ReadRecordString(std::istream& in, std::string& out);

}  // namespace qv::gpu
