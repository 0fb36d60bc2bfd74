#pragma once
// HLSL to SPIR-V for the Vulkan backend: glslang's HLSL front end under Vulkan rules, then
// SPIRV-Tools' legalisation when the shader passes textures or samplers through functions
// or locals. Each call has objects of its own, so any number of threads may compile at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::gpu::spirv {

enum class Stage : uint32_t { kVertex = 0, kPixel = 1 };

// True exactly when words were produced; the message then may hold a legalisation
// warning, and on failure holds the reason.
bool Compile(std::string_view source, std::string_view entry, Stage stage,
             std::vector<uint32_t>& words, std::string& message);

// Whether a function parameter or a local is a pointer to an image, a sampler, or an array
// or struct holding one: Vulkan takes such a module only after legalisation.
bool NeedsLegalisation(const std::vector<uint32_t>& words);

// The optimizer's errors as one text: only fatal, internal and plain errors (levels 0 to
// 2), each followed by "; ", appended while the text is below 400 characters.
class LegaliseLog {
 public:
  void Add(int level, const char* text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Test hooks. Counts the calls that compiled (not those answered from a cache).
uint64_t CompilesForTest();
// While set, the legalisation run fails after handing these (level, text) messages to
// the log; null: the optimizer runs again.
void SetLegalisationFailureForTest(const std::vector<std::pair<int, std::string>>* messages);

}  // namespace qv::gpu::spirv
