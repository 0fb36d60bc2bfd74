#pragma once
// Test support: draws' states as the shader keys see them, each the default device record
// plus named changes, with the stage textures the backend would bind and the vertex inputs
// the vertex assembly would give. Records only: no Direct3D entry runs.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gpu/shadergen/stage_texture_info.h"
#include "gpu/state/device_state.h"

namespace qv::gpu::testing {

// Render-state numbers.
constexpr int kRsTextureModes = 136;
constexpr int kRsTwoSided = 141;
constexpr int kRsLighting = 102;
constexpr int kRsSpecular = 103;
constexpr int kRsLocalViewer = 104;
constexpr int kRsColorVertex = 105;
constexpr int kRsSpecularSource = 110;
constexpr int kRsDiffuseSource = 111;
constexpr int kRsAmbientSource = 112;
constexpr int kRsEmissiveSource = 113;
constexpr int kRsNormalize = 142;

// Texture-stage-state numbers.
constexpr int kTssAddressU = 0;
constexpr int kTssAddressV = 1;
constexpr int kTssMagFilter = 3;
constexpr int kTssColorKeyOp = 9;
constexpr int kTssAlphaKill = 11;
constexpr int kTssColorOp = 12;
constexpr int kTssColorArg0 = 13;
constexpr int kTssColorArg1 = 14;
constexpr int kTssColorArg2 = 15;
constexpr int kTssAlphaOp = 16;
constexpr int kTssAlphaArg0 = 17;
constexpr int kTssAlphaArg1 = 18;
constexpr int kTssAlphaArg2 = 19;
constexpr int kTssResultArg = 20;
constexpr int kTssTransformFlags = 21;
constexpr int kTssCoordIndex = 28;
constexpr int kTssColorKeyColor = 30;

// Light types.
constexpr uint32_t kPointLight = 1;
constexpr uint32_t kSpotLight = 2;
constexpr uint32_t kDirectionalLight = 3;

// The fixed-function input registers: position, normal, both colours, fog, four sets.
constexpr uint32_t kFixedFunctionInputs =
    1u << 0 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12;

constexpr StageTextureInfo kTexture2D{1, 0, 0, 0};
constexpr StageTextureInfo kTextureVolume{2, 0, 0, 0};
constexpr StageTextureInfo kTextureCube{3, 0, 0, 0};
constexpr StageTextureInfo kDepth16{1, 0, 2, 0};

struct DrawState {
  std::string name;
  DeviceState state;
  std::array<StageTextureInfo, kTextureStageCount> textures{};
  uint32_t attribute_mask = 0;
  uint64_t input_kinds = 0;
  bool pretransformed = false;
  bool edge_unstretch = false;
};

class DrawStateBuilder {
 public:
  explicit DrawStateBuilder(std::string name);

  DrawStateBuilder& RenderState(int number, uint32_t value);
  DrawStateBuilder& StageState(int stage, int number, uint32_t value);
  // By the GPU method's offset, as the register mirror indexes it.
  DrawStateBuilder& Register(uint32_t method, uint32_t value);
  DrawStateBuilder& Light(int index, uint32_t type, bool enabled = true);
  // A flexible-vertex-format code as the handle; no shader record.
  DrawStateBuilder& Fvf(uint32_t code);
  // A programmable shader's record and handle.
  DrawStateBuilder& VertexProgram(std::vector<uint32_t> program);
  // A record with a declaration but no program: {register, format} pairs.
  DrawStateBuilder& Declaration(std::initializer_list<std::pair<int, uint32_t>> formats);
  DrawStateBuilder& Definition(const std::array<uint32_t, kPixelShaderDefinitionWords>& words);
  DrawStateBuilder& Texture(int stage, StageTextureInfo info);
  DrawStateBuilder& Inputs(uint32_t mask, uint64_t kinds = 0, bool pretransformed = false);
  DrawStateBuilder& EdgeUnstretch();

  DrawState Build() const { return draw_; }

 private:
  DrawState draw_;
};

// The table of draws: fixed-function vertex states covering every light type, specular,
// local viewer, normalize, every colour source, generations 0-3, transform counts 0-4
// projected or not, both component-count forms, pretransformed draws and both input forms;
// then draws with a vertex program, fixed-function stages and pixel-shader definitions.
const std::vector<DrawState>& DrawStateTable();

// The row of that name; aborts the test when there is none.
const DrawState& DrawStateNamed(const std::string& name);

}  // namespace qv::gpu::testing
