/*
 * Builds a table of named draw states for tests to fetch whole or by name. Each row starts as a
 * DrawStateBuilder, whose setters change the draw_ it holds and return the builder, and ends when
 * Build() hands the result to the row list. MakeTable adds the vertex-side rows, then AddPixelRows
 * appends the pixel-side ones, for which CombinerWords packs pixel-shader definitions. The table
 * is made on first use and kept for the rest of the run. Row names must be unique, since a lookup
 * stops at the first match.
 */
#include "gpu/shadergen/testing/draw_states.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gpu/shadergen/testing/vertex_instruction.h"

namespace qv::gpu::testing {

DrawStateBuilder::DrawStateBuilder(std::string name) {
  draw_.name = std::move(name);
}

DrawStateBuilder& DrawStateBuilder::RenderState(int number, uint32_t value) {
  draw_.state.render_states.at(number) = value;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::StageState(int stage, int number, uint32_t value) {
  // The states lie in one flat array, stage after stage, so stage 2 starts at 2 *
  // kTextureStageStateCount. The number must stay below that count, because a larger one would
  // address a state of a later stage.
  draw_.state.texture_stages.at(kTextureStageStateCount * stage + number) = value;
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Register(uint32_t method, uint32_t value) {
  // The method is a byte address. The mask keeps bits 2 to 12 and the division gives the word
  // index: 0x300 becomes 192 and 0x37C becomes 223.
  draw_.state.regs.at((method & 0x1FFC) / 4) = value;
  return *this;
}

// Stores the type whether or not the light is enabled, so a row can hold a disabled light that has
// a type. In EightLights, which passes false for light 4, the low eight mask bits end as 0xEF.
DrawStateBuilder& DrawStateBuilder::Light(int index, uint32_t type, bool enabled) {
  gpu::Light& light = draw_.state.lights.at(index);
  light.type = type;
  // Numbers the keys never read, so that a key that did read them would show it.
  light.diffuse = {1, 0.5f, 0.25f, 1};
  light.range = 10.0f + index;
  if (enabled) {
    draw_.state.light_enable_mask |= 1u << index;
  } else {
    draw_.state.light_enable_mask &= ~(1u << index);
  }
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Fvf(uint32_t code) {
  // Clearing bit 0 keeps the handle even, while VertexProgram and Declaration use the odd handles
  // 0x8001 and 0x9001. The reset below drops a shader stored by an earlier call, so that handle
  // and object agree.
  draw_.state.vertex_shader_handle = code & ~1u;
  draw_.state.vertex_shader.reset();
  return *this;
}

DrawStateBuilder& DrawStateBuilder::VertexProgram(std::vector<uint32_t> program) {
  auto shader = std::make_shared<VertexShader>();
  shader->handle = 0x8001;
  shader->declaration = {0xFFFFFFFF};
  shader->program = std::move(program);
  // The handle is read before the move below, which leaves the local pointer null.
  draw_.state.vertex_shader_handle = shader->handle;
  draw_.state.vertex_shader = std::move(shader);
  return *this;
}

// Gives a vertex shader that has input formats but no program. Registers missing from the list
// keep their default attribute, as register 9 does in DeclarationUnfilled. The handle and shader
// of an earlier Fvf or VertexProgram call are replaced.
DrawStateBuilder& DrawStateBuilder::Declaration(
    std::initializer_list<std::pair<int, uint32_t>> formats) {
  auto shader = std::make_shared<VertexShader>();
  shader->handle = 0x9001;
  shader->declaration = {0xFFFFFFFF};
  for (const auto& [reg, format] : formats) {
    shader->attributes.at(reg) = {0, 0, format};
  }
  draw_.state.vertex_shader_handle = shader->handle;
  draw_.state.vertex_shader = std::move(shader);
  return *this;
}

// Replaces the whole definition, so the last of several calls counts; ModesProjective uses this to
// swap the words that Combiner set.
DrawStateBuilder& DrawStateBuilder::Definition(
    const std::array<uint32_t, kPixelShaderDefinitionWords>& words) {
  auto shader = std::make_shared<PixelShader>();
  shader->handle = 0x7000;
  shader->definition = words;
  draw_.state.pixel_shader = std::move(shader);
  return *this;
}

DrawStateBuilder& DrawStateBuilder::Texture(int stage, StageTextureInfo info) {
  draw_.textures.at(stage) = info;
  return *this;
}

// Bit n of the mask marks vertex input register n as supplied, and kinds holds four bits per
// register, so register 9 has bits 36 to 39. Each call writes all three values: a second one
// replaces what Lit or Combiner set, including with default arguments.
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

// Packs the generation from bit 16 upward and the coordinate set below it: Generation(2, 3) is
// 0x20003.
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

// The position from constants addressed through a0, so that the constants' previous copy
// is read in the motion variant.
std::vector<uint32_t> RelativeConstantProgram() {
  // arl comes first because it loads a0, from input register 1, and mad then adds a0 to its
  // constant index 120. A draw with this program therefore has to supply input 1, as
  // VertexProgramCombiner does with mask 0x203.
  VertexInstructionFields arl;
  arl.mac = 13;
  arl.a = {kInput};
  arl.input = 1;
  VertexInstructionFields mad;
  mad.mac = 4;
  mad.a = {kConstant};
  mad.b = {kInput};
  mad.c = {kConstant};
  mad.constant = 120;
  mad.relative = true;
  mad.output_register = 0;
  mad.output_mask = 15;
  mad.last = true;
  return EncodeVertexProgram({arl, mad});
}

std::array<uint32_t, kPixelShaderDefinitionWords> DistinctWords() {
  std::array<uint32_t, kPixelShaderDefinitionWords> words{};
  // Each word is 0x1000 plus its own index, so word 53 is 0x1035 and a value taken from another
  // position can be recognised.
  for (int n = 0; n < kPixelShaderDefinitionWords; ++n) words[n] = 0x1000u + n;
  return words;
}

constexpr StageTextureInfo kDepth24{1, 0, 1, 0};

// Takes the info by value, so the shared constants stay unchanged. The linear field is overwritten
// too: leaving the argument out makes the texture swizzled whatever info said.
StageTextureInfo Flagged(StageTextureInfo info, uint8_t flags, uint8_t linear = 0) {
  info.flags = flags;
  info.linear = linear;
  return info;
}

// One input byte of a combiner stage: register, alpha channel, mapping.
constexpr uint32_t In(uint32_t reg, bool alpha, uint32_t mapping) {
  // The register takes the low four bits, the alpha choice bit 4 and the mapping the top three, so
  // reg must be below 16 and mapping below 8. In(12, true, 6) is 0x0C | 0x10 | 0xC0 = 0xDC.
  return reg | (alpha ? 0x10u : 0u) | mapping << 5;
}

// The first input goes into the top byte: the colour inputs of OneStage, 0x08, 0x24, 0xDC and
// 0x20, become 0x0824DC20.
constexpr uint32_t Inputs4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// Registers of the CD, AB and sum results, with the dot, mux, scale and blue-to-alpha bits.
constexpr uint32_t Outputs(uint32_t cd, uint32_t ab, uint32_t sum, uint32_t bits = 0) {
  // Each register number has four bits and the sum ends at bit 11, so the flags can start at bit
  // 12. Outputs(13, 12, 12) is 0xCCD.
  return cd | ab << 4 | sum << 8 | bits;
}

constexpr uint32_t kCdDot = 1u << 12;
constexpr uint32_t kAbDot = 1u << 13;
constexpr uint32_t kMux = 1u << 14;
constexpr uint32_t kCdBlueToAlpha = 1u << 18;
constexpr uint32_t kAbBlueToAlpha = 1u << 19;

// Fills bits 15 to 17, between kMux and kCdBlueToAlpha. The largest field, 7, gives 0x38000; an 8
// would set kCdBlueToAlpha.
constexpr uint32_t Scale(uint32_t field) {
  return field << 15;
}

// The words of a combiner program in the definition's layout.
class CombinerWords {
 public:
  // Writes the four words of stage s, which runs from 0 to 7, into blocks of eight that start at
  // words 34, 45, 0 and 26. A stage 8 would leave its blocks: its alpha inputs would land in word
  // 8, which belongs to Final.
  CombinerWords& Stage(int s, uint32_t rgb_in, uint32_t rgb_out, uint32_t alpha_in,
                       uint32_t alpha_out) {
    words_.at(34 + s) = rgb_in;
    words_.at(45 + s) = rgb_out;
    words_.at(0 + s) = alpha_in;
    words_.at(26 + s) = alpha_out;
    return *this;
  }
  // The low bits hold the number of stages and higher bits hold options of the whole program:
  // TwoStages passes 0x11102, two stages with three option bits.
  CombinerWords& Count(uint32_t count) {
    words_[53] = count;
    return *this;
  }
  CombinerWords& Final(uint32_t abcd, uint32_t efg) {
    words_[8] = abcd;
    words_[9] = efg;
    return *this;
  }
  // Dot mappings of stages 1-3, input stages of stages 2 and 3, the clip compares.
  CombinerWords& Modes(uint32_t dot_mapping, uint32_t input_texture, uint32_t compare) {
    // Four bits per stage, beginning with stage 1: 1 | 2u << 4 | 3u << 8 is 0x321 and gives stages
    // 1, 2 and 3 the mappings 1, 2 and 3.
    words_[55] = dot_mapping;
    words_[56] = input_texture;
    words_[42] = compare;
    return *this;
  }
  const std::array<uint32_t, kPixelShaderDefinitionWords>& words() const { return words_; }

 private:
  std::array<uint32_t, kPixelShaderDefinitionWords> words_{};
};

// One stage: texture times the diffuse colour into r0, then the default output.
CombinerWords OneStage() {
  CombinerWords w;
  w.Count(1).Stage(0, Inputs4(In(8, false, 0), In(4, false, 1), In(12, true, 6), In(0, false, 1)),
                   Outputs(13, 12, 12, kAbBlueToAlpha | kCdBlueToAlpha | Scale(1)),
                   Inputs4(In(8, true, 0), In(4, true, 0), In(9, false, 7), In(0, false, 1)),
                   Outputs(0, 12, 13, kMux | kAbBlueToAlpha));
  return w;
}

// Two stages with constants of their own, the mux by r0.a and a final combiner reading
// the sum and the product registers with all three flags.
CombinerWords TwoStages() {
  CombinerWords w;
  w.Count(2 | 1u << 8 | 1u << 12 | 1u << 16)
      .Stage(0, Inputs4(In(1, false, 2), In(9, false, 3), In(2, true, 4), In(10, false, 5)),
             Outputs(12, 13, 0, kAbDot | kCdDot | Scale(2)),
             Inputs4(In(1, true, 6), In(10, true, 7), In(2, false, 0), In(3, true, 1)),
             Outputs(13, 0, 12, Scale(3)))
      .Stage(1, Inputs4(In(12, false, 6), In(13, false, 6), In(3, false, 0), In(11, true, 0)),
             Outputs(8, 4, 12, kMux | Scale(4)),
             Inputs4(In(12, true, 6), In(13, true, 6), In(5, true, 1), In(4, false, 2)),
             Outputs(0, 0, 12, kMux | Scale(6)))
      .Final(Inputs4(In(14, false, 6), In(15, false, 6), In(3, true, 0), In(1, false, 0)),
             Inputs4(In(12, false, 6), In(2, false, 1), In(13, true, 0), 0xE0));
  return w;
}

// Eight stages cycling through every register, mapping, scale and result form.
CombinerWords EightStages() {
  CombinerWords w;
  // Each entry equals its index, so read[n] is register n. The indices below stay within 0 to 14;
  // s + 7 reaches 14 at the last stage.
  const uint32_t read[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const uint32_t written[] = {12, 13, 8, 9, 10, 11, 4, 5};
  w.Count(9);
  for (uint32_t s = 0; s < 8; ++s) {
    // The bits follow different periods, so the forms mix: stage 1 has scale 1, the AB dot, the
    // mux and the CD blue-to-alpha bit, 0x4E000 in all, while stage 6 has scale 6, the CD dot and
    // the AB blue-to-alpha bit.
    uint32_t bits = Scale(s) | (s % 2 ? kAbDot : 0) | (s % 3 == 0 ? kCdDot : 0) |
                    (s % 4 == 1 ? kMux : 0) | (s % 2 ? kCdBlueToAlpha : kAbBlueToAlpha);
    w.Stage(static_cast<int>(s),
            Inputs4(In(read[s], s % 2, s), In(read[s + 7], false, 7 - s),
                    In(read[(s * 3) % 15], s % 3 == 0, (s + 3) % 8), In(12, true, (s + 6) % 8)),
            Outputs(written[s], written[(s + 3) % 8], s % 2 ? 12 : 0, bits),
            Inputs4(In(read[14 - s], true, s), In(read[s + 2], false, (s + 1) % 8), In(13, true, 6),
                    In(read[(s * 5) % 15], true, (s + 4) % 8)),
            Outputs(written[(s + 1) % 8], 0, 12, Scale((s + 2) % 8) | (s % 2 ? kMux : 0)));
  }
  w.Final(Inputs4(In(12, true, 1), In(8, false, 0), In(13, false, 0), In(3, false, 0)),
          Inputs4(In(4, false, 0), In(5, false, 0), In(12, true, 0), 0x80));
  return w;
}

// Sets the operation and argument states of one stage for colour and alpha together. Two alpha
// arguments differ from the colour ones, so that mixing up the two sets can show: argument 1 has
// bit 0x10 toggled, which turns 2 into 0x12 and 0x12 into 2, and argument 0 has bit 0x20 set.
DrawStateBuilder& Stage(DrawStateBuilder& b, int s, uint32_t color_op, uint32_t arg1, uint32_t arg2,
                        uint32_t arg0, uint32_t alpha_op) {
  b.StageState(s, kTssColorOp, color_op)
      .StageState(s, kTssColorArg1, arg1)
      .StageState(s, kTssColorArg2, arg2)
      .StageState(s, kTssColorArg0, arg0)
      .StageState(s, kTssAlphaOp, alpha_op)
      .StageState(s, kTssAlphaArg1, arg1 ^ 0x10)
      .StageState(s, kTssAlphaArg2, arg2)
      .StageState(s, kTssAlphaArg0, arg0 | 0x20);
  return b;
}

DrawStateBuilder Combiner(std::string name, const CombinerWords& words, uint32_t modes) {
  DrawStateBuilder b(std::move(name));
  b.Definition(words.words()).RenderState(kRsTextureModes, modes).Inputs(kFixedFunctionInputs);
  return b;
}

// Five bits per stage, so a mode runs from 0 to 31: Modes(1, 6, 7, 15) is 0x79CC1.
constexpr uint32_t Modes(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3) {
  return m0 | m1 << 5 | m2 << 10 | m3 << 15;
}

// Rows for the pixel side: every stage operation in both forms, every read and tap, the
// colour-key operations and modes, every texture addressing mode, depth textures where the
// console reads them, and combiner programs of one, two and eight stages.
void AddPixelRows(std::vector<DrawState>& rows) {
  // Build() runs inside the call, while a builder created in the argument still exists. The
  // setters return references to that temporary, so none of them may be kept past the statement.
  auto add = [&rows](const DrawStateBuilder& b) { rows.push_back(b.Build()); };
  const uint32_t color_args[] = {0, 1, 2, 3, 4, 5, 0x12, 0x22, 0x32, 7};
  // Seven rows cover operations 2 to 29. Each gives its stages four consecutive colour operations
  // and the same four in reverse for alpha: the first row has 2, 3, 4, 5 and 5, 4, 3, 2. Numbers
  // such as 17 and 25 have no case of their own in StageOpHlsl.
  for (uint32_t first = 2; first <= 26; first += 4) {
    DrawStateBuilder b("StageOps" + std::to_string(first));
    for (int s = 0; s < kTextureStageCount; ++s) {
      uint32_t op = first + s;
      // The modulo keeps both indices inside the ten arguments. Stepping by s and by 2 * s makes
      // arguments 2 and 0 differ on stages 1 to 3: for first = 2 they are entries 3, 4, 5 and 4,
      // 6, 8.
      Stage(b, s, op, 2, color_args[(first + s) % 10], color_args[(first + 2 * s) % 10],
            first + 3 - s);
    }
    b.StageState(2, kTssResultArg, 5)
        .Texture(0, kTexture2D)
        .Texture(1, kTextureVolume)
        .Texture(2, kTextureCube)
        .Texture(3, Flagged(kTexture2D, 0, 1))
        .Inputs(kFixedFunctionInputs);
    add(b);
  }
  {
    DrawStateBuilder b("StageTaps");
    for (int s = 0; s < kTextureStageCount; ++s) Stage(b, s, 4, 2, 1, 0, 2);
    add(b.Texture(0, Flagged(kTexture2D, 0x04))
            .Texture(1, Flagged(kTexture2D, 0x10, 1))
            .Texture(2, Flagged(kTexture2D, 0x30))
            .Texture(3, Flagged(kTexture2D, 0x88))
            .StageState(1, kTssTransformFlags, kProjected)
            .Inputs(kFixedFunctionInputs)
            .EdgeUnstretch());
  }
  {
    // Stages 0, 1 and 3 carry two flag bits at once, such as 0x0C for 0x04 | 0x08, so the
    // generated text shows which one decides.
    DrawStateBuilder b("StageTapPrecedence");
    for (int s = 0; s < kTextureStageCount; ++s) Stage(b, s, 13, 2, 1, 0, 0);
    add(b.Texture(0, Flagged(kTexture2D, 0x0C))
            .Texture(1, Flagged(kTexture2D, 0x18))
            .Texture(2, Flagged(kTexture2D, 0x20))
            .Texture(3, Flagged(kTextureCube, 0x84))
            .StageState(3, kTssAlphaKill, 4)
            .Inputs(kFixedFunctionInputs));
  }
  {
    DrawStateBuilder b("StageColorKeys");
    for (int s = 0; s < kTextureStageCount; ++s) {
      Stage(b, s, 4, 2, 1, 0, 4);
      // The operations run 1, 2, 3, 1 over the stages, and each stage gets its own key colour:
      // stage 1 has 0x01008040 and stage 3 has 0x02010080.
      b.StageState(s, kTssColorKeyOp, 1 + s % 3)
          .StageState(s, kTssColorKeyColor, 0x00804020u * (s + 1))
          .StageState(s, kTssAlphaKill, 4);
    }
    add(b.StageState(0, kTssMagFilter, 1)
            .StageState(1, kTssMagFilter, 2)
            .StageState(1, kTssAddressU, 3)
            .StageState(2, kTssMagFilter, 2)
            .StageState(2, kTssAddressV, 4)
            .StageState(3, kTssAddressU, 3)
            .StageState(3, kTssAddressV, 3)
            .StageState(2, kTssTransformFlags, kProjected)
            .Texture(0, kTexture2D)
            .Texture(1, Flagged(kTexture2D, 0x04, 1))
            .Texture(2, Flagged(kTexture2D, 0x10))
            .Texture(3, Flagged(kTexture2D, 0x88))
            .Register(0x300, 1)
            .Inputs(kFixedFunctionInputs));
  }
  {
    DrawStateBuilder b("StageDepth");
    Stage(b, 0, 2, 2, 1, 0, 2);
    Stage(b, 1, 4, 2, 1, 0, 4);
    add(b.StageState(0, kTssColorKeyOp, 3)
            .Texture(0, Flagged(kDepth16, 0x04))
            .Texture(1, Flagged(kDepth24, 0, 1))
            .Inputs(kFixedFunctionInputs, 0, true));
  }
  {
    // Without a Texture() call each stage keeps dimension 0, none bound. The stages still ask for
    // texture values: alpha operation 14 on stage 1 names t1.a in StageOpHlsl.
    DrawStateBuilder b("StageUnbound");
    Stage(b, 0, 7, 2, 1, 0, 24);
    Stage(b, 1, 4, 0x12, 3, 2, 14);
    add(b.StageState(0, kTssAlphaKill, 4)
            .RenderState(kRsTwoSided, 1)
            .Register(0x300, 1)
            .Inputs(kFixedFunctionInputs)
            .EdgeUnstretch());
  }

  // The second Definition replaces the first with the same stage words plus the input stages. From
  // this row to ModesLast, each mode value from 0 to 31 occurs at least once.
  add(Combiner("ModesProjective", OneStage(), Modes(1, 6, 7, 15))
          .Definition(OneStage().Modes(0, 1u << 16 | 2u << 20, 0).words())
          .Texture(0, Flagged(kTexture2D, 0x80))
          .Texture(1, Flagged(kTexture2D, 0x10, 1))
          .Texture(2, kTextureVolume)
          .Texture(3, kTextureCube)
          .StageState(0, kTssAlphaKill, 4)
          .StageState(2, kTssAlphaKill, 4));
  add(Combiner("ModesDot2D", TwoStages().Modes(1 | 2u << 4 | 3u << 8, 0, 0), Modes(2, 17, 9, 16))
          .Texture(0, kTextureVolume)
          .Texture(2, Flagged(kTexture2D, 0x08))
          .Texture(3, kTextureVolume)
          .StageState(2, kTssColorKeyOp, 3)
          .StageState(2, kTssColorKeyColor, 0xFF00FF)
          .EdgeUnstretch());
  add(Combiner("ModesReflect", EightStages().Modes(2 | 3u << 4 | 1u << 8, 1u << 20, 0),
               Modes(3, 17, 17, 12))
          .Texture(0, kTextureCube)
          .Texture(3, kTextureCube));
  add(Combiner("ModesDot3", OneStage().Modes(3 | 3u << 4 | 3u << 8, 1u << 16 | 2u << 20, 0),
               Modes(4, 17, 17, 13))
          .Texture(0, kTexture2D)
          .Texture(3, Flagged(kTexture2D, 0x04, 1))
          .StageState(0, kTssAlphaKill, 4)
          .StageState(3, kTssAlphaKill, 4));
  add(Combiner("ModesDotCube", TwoStages().Modes(1 | 1u << 4 | 2u << 8, 0, 0x5A),
               Modes(5, 10, 17, 14))
          .Texture(3, kTextureCube)
          .StageState(0, kTssAlphaKill, 4)
          .StageState(1, kTssAlphaKill, 4));
  add(Combiner("ModesDotSpecular", EightStages().Modes(2 | 2u << 4 | 2u << 8, 1u << 20, 0),
               Modes(8, 17, 11, 0))
          .Texture(0, kTexture2D)
          .Texture(2, kTextureCube)
          .Texture(3, kTexture2D));
  // This row and the three after it go through modes 18 to 31 in order, with a texture on all four
  // stages.
  add(Combiner("ModesZero", OneStage(), Modes(18, 19, 20, 21))
          .Texture(0, kTexture2D)
          .Texture(1, kTextureVolume)
          .Texture(2, kTextureCube)
          .Texture(3, kTexture2D));
  add(Combiner("ModesZeroHigh", TwoStages(), Modes(22, 23, 24, 25))
          .Texture(0, kTexture2D)
          .Texture(1, kTexture2D)
          .Texture(2, kTexture2D)
          .Texture(3, kTexture2D));
  add(Combiner("ModesZeroTop", EightStages(), Modes(26, 27, 28, 29))
          .Texture(0, kTexture2D)
          .Texture(1, kTexture2D)
          .Texture(2, kTexture2D)
          .Texture(3, kTexture2D));
  add(Combiner("ModesLast", OneStage().Modes(0, 0, 0), Modes(30, 31, 16, 15))
          .Texture(0, kTexture2D)
          .Texture(1, kTexture2D)
          .Texture(2, kTextureCube)
          .Texture(3, kTextureVolume));
  // Alternates the two depth formats over the stages; ModesDepthZero has them the other way round,
  // so each stage meets both.
  add(Combiner("ModesDepth", TwoStages().Modes(0, 0, 0xF0), Modes(1, 10, 17, 5))
          .Texture(0, kDepth16)
          .Texture(1, kDepth24)
          .Texture(2, kDepth16)
          .Texture(3, kDepth24)
          .StageState(0, kTssAlphaKill, 4)
          .EdgeUnstretch());
  add(Combiner("ModesDepthZero", OneStage(), Modes(0, 4, 8, 20))
          .Texture(0, kDepth24)
          .Texture(1, kDepth16)
          .Texture(2, kDepth24)
          .Texture(3, kDepth16)
          .Register(0x300, 1));
  add(Combiner("VertexProgramCombiner", TwoStages(), Modes(1, 3, 0, 0))
          .VertexProgram(RelativeConstantProgram())
          .Texture(0, Flagged(kTexture2D, 0x10))
          .Texture(1, kTextureCube)
          .Inputs(1 | 1u << 1 | 1u << 9)
          .EdgeUnstretch());
  // Count(0) without Stage or Final leaves every definition word zero, so no combiner stage
  // contributes to the output.
  add(Combiner("CombinerDefaultOutput", CombinerWords().Count(0), Modes(3, 0, 0, 0))
          .Texture(0, kTextureVolume)
          .RenderState(kRsTwoSided, 1));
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
  // Light 3 is enabled with type 0 and light 4 has a type but is disabled, so for these two slots
  // the mask and the type disagree.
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
  // Mask 9 supplies registers 0 and 3 but not 2, the normal, although kRsNormalize is on.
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
  // Mask 5 supplies only position and normal, so no coordinate set reaches the stages. Stage 2
  // names set 3, which differs from its own number.
  add(DrawStateBuilder("GenerationsUnlit")
          .StageState(0, kTssCoordIndex, Generation(3, 0))
          .StageState(1, kTssCoordIndex, Generation(1, 1))
          .StageState(2, kTssCoordIndex, Generation(2, 3))
          .StageState(2, kTssTransformFlags, 1 | kProjected)
          .Inputs(1 | 1u << 2));
  {
    // The flags run from 0x101 to 0x104, one component count per stage; CountsNotProjected repeats
    // the counts without the projected bit.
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
    // Each set has a two-bit size field from bit 16 upward, where 3, 0, 1 and 2 stand for 1, 2, 3
    // and 4 components; the whole code is 0x930152.
    b.Fvf(0x152 | 3u << 16 | 0u << 18 | 1u << 20 | 2u << 22);
    add(EachStage(b, 4).Inputs(kFixedFunctionInputs));
  }
  {
    DrawStateBuilder b("DeclarationSizes");
    // Registers 9 to 12 carry the coordinate sets, each in another format, so the sizes have to
    // come from the declaration and not from an FVF code.
    b.Declaration({{0, 0x32}, {9, 0x72}, {10, 0x42}, {11, 0x12}, {12, 0x16}});
    add(EachStage(b, 4 | kProjected).Inputs(kFixedFunctionInputs, kConvertedKinds));
  }
  {
    DrawStateBuilder b("DeclarationUnfilled");
    // The mask supplies register 9 but the declaration lists only register 0, so attribute 9 keeps
    // its default entry while all four stages ask for count 3.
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
  // In its alpha form, operation 19 is argument 1 alone in StageOpHlsl, so the argument 2 set here
  // does not enter the text.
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
          .RenderState(kRsTextureModes, 6 | 17 << 5 | 17 << 10 | 13 << 15)
          .Texture(1, kTexture2D)
          .Texture(3, kTextureCube)
          .Inputs(kFixedFunctionInputs));
  AddPixelRows(rows);
  return rows;
}

}  // namespace

const std::vector<DrawState>& DrawStateTable() {
  // Built once, on the first call, under the thread-safe initialization of local statics. The
  // vector is never deleted, so references into it stay valid even while other static objects are
  // destroyed at exit.
  static const std::vector<DrawState>* table = new std::vector<DrawState>(MakeTable());
  return *table;
}

const DrawState& DrawStateNamed(const std::string& name) {
  for (const DrawState& row : DrawStateTable()) {
    if (row.name == name) return row;
  }
  // An unknown name ends the whole test program with a message, so a caller never has to check the
  // result.
  std::fprintf(stderr, "no draw state named %s\n", name.c_str());
  std::abort();
}

}  // namespace qv::gpu::testing
