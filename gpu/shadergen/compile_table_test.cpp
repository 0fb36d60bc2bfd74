// Every vertex program shape the translator makes, in every input form and variant, must
// become SPIR-V the validator accepts.

#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "gpu/shadergen/vertex_frame.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu::compile_table_test {
namespace {

using testing::CompileHlsl;
using testing::HlslStage;
using testing::kConstant;
using testing::kInput;
using testing::kTemporary;
using testing::VertexInstructionFields;

// EveryMacOperation reaches this operation too, as its loop runs through 13.
constexpr uint32_t kMacArl = 13;

// Copies R0..R3 into every output, from both units.
void AppendOutputs(std::vector<VertexInstructionFields>& program) {
  // Odd registers are written from the ILU and even ones from the MAC, so both paths to an output
  // are compiled. Register 5, for example, takes the ILU result of R2 with mask 1.
  const uint32_t outputs[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (uint32_t reg : outputs) {
    VertexInstructionFields f;
    f.mac = 1;
    f.ilu = reg % 2;
    f.a = {kTemporary, reg % 4};
    f.c = {kTemporary, (reg + 1) % 4};
    f.output_register = reg;
    f.output_mask = reg == 5 ? 1 : reg == 6 ? 8 : 15;
    f.output_from_ilu = reg % 2;
    program.push_back(f);
  }
  // The end mark belongs on the final instruction, so this must be the last step before a program
  // is encoded. The loop above has always pushed something, so back() is valid even if the
  // caller's program was empty.
  program.back().last = true;
}

// The fields are derived from the operation number to vary registers, signs, swizzles and masks
// together. Operation 6 reads v6, c[66] and R6, negates a and b, starts a's swizzle at 2, and
// writes R6 with mask 6. Running to 15 also covers every nonzero write mask once.
std::vector<uint32_t> EveryMacOperation() {
  std::vector<VertexInstructionFields> program;
  for (uint32_t op = 1; op <= 15; ++op) {
    VertexInstructionFields f;
    f.mac = op;
    f.input = op % 8;
    f.constant = op * 11;
    f.a = {kInput, 0, op % 2 == 0, {op % 4, 1, 2, 3}};
    f.b = {kConstant, 0, op % 3 == 0};
    f.c = {kTemporary, op % 12, false, {3, 2, 1, 0}};
    f.temporary = op % 13;
    f.mac_mask = op;
    program.push_back(f);
  }
  AppendOutputs(program);
  return testing::EncodeVertexProgram(program);
}

// Each ILU operation appears alone and paired with MAC operation 2, since the two units share one
// temporary field.
std::vector<uint32_t> EveryIluOperation() {
  std::vector<VertexInstructionFields> program;
  for (uint32_t op = 1; op <= 7; ++op) {
    for (uint32_t mac : {0u, 2u}) {
      VertexInstructionFields f;
      f.ilu = op;
      f.mac = mac;
      f.input = op;
      f.a = {kInput};
      f.b = {kTemporary, 2};
      // An instruction has one input field and one constant field, so with an odd operation a and
      // c both read the same input register. Only operation 3 negates c.
      f.c = {op % 2 ? kInput : kConstant, 0, op == 3, {1, 2, 3, 0}};
      f.constant = 190 + op % 2;
      f.temporary = mac ? 1 + op % 3 : op % 12;
      f.mac_mask = 15;
      f.ilu_mask = 16 - op;
      f.output_register = 9 + op % 4;
      f.output_mask = 15;
      f.output_from_ilu = 1;
      program.push_back(f);
    }
  }
  AppendOutputs(program);
  return testing::EncodeVertexProgram(program);
}

// The address load comes first because the second instruction uses relative addressing. That one
// runs both units, and its a and c share the single constant field, so both read relative to 120.
std::vector<uint32_t> RelativeAddressing() {
  std::vector<VertexInstructionFields> program;
  VertexInstructionFields arl;
  arl.mac = kMacArl;
  arl.a = {kInput};
  arl.input = 1;
  program.push_back(arl);
  VertexInstructionFields mad;
  mad.mac = 4;
  mad.ilu = 4;
  mad.a = {kConstant};
  mad.b = {kInput};
  mad.c = {kConstant};
  mad.constant = 120;
  mad.relative = true;
  mad.temporary = 12;
  mad.mac_mask = 15;
  mad.ilu_mask = 15;
  program.push_back(mad);
  AppendOutputs(program);
  return testing::EncodeVertexProgram(program);
}

// Bit i of the mask stands for attribute i, and its kind is the four bits at 4 * i: in the
// Converted form attribute 3 has (kinds >> 12) & 15 = 4. A mask of 0xFF covers v0 to v7, the
// inputs the programs read.
struct InputForm {
  const char* name;
  uint32_t mask;
  uint64_t kinds;
};

constexpr InputForm kInputForms[] = {
    {"Plain", 0xFF, 0},
    // Kinds 0 to 5, then two of those read as float4.
    {"Converted", 0xFF,
     1ull << 0 | 2ull << 4 | 3ull << 8 | 4ull << 12 | 5ull << 16 | 0ull << 20 | 6ull << 24 |
         15ull << 28},
    {"NoAttributes", 0, 0},
};

// A function instead of stored words: every call builds a fresh vector, so several threads can
// make the same program without sharing data.
struct Program {
  const char* name;
  std::vector<uint32_t> (*make)();
};

const Program kPrograms[] = {
    {"EveryMac", EveryMacOperation},
    {"EveryIlu", EveryIluOperation},
    {"Relative", RelativeAddressing},
    {"Empty", [] { return std::vector<uint32_t>{}; }},
};

enum Variant { kPlain, kProgramSprite, kFixedFunctionSprite, kUnstretch, kBoth, kVariantCount };
// Indexed by Variant, so names and enumerators must keep the same order.
const char* const kVariantNames[] = {"Plain", "ProgramSprite", "FixedFunctionSprite", "Unstretch",
                                     "SpriteAndUnstretch"};

// The sprite pass runs before the unstretch pass, so in kBoth the second works on the output of
// the first.
std::string MakeText(const Program& program, const InputForm& input, int variant) {
  std::string text = VertexProgramHlsl(program.make(), input.mask, input.kinds);
  if (variant == kProgramSprite || variant == kBoth) text = VertexShaderMain(std::move(text), true);
  if (variant == kFixedFunctionSprite) text = VertexShaderMain(std::move(text), false);
  if (variant == kUnstretch || variant == kBoth) text = AddEdgeUnstretch(std::move(text));
  return text;
}

using CompileCase = std::tuple<int, int, int>;

bool IsSprite(int variant) {
  return variant == kProgramSprite || variant == kFixedFunctionSprite || variant == kBoth;
}

// Sprites are left out over a text without attributes: its VIn already holds the vertex
// index.
std::vector<CompileCase> CompileCases() {
  std::vector<CompileCase> cases;
  for (int p = 0; p < int(std::size(kPrograms)); ++p) {
    for (int i = 0; i < int(std::size(kInputForms)); ++i) {
      for (int v = 0; v < kVariantCount; ++v) {
        // Leaves 48 cases: for each of the 4 programs, 5 variants in each of the two forms with
        // attributes and 2 in the form without.
        if (!(IsSprite(v) && kInputForms[i].mask == 0)) cases.emplace_back(p, i, v);
      }
    }
  }
  return cases;
}

class CompileTableTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileTableTest, BecomesValidSpirv) {
  auto [p, i, v] = GetParam();
  bool sprite = IsSprite(v);
  std::string text = MakeText(kPrograms[p], kInputForms[i], v);
  auto compiled = CompileHlsl(text, HlslStage::kVertex);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  // The sprite data adds 2160 - 2128 = 32 bytes and starts exactly where the plain block ends, so
  // one constant layout serves both.
  EXPECT_EQ(compiled.block_sizes["DC"], sprite ? 2160 : 2128);
  if (sprite) {
    EXPECT_EQ(compiled.member_offsets["sprite"], 2128);
  }
}

// GoogleTest needs unique names of letters, digits and underscores, which restricts the name
// columns of the tables. One result is EveryMac_Converted_Unstretch.
std::string CaseName(const ::testing::TestParamInfo<CompileCase>& param_info) {
  auto [p, i, v] = param_info.param;
  return std::string(kPrograms[p].name) + "_" + kInputForms[i].name + "_" + kVariantNames[v];
}

INSTANTIATE_TEST_SUITE_P(Table, CompileTableTest, ::testing::ValuesIn(CompileCases()), CaseName);

TEST(CompilePixelTest, UnstretchedPixelTextCompiles) {
  // VOut, which main takes, comes from these declarations.
  std::string text = SharedDeclarationsHlsl();
  text +=
      "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {\n"
      "    float4 tc0 = i.tc0, tc1 = i.tc1, tc2 = i.tc2, tc3 = i.tc3;\n"
      "    float4 outc = tc0 + tc1 * tc2 - tc3;\n"
      "    return outc;\n"
      "}\n";
  auto compiled = CompileHlsl(AddEdgeUnstretch(text), HlslStage::kPixel);
  ASSERT_TRUE(compiled.ok) << compiled.log;
}

TEST(CompileHarnessTest, RegistersBecomeBindingsOfSetZero) {
  auto compiled = CompileHlsl(
      "cbuffer K : register(b0) { float4 k; };\n"
      "cbuffer L : register(b2) { float4 l; };\n"
      "Texture2D tex3 : register(t3);\n"
      "SamplerState smp3 : register(s3);\n"
      "float4 main(float4 p : SV_Position) : SV_Target { return k + l + tex3.Sample(smp3, "
      "p.xy); }\n",
      HlslStage::kPixel);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  EXPECT_EQ(compiled.bindings["K"], 0);
  EXPECT_EQ(compiled.bindings["L"], 2);
  // Vulkan numbers all resources of a set in one sequence, so the register classes are moved
  // apart: t3 becomes 8 + 3 = 11 and s3 becomes 16 + 3 = 19, while b registers keep their number.
  EXPECT_EQ(compiled.bindings["tex3"], 11);
  EXPECT_EQ(compiled.bindings["smp3"], 19);
}

TEST(CompileHarnessTest, FailureGivesTheLogAndTheNumberedText) {
  // R13 is declared nowhere, so the compiler must name it in the log.
  auto compiled = CompileHlsl("float4 main() : SV_Position { return R13; }\n", HlslStage::kVertex);
  EXPECT_FALSE(compiled.ok);
  EXPECT_NE(compiled.log.find("R13"), std::string::npos);
  EXPECT_NE(compiled.log.find("   1  float4 main()"), std::string::npos);
  // Includes are refused.
  EXPECT_FALSE(CompileHlsl("#include \"x.h\"\nfloat4 main() : SV_Position { return 0; }\n",
                           HlslStage::kVertex)
                   .ok);
}

TEST(GeneratorRobustnessTest, FourThreadsGiveTheSameBytesAsOne) {
  std::vector<std::string> expected;
  for (const Program& p : kPrograms) {
    for (const InputForm& i : kInputForms) {
      for (int v = 0; v < kVariantCount; ++v) expected.push_back(MakeText(p, i, v));
    }
  }
  // Sized before any thread starts, so the references the threads capture stay valid, and each
  // thread writes only its own element.
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result] {
      for (int round = 0; round < 5; ++round) {
        // Each round starts over, so the result holds one round of 4 * 3 * 5 = 60 texts, like the
        // expected list. Sprites without attributes are included, as nothing is compiled here.
        result.clear();
        for (const Program& p : kPrograms) {
          for (const InputForm& i : kInputForms) {
            for (int v = 0; v < kVariantCount; ++v) result.push_back(MakeText(p, i, v));
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(GeneratorRobustnessTest, RandomProgramWordsGiveAText) {
  // The fixed seed repeats the same sequence on each run, so the n printed by a failure leads back
  // to its case.
  std::mt19937 random(20261216);
  for (int n = 0; n < 3000; ++n) {
    std::vector<uint32_t> words(random() % 70);
    for (uint32_t& w : words) w = random();
    uint32_t mask = random();
    uint64_t kinds = uint64_t{random()} << 32 | random();
    std::string text = VertexProgramHlsl(words, mask, kinds);
    // Random words need not form a meaningful program, so only a complete ending is required,
    // first of the raw text and then after both passes.
    ASSERT_TRUE(text.ends_with(kVertexEndingHlsl)) << n;
    text = AddEdgeUnstretch(VertexShaderMain(std::move(text), n % 2));
    ASSERT_TRUE(text.ends_with("    return o;\n}\n")) << n;
  }
}

}  // namespace
}  // namespace qv::gpu::compile_table_test
