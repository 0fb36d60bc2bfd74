#pragma once
// The register-combiner program of a bound pixel-shader definition: up to eight general
// stages, each an RGB and an alpha half reading four mapped inputs and writing up to three
// registers, then the final combiner that forms `outc`.

#include <cstdint>
#include <string>

#include "gpu/shadergen/pixel_shader_key.h"

namespace qv::gpu {

// The state of one translation of the combiner text.
class CombinerContext {
 public:
  explicit CombinerContext(const PixelShaderKey& key) : key_(key) {}

  // One input byte (register, channel, mapping) as text, in alpha or colour form.
  std::string InputHlsl(uint32_t input, bool alpha) const;

  const PixelShaderKey& key() const { return key_; }

  // 0..7 while a general stage is translated, 8 for the final combiner.
  int stage = 0;
  // The final combiner's E and F inputs, which register 15 multiplies.
  std::string e_text;
  std::string f_text;
  bool clamp_sum = false;
  bool complement_v1 = false;
  bool complement_r0 = false;
  // The computations of every stage translated so far.
  std::string body;

 private:
  const PixelShaderKey& key_;
};

// Appends one half's computations to the context's body and gives its register writes,
// which the caller places after every read of the stage.
void CombinerStageHlsl(CombinerContext& context, std::string& assignments, uint32_t inputs,
                       uint32_t outputs, bool alpha);

// The stages and the final combiner (or the default output), ending with `outc` defined.
std::string CombinerProgramHlsl(const PixelShaderKey& key);

}  // namespace qv::gpu
