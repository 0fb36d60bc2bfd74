// Fuzz target: the pixel-shader text over arbitrary keys, every field free (values the key
// builder never makes included). A text comes back for every key, with its one entry point
// and its one return, and the motion outputs can be added to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "gpu/shadergen/motion_passes.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"

namespace {

size_t Count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::gpu::PixelShaderKey key;
  std::memcpy(&key, data, std::min(size, sizeof key));
  const std::string text = qv::gpu::PixelShaderHlsl(key);
  if (Count(text, "float4 main(") != 1 || Count(text, "return outc;") != 1) std::abort();
  const std::string motion = qv::gpu::AddPixelMotionOutputs(text);
  if (motion == text) std::abort();  // the outputs always take the single colour's place
  return 0;
}
