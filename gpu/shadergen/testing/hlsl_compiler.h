#pragma once
// Test support: compiles generated HLSL the way the Vulkan backend does (glslang's HLSL
// front end, SPIR-V 1.3 for Vulkan 1.1, legalised by SPIRV-Tools), validates the SPIR-V and
// reflects the constant buffers' layouts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::gpu::testing {

enum class HlslStage { kVertex, kPixel };

struct HlslCompileResult {
  bool ok = false;
  std::vector<uint32_t> spirv;
  // On failure: what went wrong, glslang's or the validator's log, and the numbered text.
  std::string log;
  // Block name -> size in bytes, and member name -> byte offset in its block, for every
  // block variable whether the shader reads it or not.
  std::map<std::string, int> block_sizes;
  std::map<std::string, int> member_offsets;
  // Block, texture and sampler name -> binding in descriptor set 0.
  std::map<std::string, int> bindings;
};

HlslCompileResult CompileHlsl(const std::string& source, HlslStage stage,
                              const char* entry = "main");

// The text with a line number before every line.
std::string NumberedText(const std::string& source);

}  // namespace qv::gpu::testing
