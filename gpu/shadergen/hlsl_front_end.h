#pragma once
// How a generated HLSL text goes through glslang's HLSL front end, one setting for the Vulkan
// backend's compiler and for the tests that check the texts compile as the backend compiles
// them: Vulkan 1.1 and SPIR-V 1.3, the registers' own bindings shifted (b to 0, t to 8, s to
// 16) in set 0, locations made in order. Header only: its users link glslang themselves.

#include <glslang/Public/ShaderLang.h>

namespace qv::gpu {

inline constexpr EShMessages kHlslMessages =
    static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);

// `entry` must outlive the shader's parse.
inline void SetUpHlslShader(glslang::TShader& shader, EShLanguage language, const char* entry) {
  shader.setEntryPoint(entry);
  shader.setSourceEntryPoint(entry);
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(false);
  shader.setAutoMapLocations(true);
  shader.setShiftBinding(glslang::EResUbo, 0);
  shader.setShiftBinding(glslang::EResTexture, 8);
  shader.setShiftBinding(glslang::EResSampler, 16);
  shader.setGlobalUniformSet(0);
}

}  // namespace qv::gpu
