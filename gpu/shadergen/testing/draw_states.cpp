#include "gpu/shadergen/testing/draw_states.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gpu/shadergen/testing/vertex_instruction.h"

namespace qv::gpu::testing {

DrawStateBuilder::DrawStateBuilder(std::string name) {
  draw_.name = std::move(name);
}

DrawStateBuilder& DrawStateBuilder::RenderState(int number, uint32_t value) {
  draw_.state.renderStates.at(number) = value;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::StageState(int stage, int number, uint32_t value) {
  draw_.state.textureStages.at(kTextureStageStateCount * stage + number) = value;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Register(uint32_t method, uint32_t value) {
  draw_.state.regs.at((method & 0x1FFC) / 4) = value;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Light(int index, uint32_t type, bool enabled) {
  gpu::Light& light = draw_.state.lights.at(index);
  light.type = type;
  // Numbers the keys never read, so that a key that did read them would show it.
  light.diffuse = {1, 0.5f, 0.25f, 1};
  light.range = 10.0f + index;
  if (enabled) {
    draw_.state.lightEnableMask |= 1u << index;
  } else {
    draw_.state.lightEnableMask &= ~(1u << index);
  }
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Fvf(uint32_t code) {
  draw_.state.vertexShaderHandle = code & ~1u;
  draw_.state.vertexShader.reset();
  return *this;
}

DrawStateBuilder& DrawStateBuilder::VertexProgram(std::vector<uint32_t> program) {
  auto shader = std::make_shared<VertexShader>();
  shader->handle = 0x8001;
  shader->declaration = {0xFFFFFFFF};
  shader->program = std::move(program);
  draw_.state.vertexShaderHandle = shader->handle;
  draw_.state.vertexShader = std::move(shader);
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Declaration(
    std::initializer_list<std::pair<int, uint32_t>> formats) {
  auto shader = std::make_shared<VertexShader>();
  shader->handle = 0x9001;
  shader->declaration = {0xFFFFFFFF};
  for (const auto& [reg, format] : formats) {
    shader->attributes.at(reg) = {0, 0, format};
  }
  draw_.state.vertexShaderHandle = shader->handle;
  draw_.state.vertexShader = std::move(shader);
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Definition(
    const std::array<uint32_t, kPixelShaderDefinitionWords>& words) {
  auto shader = std::make_shared<PixelShader>();
  shader->handle = 0x7000;
  shader->definition = words;
  draw_.state.pixelShader = std::move(shader);
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Texture(int stage, StageTextureInfo info) {
  draw_.textures.at(stage) = info;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Inputs(uint32_t mask, uint64_t kinds, bool pretransformed) {
  draw_.attribute_mask = mask;
  draw_.input_kinds = kinds;
  draw_.pretransformed = pretransformed;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::EdgeUnstretch() {
  draw_.edge_unstretch = true;
  return *this;
}

namespace {

// Every conversion kind on the fixed-function inputs: the position padded, a packed normal,
// a colour read as float4, homogeneous, integer and integer-xyz coordinates.
constexpr uint64_t kConvertedKinds =
    1ull << 0 | 4ull << 8 | 6ull << 12 | 5ull << 36 | 2ull << 40 | 3ull << 44;

constexpr uint32_t kProjected = 0x100;

uint32_t Generation(uint32_t g, uint32_t set) {
  return g << 16 | set;
}

// The four stages read sets 0 to 3 with the same transform flags.
DrawStateBuilder& EachStage(DrawStateBuilder& b, uint32_t flags) {
  for (int s = 0; s < kTextureStageCount; ++s) {
    b.StageState(s, kTssCoordIndex, static_cast<uint32_t>(s))
        .StageState(s, kTssTransformFlags, flags);
  }
  return b;
}

DrawStateBuilder Lit(std::string name) {
  DrawStateBuilder b(std::move(name));
  b.RenderState(kRsLighting, 1).Inputs(kFixedFunctionInputs);
  return b;
}

std::vector<uint32_t> PositionProgram() {
  VertexInstructionFields mov;
  mov.mac = 1;
  mov.a = {kInput};
  mov.output_register = 0;
  mov.output_mask = 15;
  mov.last = true;
  return EncodeVertexProgram({mov});
}

std::array<uint32_t, kPixelShaderDefinitionWords> DistinctWords() {
  std::array<uint32_t, kPixelShaderDefinitionWords> words{};
  for (int n = 0; n < kPixelShaderDefinitionWords; ++n) words[n] = 0x1000u + n;
  return words;
}

std::vector<DrawState> MakeTable() {
  std::vector<DrawState> rows;
  auto add = [&rows](const DrawStateBuilder& b) { rows.push_back(b.Build()); };

  // Unlit and input forms.
  add(DrawStateBuilder("Unlit").Inputs(kFixedFunctionInputs));
  add(DrawStateBuilder("UnlitConverted").Inputs(kFixedFunctionInputs, kConvertedKinds));
  add(DrawStateBuilder("PositionOnly").Inputs(1));
  add(DrawStateBuilder("NoAttributes").Inputs(0));

  // Lighting.
  add(Lit("LitNoLight").RenderState(kRsSpecular, 1));
  add(Lit("LitNoLightNoSpecular"));
  add(Lit("Directional").Light(0, kDirectionalLight));
  add(Lit("PointSpecular").RenderState(kRsSpecular, 1).Light(2, kPointLight));
  add(Lit("SpotLocalViewerNormalize")
          .RenderState(kRsSpecular, 1)
          .RenderState(kRsLocalViewer, 1)
          .RenderState(kRsNormalize, 1)
          .Light(5, kSpotLight));
  add(Lit("EightLights")
          .RenderState(kRsSpecular, 1)
          .Light(0, kPointLight)
          .Light(1, kSpotLight)
          .Light(2, kDirectionalLight)
          .Light(3, 0)
          .Light(4, kSpotLight, false)
          .Light(5, kDirectionalLight)
          .Light(6, kPointLight)
          .Light(7, kSpotLight)
          .Inputs(kFixedFunctionInputs, kConvertedKinds));
  add(Lit("NormalizeWithoutNormal")
          .RenderState(kRsNormalize, 1)
          .Light(0, kDirectionalLight)
          .Inputs(1 | 1u << 3));
  add(Lit("ColorFromVertex")
          .RenderState(kRsSpecular, 1)
          .RenderState(kRsColorVertex, 1)
          .RenderState(kRsDiffuseSource, 1)
          .RenderState(kRsSpecularSource, 2)
          .RenderState(kRsAmbientSource, 2)
          .RenderState(kRsEmissiveSource, 1)
          .Light(1, kPointLight));
  add(Lit("ColorFromVertexMissing")
          .RenderState(kRsColorVertex, 1)
          .RenderState(kRsDiffuseSource, 1)
          .RenderState(kRsSpecularSource, 2)
          .RenderState(kRsAmbientSource, 3)
          .RenderState(kRsEmissiveSource, 2)
          .Light(0, kDirectionalLight)
          .Inputs(kFixedFunctionInputs & ~(1u << 3 | 1u << 4)));
  add(Lit("SourcesWithoutColorVertex")
          .RenderState(kRsDiffuseSource, 1)
          .RenderState(kRsSpecularSource, 2)
          .RenderState(kRsAmbientSource, 1)
          .RenderState(kRsEmissiveSource, 2)
          .Light(0, kDirectionalLight));

  // Coordinate generation and transforms.
  add(Lit("Generations")
          .Light(0, kDirectionalLight)
          .StageState(0, kTssCoordIndex, Generation(1, 0))
          .StageState(0, kTssTransformFlags, 3)
          .StageState(1, kTssCoordIndex, Generation(2, 1))
          .StageState(1, kTssTransformFlags, 4 | kProjected)
          .StageState(2, kTssCoordIndex, Generation(3, 2))
          .StageState(3, kTssCoordIndex, Generation(5, 3))
          .StageState(3, kTssTransformFlags, 2));
  add(DrawStateBuilder("GenerationsUnlit")
          .StageState(0, kTssCoordIndex, Generation(3, 0))
          .StageState(1, kTssCoordIndex, Generation(1, 1))
          .StageState(2, kTssCoordIndex, Generation(2, 3))
          .StageState(2, kTssTransformFlags, 1 | kProjected)
          .Inputs(1 | 1u << 2));
  {
    DrawStateBuilder b("CountsProjected");
    for (int s = 0; s < kTextureStageCount; ++s) {
      b.StageState(s, kTssCoordIndex, static_cast<uint32_t>(s))
          .StageState(s, kTssTransformFlags, (s + 1) | kProjected);
    }
    add(b.Inputs(kFixedFunctionInputs));
  }
  {
    DrawStateBuilder b("CountsNotProjected");
    for (int s = 0; s < kTextureStageCount; ++s) {
      b.StageState(s, kTssCoordIndex, static_cast<uint32_t>(s))
          .StageState(s, kTssTransformFlags, static_cast<uint32_t>(s + 1));
    }
    add(b.Inputs(kFixedFunctionInputs, kConvertedKinds));
  }
  {
    DrawStateBuilder b("CountZeroProjectedAndSeven");
    b.StageState(0, kTssTransformFlags, kProjected).StageState(1, kTssTransformFlags, 7);
    b.StageState(2, kTssTransformFlags, 7 | kProjected).StageState(3, kTssTransformFlags, 5);
    add(b.Inputs(kFixedFunctionInputs));
  }
  {
    // Sets 0-3 supply 1, 2, 3 and 4 components.
    DrawStateBuilder b("FvfSizes");
    b.Fvf(0x152 | 3u << 16 | 0u << 18 | 1u << 20 | 2u << 22);
    add(EachStage(b, 4).Inputs(kFixedFunctionInputs));
  }
  {
    DrawStateBuilder b("DeclarationSizes");
    b.Declaration({{0, 0x32}, {9, 0x72}, {10, 0x42}, {11, 0x12}, {12, 0x16}});
    add(EachStage(b, 4 | kProjected).Inputs(kFixedFunctionInputs, kConvertedKinds));
  }
  {
    DrawStateBuilder b("DeclarationUnfilled");
    b.Declaration({{0, 0x32}});
    add(EachStage(b, 3).Inputs(1 | 1u << 9));
  }

  // Pretransformed draws: lighting and generation are ignored.
  add(Lit("Pretransformed")
          .RenderState(kRsSpecular, 1)
          .Light(0, kPointLight)
          .StageState(0, kTssCoordIndex, Generation(2, 0))
          .StageState(0, kTssTransformFlags, 3 | kProjected)
          .Inputs(kFixedFunctionInputs, 0, true));
  add(DrawStateBuilder("PretransformedConverted")
          .Inputs(kFixedFunctionInputs, kConvertedKinds, true));
  add(DrawStateBuilder("PretransformedPositionOnly").Inputs(1, 0, true));

  // Draws with a vertex program.
  add(DrawStateBuilder("VertexProgram")
          .VertexProgram(PositionProgram())
          .StageState(0, kTssColorOp, 4)
          .StageState(0, kTssColorArg1, 2)
          .StageState(0, kTssColorArg2, 1)
          .Texture(0, kTexture2D)
          .Inputs(1 | 1u << 9));

  // Fixed-function texture stages.
  add(DrawStateBuilder("StagesModulate")
          .StageState(0, kTssColorOp, 4)
          .StageState(0, kTssColorArg1, 2)
          .StageState(0, kTssColorArg2, 1)
          .StageState(0, kTssAlphaOp, 2)
          .StageState(0, kTssAlphaArg1, 2)
          .StageState(1, kTssColorOp, 1)
          .Texture(0, kTexture2D)
          .Inputs(kFixedFunctionInputs));
  add(DrawStateBuilder("StagesWithoutTexture")
          .StageState(0, kTssColorOp, 4)
          .StageState(0, kTssColorArg1, 0x12)
          .StageState(0, kTssColorArg2, 1)
          .StageState(0, kTssAlphaOp, 19)
          .StageState(0, kTssAlphaArg2, 2)
          .StageState(1, kTssColorOp, 1)
          .Inputs(kFixedFunctionInputs));
  add(DrawStateBuilder("ColorKeyFlatAlphaTest")
          .StageState(0, kTssColorOp, 2)
          .StageState(0, kTssColorArg1, 2)
          .StageState(0, kTssColorKeyOp, 2)
          .StageState(0, kTssColorKeyColor, 0xFF123456)
          .StageState(0, kTssMagFilter, 1)
          .StageState(0, kTssAddressU, 3)
          .StageState(0, kTssAlphaKill, 4)
          .Register(0x37C, 0x1D00)
          .Register(0x300, 1)
          .RenderState(kRsTwoSided, 1)
          .Texture(0, kTexture2D)
          .Inputs(kFixedFunctionInputs)
          .EdgeUnstretch());

  // Pixel-shader definitions.
  add(DrawStateBuilder("Definition")
          .Definition(DistinctWords())
          .RenderState(kRsTextureModes, 1 | 13 << 5 | 17 << 10 | 6 << 15)
          .Texture(0, kTexture2D)
          .Texture(1, kTextureCube)
          .Inputs(kFixedFunctionInputs));
  return rows;
}

}  // namespace

const std::vector<DrawState>& DrawStateTable() {
  static const std::vector<DrawState>* table = new std::vector<DrawState>(MakeTable());
  return *table;
}

const DrawState& DrawStateNamed(const std::string& name) {
  for (const DrawState& row : DrawStateTable()) {
    if (row.name == name) return row;
  }
  std::fprintf(stderr, "no draw state named %s\n", name.c_str());
  std::abort();
}

}  // namespace qv::gpu::testing
