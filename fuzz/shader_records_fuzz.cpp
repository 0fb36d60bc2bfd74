// Fuzz target: the reader of shader record files over arbitrary file bytes. What it gives
// back is exactly the file's first whole records: written out again they are the file's
// own bytes, each string within the 16 MiB limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "gpu/core/shader_records.h"

namespace {

void AppendString(std::string& out, const std::string& text) {
  if (text.size() > qv::gpu::kMaxRecordString) std::abort();
  const uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  out += text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = qv::fuzz::ScratchFile("records.kss");
  qv::fuzz::WriteScratch(file, 0, data, size);
  const std::vector<qv::gpu::ShaderRecord> records = qv::gpu::ReadShaderRecords(file);
  if (records.empty()) return 0;

  std::string again = "KSS1";
  for (const qv::gpu::ShaderRecord& r : records) {
    AppendString(again, r.entry);
    AppendString(again, r.profile);
    AppendString(again, r.source);
  }
  if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  return 0;
}
