/*
 * Tests the translator at three depths: single operand and MAC texts by direct calls, instruction
 * blocks through Body, and one whole shader byte for byte. Tests describe an instruction by its
 * fields, and the encoders turn these into microcode words. Body then runs the full translation
 * and cuts out what lies between the register block and the ending, so block tests don't depend on
 * the rest of the frame.
 */
#include "gpu/shadergen/vertex_program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "gpu/shadergen/vertex_frame.h"

namespace qv::gpu::vertex_program_test {
namespace {

using testing::EncodeVertexInstruction;
using testing::EncodeVertexProgram;
using testing::kConstant;
using testing::kInput;
using testing::kTemporary;
using testing::VertexInstructionFields;

// Repeated here because vertex_program.cpp keeps its operation numbers in an unnamed namespace.
constexpr uint32_t kMacMov = 1, kMacAdd = 3, kMacMad = 4, kMacArl = 13;
constexpr uint32_t kIluRcp = 2;

// The translated body: what lies between the register block and the ending.
std::string Body(const std::vector<uint32_t>& program, uint32_t mask = 0xFFFF) {
  // The default mask feeds all sixteen input registers, so inputs read as i.vN and not as their
  // default literals.
  std::string text = VertexProgramHlsl(program, mask, 0);
  size_t begin = text.find(kVertexRegistersHlsl);
  size_t end = text.rfind(kVertexEndingHlsl);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which doesn't compile in a
  // function returning a string.
  EXPECT_NE(begin, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  begin += kVertexRegistersHlsl.size();
  return text.substr(begin, end - begin);
}

std::string Body(const std::vector<VertexInstructionFields>& program, uint32_t mask = 0xFFFF) {
  return Body(EncodeVertexProgram(program), mask);
}

// The smallest useful program, oPos = v0. It carries the last bit; a test that needs the walk to
// go on clears it.
VertexInstructionFields MovToOPos() {
  VertexInstructionFields f;
  f.mac = kMacMov;
  f.a = {kInput, 0};
  f.output_mask = 15;
  f.output_register = 0;
  f.last = true;
  return f;
}

TEST(VertexProgramTest, WorkedMovExampleByteForByte) {
  std::vector<uint32_t> program = EncodeVertexProgram({MovToOPos()});
  std::string expected = SharedDeclarationsHlsl();
  expected += kVertexLibraryHlsl;
  // Mask 1 feeds v0 alone, matching the register the instruction reads.
  expected += VertexInputHlsl(1, 0);
  expected += kVertexRegistersHlsl;
  expected +=
      "    {\n"
      "        precise float4 mr = ((i.v0).xyzw);\n"
      "        oPos.xyzw = mr.xyzw;\n"
      "    }\n";
  expected += kVertexEndingHlsl;
  EXPECT_EQ(VertexProgramHlsl(program, 1, 0), expected);
}

TEST(VertexProgramTest, OperandTexts) {
  struct Case {
    VertexInstructionFields fields;
    VertexOperand operand;
    uint32_t mask;
    const char* text;
  };
  // Applies one edit to default fields, so each row below states only what matters to it.
  auto with = [](auto edit) {
    VertexInstructionFields f;
    edit(f);
    return f;
  };
  // Rows that set only `input` or nothing for the operand lean on the default operand being an
  // input register with plain xyzw selectors.
  const Case cases[] = {
      {with([](auto& f) {
         // Selectors 0, 0, 1, 3 spell xxyw, and the flag before them adds the minus sign.
         f.a = {kTemporary, 1, true, {0, 0, 1, 3}};
       }),
       VertexOperand::kA, 0, "(-(R1).xxyw)"},
      {with([](auto& f) {
         f.b = {kTemporary, 12, false, {3, 2, 1, 0}};
       }),
       VertexOperand::kB, 0, "((oPos).wzyx)"},
      {with([](auto& f) {
         // Register 13 is passed through by name; only 12 is renamed.
         f.b = {kTemporary, 13};
       }),
       VertexOperand::kB, 0, "((R13).xyzw)"},
      {with([](auto& f) {
         f.c = {kTemporary, 11, true};
       }),
       VertexOperand::kC, 0, "(-(R11).xyzw)"},
      {with([](auto& f) { f.input = 5; }), VertexOperand::kA, 1 << 5, "((i.v5).xyzw)"},
      {with([](auto& f) { f.input = 5; }), VertexOperand::kA, 1 << 4, "((float4(0,0,0,1)).xyzw)"},
      {with([](auto& f) { f.input = 3; }), VertexOperand::kA, 0, "((float4(1,1,1,1)).xyzw)"},
      {with([](auto& f) { f.c = {kConstant}, f.constant = 200; }), VertexOperand::kC, 0,
       "((c[200]).xyzw)"},
      {with([](auto& f) { f.a = {0}, f.constant = 7; }), VertexOperand::kA, 0, "((c[7]).xyzw)"},
      {with([](auto& f) { f.a = {kConstant}, f.constant = 255, f.relative = true; }),
       VertexOperand::kA, 0, "((c[clamp(a0 + 255, 0, 191)]).xyzw)"},
      // The scalar operations read C's x selector in every component...
      {with([](auto& f) {
         // The first selector, 1, is y, and it replaces the other three.
         f.ilu = kIluRcp, f.c = {kTemporary, 2, false, {1, 2, 3, 0}};
       }),
       VertexOperand::kC, 0, "((R2).yyyy)"},
      // ...and leave A alone.
      {with([](auto& f) {
         f.ilu = kIluRcp, f.a = {kTemporary, 2, false, {1, 2, 3, 0}};
       }),
       VertexOperand::kA, 0, "((R2).yzwx)"},
      // C's register straddles w2 and w3.
      {with([](auto& f) {
         f.c = {kTemporary, 9};
       }),
       VertexOperand::kC, 0, "((R9).xyzw)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VertexSourceHlsl(EncodeVertexInstruction(c.fields), c.operand, c.mask), c.text);
  }
}

TEST(VertexProgramTest, EveryMacOperation) {
  // Indexed by operation number. 0, 14 and 15 give zero, and 13 (ARL) passes A through, since the
  // rounding is added by the instruction's own a0 line.
  const char* expected[16] = {
      "(float4)0",
      "A",
      "mac_mul(A, B)",
      "(A + C)",
      "(mac_mul(A, B) + C)",
      "dot(A.xyz, B.xyz).xxxx",
      "dot(float4(A.xyz, 1), B).xxxx",
      "dot(A, B).xxxx",
      "float4(1, A.y * B.y, A.z, B.w)",
      "min(A, B)",
      "max(A, B)",
      "(float4)(A < B)",
      "(float4)(A >= B)",
      "A",
      "(float4)0",
      "(float4)0",
  };
  for (uint32_t op = 0; op < 16; ++op) {
    // Bare letters show exactly which operands an operation uses and where the function itself
    // adds parentheses.
    EXPECT_EQ(VertexMacHlsl(op, "A", "B", "C"), expected[op]) << op;
  }
}

TEST(VertexProgramTest, EveryIluOperation) {
  // Entry 0 is null because the loop starts at 1: an idle ILU produces no expression. The scalar
  // operations 2 to 6 show yyyy, while MOV and LIT keep all four selectors.
  const char* expected[8] = {
      nullptr,
      "((c[4]).yzwx)",
      "ilu_rcp(((c[4]).yyyy).x)",
      "ilu_rcc(((c[4]).yyyy).x)",
      "ilu_rsq(((c[4]).yyyy).x)",
      "ilu_exp(((c[4]).yyyy).x)",
      "ilu_log(((c[4]).yyyy).x)",
      "ilu_lit(((c[4]).yzwx))",
  };
  for (uint32_t op = 1; op < 8; ++op) {
    VertexInstructionFields f;
    f.ilu = op;
    f.constant = 4;
    f.c = {kConstant, 0, false, {1, 2, 3, 0}};
    // With no MAC operation the ILU honours the destination field, so the write goes to R3 and not
    // R1.
    f.temporary = 3;
    f.ilu_mask = 15;
    f.last = true;
    EXPECT_EQ(Body({f}), std::string("    {\n        precise float4 ir = ") + expected[op] +
                             ";\n        R3.xyzw = ir.xyzw;\n    }\n")
        << op;
  }
}

// The scalar ILU operation narrows C for the MAC's addend too: both units read one C.
TEST(VertexProgramTest, PairedInstructionsGiveR1ToTheIlu) {
  VertexInstructionFields f;
  f.mac = kMacAdd;
  f.ilu = kIluRcp;
  f.a = {kTemporary, 0};
  f.c = {kTemporary, 2};
  // Mask 12 is xy and mask 1 is w, so the two writes wouldn't overlap. With destination 1 the MAC
  // write is still dropped whole, not merged.
  f.mac_mask = 12;
  f.ilu_mask = 1;
  f.temporary = 1;
  f.last = true;
  EXPECT_EQ(Body({f}),
            "    {\n"
            "        precise float4 mr = (((R0).xyzw) + ((R2).xxxx));\n"
            "        precise float4 ir = ilu_rcp(((R2).xxxx).x);\n"
            "        R1.w = ir.w;\n"
            "    }\n");
  // With another destination both writes appear: the MAC's goes to R5, the ILU's stays on R1.
  f.temporary = 5;
  EXPECT_EQ(Body({f}),
            "    {\n"
            "        precise float4 mr = (((R0).xyzw) + ((R2).xxxx));\n"
            "        precise float4 ir = ilu_rcp(((R2).xxxx).x);\n"
            "        R5.xy = mr.xy;\n"
            "        R1.w = ir.w;\n"
            "    }\n");
}

TEST(VertexProgramTest, ArlFeedsRelativeAddressing) {
  VertexInstructionFields arl;
  arl.mac = kMacArl;
  arl.a = {kTemporary, 4};
  arl.mac_mask = 15;  // ARL writes no temporary...
  arl.temporary = 2;
  arl.output_mask = 15;  // ...and no output
  arl.output_register = 9;
  // A and C are both constants, so they share index 7 and the relative flag, and both get the
  // clamp; the input operand B is unaffected.
  VertexInstructionFields mad;
  mad.mac = kMacMad;
  mad.a = {kConstant};
  mad.b = {kInput};
  mad.c = {kConstant};
  mad.constant = 7;
  mad.relative = true;
  mad.mac_mask = 15;
  // Written through the temporary field, yet the expected text names oPos.
  mad.temporary = 12;
  mad.last = true;
  // Each block declares its own mr, kept apart by the braces. a0 is declared in the register block
  // outside them, so the value set by the first block reaches the second.
  EXPECT_EQ(Body({arl, mad}, 1),
            "    {\n"
            "        precise float4 mr = ((R4).xyzw);\n"
            "        a0 = mac_arl(mr.x);\n"
            "    }\n"
            "    {\n"
            "        precise float4 mr = (mac_mul(((c[clamp(a0 + 7, 0, 191)]).xyzw), "
            "((i.v0).xyzw)) + ((c[clamp(a0 + 7, 0, 191)]).xyzw));\n"
            "        oPos.xyzw = mr.xyzw;\n"
            "    }\n");
}

TEST(VertexProgramTest, OutputWrites) {
  struct Case {
    const char* what;
    uint32_t bank, reg, mask, from_ilu, ilu;
    const char* line;  // nullptr: dropped
  };
  // Masks run from x at bit 3 to w at bit 0: 11 is xzw for diffuse. The fog rows differ, as only
  // the number of bits counts there: w alone writes x, and 7 writes xyz.
  const Case cases[] = {
      {"a constant write", 0, 3, 15, 0, 0, nullptr},
      {"output 1 has no name", 1, 1, 15, 0, 0, nullptr},
      {"output 15 has no name", 1, 15, 15, 0, 0, nullptr},
      {"the ILU result without an ILU operation", 1, 3, 15, 1, 0, nullptr},
      {"diffuse", 1, 3, 11, 0, 0, "        oD0.xzw = mr.xzw;\n"},
      {"texture 3 from the ILU", 1, 12, 15, 1, 1, "        oT3.xyzw = ir.xyzw;\n"},
      {"fog from w alone", 1, 5, 1, 0, 0, "        oFog.x = mr.x;\n"},
      {"fog from three components", 1, 5, 7, 0, 0, "        oFog.xyz = mr.xyz;\n"},
      {"point size", 1, 6, 8, 0, 0, "        oPts.x = mr.x;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VertexInstructionFields f;
    f.mac = kMacMov;
    f.ilu = c.ilu;
    f.a = {kTemporary, 0};
    f.output_bank = c.bank;
    f.output_register = c.reg;
    f.output_mask = c.mask;
    f.output_from_ilu = c.from_ilu;
    f.last = true;
    std::string body = Body({f});
    size_t lines = 0;
    for (char ch : body) lines += ch == '\n';
    // Three lines are fixed: the two braces and mr. An ILU operation adds its ir line and a kept
    // write one more, so the texture 3 row expects 5. For dropped writes this count is the whole
    // check, as there is no text to search for.
    size_t expected_lines = 3 + (c.ilu != 0) + (c.line != nullptr);
    EXPECT_EQ(lines, expected_lines) << body;
    if (c.line) {
      EXPECT_NE(body.find(c.line), std::string::npos) << body;
    }
  }
}

TEST(VertexProgramTest, TemporaryDestinationsAboveOPosAreNotWritten) {
  VertexInstructionFields f;
  f.mac = kMacMov;
  f.a = {kTemporary, 0};
  f.mac_mask = 15;
  // 13 is the first number refused. The result is still computed; only its write is left out.
  f.temporary = 13;
  f.last = true;
  EXPECT_EQ(Body({f}), "    {\n        precise float4 mr = ((R0).xyzw);\n    }\n");
}

TEST(VertexProgramTest, WalkOfTheWords) {
  VertexInstructionFields open = MovToOPos();
  open.last = false;
  std::vector<uint32_t> two = EncodeVertexProgram({open, open});
  // Without the last bit the walk simply ends with the words, so this is one block.
  std::string one_block = Body({open});
  // Empty, shorter than an instruction, unterminated, and trailing words ignored.
  EXPECT_EQ(Body(std::vector<uint32_t>{}), "");
  // 1u << 21 in the second word selects MOV, so treating these three words as an instruction would
  // leave a block in the body.
  EXPECT_EQ(Body(std::vector<uint32_t>{0, 1u << 21, 15u << 12 | 1u << 11}), "");
  // Blocks don't depend on their position, so two equal instructions give the same text twice.
  EXPECT_EQ(Body(two), one_block + one_block);
  std::vector<uint32_t> trailing = two;
  trailing.insert(trailing.end(), {0, 1u << 21, 15u << 12 | 1u << 11});
  EXPECT_EQ(Body(trailing), one_block + one_block);
  // An empty instruction carrying the last bit still stops the walk.
  VertexInstructionFields empty_last;
  // Both units are idle, so this instruction emits nothing; the walk must take the bit from the
  // words, or the third instruction would add a second block.
  empty_last.last = true;
  EXPECT_EQ(Body({open, empty_last, open}), one_block);
}

}  // namespace
}  // namespace qv::gpu::vertex_program_test
