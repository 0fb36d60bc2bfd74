// Fuzz target: the vertex-program translation over arbitrary microcode words, attribute
// masks and input kinds. Every text must come back whole: the frame's ending, which the
// later passes search for, is there exactly once, at the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/shadergen/vertex_frame.h"
#include "gpu/shadergen/vertex_program.h"

namespace {

// Longer than the console's program memory, so the translator's own limits are reached.
constexpr size_t kMaxWords = 4 * 200;

size_t Count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  uint32_t mask;
  uint64_t kinds;
  std::memcpy(&mask, data, 4);
  std::memcpy(&kinds, data + 4, 8);
  data += 12;
  size -= 12;
  std::vector<uint32_t> words(std::min(size / 4, kMaxWords));
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);

  const std::string text = qv::gpu::VertexProgramHlsl(words, mask, kinds);
  const std::string_view ending = qv::gpu::kVertexEndingHlsl;
  if (text.size() < ending.size() ||
      text.compare(text.size() - ending.size(), ending.size(), ending) != 0 ||
      Count(text, "    return o;\n") != 1) {
    std::abort();
  }
  return 0;
}
