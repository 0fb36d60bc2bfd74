/*
 * Provides the default text of each hook and resolves which hooks object the generators use.
 * CurrentShaderHooks loads the installed pointer on each call and falls back to the default
 * object, built on first use, so no setup call is needed.
 */
#include "gpu/shadergen/shader_hooks.h"

#include <new>

namespace qv::gpu {

std::atomic<const ShaderHooks*> installedShaderHooks{nullptr};

std::string ShaderHooks::ExtraConstants() const {
  return "    float4 ext;\n";
}

std::string ShaderHooks::ShadowFunction() const {
  // z arrives in stored depth units and is normalized here: with fmt 2, 32767.5 becomes 0.5. The
  // clamp comes first, so the compared value stays within 0 to 1.
  return "// the sampler compares, a linear filter blends the four results like the console "
         "does\n"
         "float4 shadow(Texture2D<float> t, SamplerComparisonState s, float2 uv, float z, int "
         "fmt, float2 px, float2 size) {\n"
         "    float m = fmt == 2 ? 65535.0 : 16777215.0;\n"
         "    return (float4)t.SampleCmpLevelZero(s, uv, clamp(z, 0, m) / m);\n"
         "}\n";
}

std::string ShaderHooks::SpreadScale(const StageTextureInfo&) const {
  return "1";
}

std::string ShaderHooks::CubeRead(const StageTextureInfo&, int, const std::string&) const {
  return {};
}

std::string ShaderHooks::AfterStageRead(const StageTextureInfo&, int) const {
  return {};
}

std::string ShaderHooks::FinalColor() const {
  return "outc.rgb = saturate(outc.rgb);\n";
}

const ShaderHooks& DefaultShaderHooks() {
  // Built in place and never destroyed, so generator threads may still use it at exit.
  alignas(ShaderHooks) static unsigned char storage[sizeof(ShaderHooks)];
  // Initializing a function-local static runs the placement new exactly once, even when several
  // threads arrive together.
  static const ShaderHooks* hooks = new (storage) ShaderHooks();
  return *hooks;
}

const ShaderHooks& CurrentShaderHooks() {
  // The acquire load pairs with a release store by the installer, making the object's contents
  // visible before its first use.
  const ShaderHooks* hooks = installedShaderHooks.load(std::memory_order_acquire);
  return hooks ? *hooks : DefaultShaderHooks();
}

}  // namespace qv::gpu
