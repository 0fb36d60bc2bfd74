#pragma once
// The seam for build-specific HLSL: texts the generators place at fixed points of the
// vertex and pixel shaders. The defaults make the standard shaders; nothing in this
// program installs other hooks, the pointer exists so that a renderer variant can.

#include <atomic>
#include <string>

#include "gpu/shadergen/stage_texture_info.h"

namespace qv::gpu {

class ShaderHooks {
 public:
  virtual ~ShaderHooks() = default;
  // Members placed inside DC between wvp and spread.
  virtual std::string ExtraConstants() const;
  // The definition of shadow(), the depth-compare read of pixel shaders.
  virtual std::string ShadowFunction() const;
  // The last argument of a spreadtap read.
  virtual std::string SpreadScale(const StageTextureInfo& texture) const;
  // The whole read of a cube lookup; empty means the plain Sample.
  virtual std::string CubeRead(const StageTextureInfo& texture, int stage,
                               const std::string& coordinate) const;
  // Extra text after a stage's texture read.
  virtual std::string AfterStageRead(const StageTextureInfo& texture, int stage) const;
  // The statement applied to the pixel colour before the output.
  virtual std::string FinalColor() const;
};

// The one default object; never destroyed.
const ShaderHooks& DefaultShaderHooks();

// Empty at start. Read at every use, from any thread that generates shaders; texts made
// after a change use the new hooks. Whoever installs an object keeps it alive.
extern std::atomic<const ShaderHooks*> installedShaderHooks;

// The installed hooks, or the default object when none are installed.
const ShaderHooks& CurrentShaderHooks();

}  // namespace qv::gpu
