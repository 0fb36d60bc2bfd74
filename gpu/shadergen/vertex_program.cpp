/*
 * Translates microcode by walking it four words at a time and placing one braced block per
 * instruction between the frame's fixed parts. AppendInstruction decodes the words through
 * Instruction, gets the operand texts from VertexSourceHlsl, forms a MAC result mr and an ILU
 * result ir from them, and then appends the register writes. The translator keeps no state between
 * instructions: registers and a0 live on as variables of the emitted shader.
 */
#include "gpu/shadergen/vertex_program.h"

#include <array>
#include <bit>

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/vertex_frame.h"

namespace qv::gpu {

namespace {

// Values of the four-bit MAC field. 0 means the unit is idle; 14 and 15 have no operation and give
// zero in VertexMacHlsl.
constexpr uint32_t kMacMov = 1, kMacMul = 2, kMacAdd = 3, kMacMad = 4, kMacDp3 = 5, kMacDph = 6,
                   kMacDp4 = 7, kMacDst = 8, kMacMin = 9, kMacMax = 10, kMacSlt = 11, kMacSge = 12,
                   kMacArl = 13;
constexpr uint32_t kIluMov = 1, kIluLit = 7;
constexpr uint32_t kOutputFog = 5;
// Temporary 12 is another name for oPos, so a program can read back the position it has written.
constexpr uint32_t kTemporaryOPos = 12;

// `count` must stay below 32, or the shift is undefined; the widest field here has 8 bits.
uint32_t Bits(uint32_t word, int low, int count) {
  return (word >> low) & ((1u << count) - 1);
}

// The fields of one instruction, named once.
struct Instruction {
  // No field is read from w0, so it isn't kept.
  explicit Instruction(std::span<const uint32_t, 4> w) : w1(w[1]), w2(w[2]), w3(w[3]) {}
  uint32_t IluOp() const { return Bits(w1, 25, 3); }
  uint32_t MacOp() const { return Bits(w1, 21, 4); }
  // An instruction has one constant index and one input register, shared by A, B and C: two
  // constant operands read the same constant.
  uint32_t ConstantIndex() const { return Bits(w1, 13, 8); }
  uint32_t InputRegister() const { return Bits(w1, 9, 4); }
  uint32_t MacMask() const { return Bits(w3, 24, 4); }
  uint32_t TemporaryDestination() const { return Bits(w3, 20, 4); }
  uint32_t IluMask() const { return Bits(w3, 16, 4); }
  uint32_t OutputMask() const { return Bits(w3, 12, 4); }
  bool OutputBank() const { return Bits(w3, 11, 1); }
  uint32_t OutputRegister() const { return Bits(w3, 3, 4); }
  bool OutputFromIlu() const { return Bits(w3, 2, 1); }
  bool Relative() const { return Bits(w3, 1, 1); }
  bool Last() const { return Bits(w3, 0, 1); }

  struct Operand {
    uint32_t kind, reg;
    bool negate;
    // Component numbers 0..3 for x..w, the selector for the result's x first. In A, the low byte
    // 0x1B of w1 gives 0, 1, 2, 3, which is plain xyzw.
    std::array<uint32_t, 4> swizzle;
  };
  Operand Source(VertexOperand which) const {
    switch (which) {
      case VertexOperand::kA:
        return {Bits(w2, 26, 2),
                Bits(w2, 28, 4),
                Bits(w1, 8, 1) != 0,
                {Bits(w1, 6, 2), Bits(w1, 4, 2), Bits(w1, 2, 2), Bits(w1, 0, 2)}};
      case VertexOperand::kB:
        return {Bits(w2, 11, 2),
                Bits(w2, 13, 4),
                Bits(w2, 25, 1) != 0,
                {Bits(w2, 23, 2), Bits(w2, 21, 2), Bits(w2, 19, 2), Bits(w2, 17, 2)}};
      case VertexOperand::kC:
      default:
        // C's register number is split across two words. Register 9 arrives as 2 in w2's lowest
        // bits and 1 in w3's highest: 2 * 4 + 1.
        return {Bits(w3, 28, 2),
                Bits(w2, 0, 2) * 4 + Bits(w3, 30, 2),
                Bits(w2, 10, 1) != 0,
                {Bits(w2, 8, 2), Bits(w2, 6, 2), Bits(w2, 4, 2), Bits(w2, 2, 2)}};
    }
  }

  uint32_t w1, w2, w3;
};

// Output registers by number; nullptr: no name, the write is dropped.
constexpr std::array<const char*, 16> kOutputNames = {
    "oPos", nullptr, nullptr, "oD0", "oD1", "oFog",  "oPts",  "oB0",
    "oB1",  "oT0",   "oT1",   "oT2", "oT3", nullptr, nullptr, nullptr};

// Mask bits 3..0 are x..w.
std::string MaskLetters(uint32_t mask) {
  // Mask 11 (binary 1011) gives "xzw". Mask 0 gives an empty string, so callers test for it before
  // writing.
  std::string letters;
  for (int bit = 3; bit >= 0; --bit) {
    if ((mask >> bit) & 1) letters += "xyzw"[3 - bit];
  }
  return letters;
}

// Numbers 13 to 15 become R13 to R15 unchanged when read; AppendInstruction stops writes to them.
std::string TemporaryName(uint32_t reg) {
  return reg == kTemporaryOPos ? std::string("oPos") : FormatText("R%u", reg);
}

std::string IluExpression(uint32_t op, const std::string& c) {
  // Each name brings its opening parenthesis; the return below adds ".x)". The null entries 1 and
  // 7 are handled before the lookup, and 0 falls back to zero.
  static constexpr std::array<const char*, 8> kScalar = {
      nullptr, nullptr, "ilu_rcp(", "ilu_rcc(", "ilu_rsq(", "ilu_exp(", "ilu_log(", nullptr};
  if (op == kIluMov) return c;
  if (op == kIluLit) return "ilu_lit(" + c + ")";
  const char* name = kScalar[op & 7];
  return name ? name + c + ".x)" : std::string("(float4)0");
}

void AppendWrite(std::string& text, const std::string& reg, uint32_t mask, const char* result) {
  std::string letters = MaskLetters(mask);
  text +=
      FormatText("        %s.%s = %s.%s;\n", reg.c_str(), letters.c_str(), result, letters.c_str());
}

void AppendInstruction(std::string& text, std::span<const uint32_t, 4> words,
                       uint32_t attribute_mask) {
  Instruction in(words);
  uint32_t mac = in.MacOp(), ilu = in.IluOp();
  // With both units idle no block appears, whatever the write fields say.
  if (mac == 0 && ilu == 0) return;
  // All three texts are built even if the operation ignores some; an unused one never reaches the
  // shader.
  std::string a = VertexSourceHlsl(words, VertexOperand::kA, attribute_mask);
  std::string b = VertexSourceHlsl(words, VertexOperand::kB, attribute_mask);
  std::string c = VertexSourceHlsl(words, VertexOperand::kC, attribute_mask);
  text += "    {\n";
  // Both results are formed before any write, so paired units see a register's old value even when
  // one of them overwrites it.
  if (mac != 0) text += "        precise float4 mr = " + VertexMacHlsl(mac, a, b, c) + ";\n";
  if (ilu != 0) text += "        precise float4 ir = " + IluExpression(ilu, c) + ";\n";
  uint32_t r = in.TemporaryDestination();
  if (mac == kMacArl) {
    // ARL changes only a0, whatever the MAC mask says. ir is already formed, so a paired ILU
    // operand still uses the old a0.
    text += "        a0 = mac_arl(mr.x);\n";
  } else if (mac != 0) {
    // In a paired instruction the ILU result owns R1.
    uint32_t mask = (ilu != 0 && r == 1) ? 0 : in.MacMask();
    if (r < 13 && mask != 0) AppendWrite(text, TemporaryName(r), mask, "mr");
  }
  if (ilu != 0) {
    // Paired with a MAC operation, the ILU ignores the destination field: with field 5, the MAC
    // writes R5 and the ILU R1.
    uint32_t dest = mac != 0 ? 1 : r;
    if (dest < 13 && in.IluMask() != 0) AppendWrite(text, TemporaryName(dest), in.IluMask(), "ir");
  }
  uint32_t out_mask = in.OutputMask();
  bool from_ilu = in.OutputFromIlu();
  // The chosen unit must have run, or the write would name an undeclared mr or ir. ARL's result
  // goes to a0 alone.
  bool has_source = from_ilu ? ilu != 0 : (mac != 0 && mac != kMacArl);
  const char* name = kOutputNames[in.OutputRegister()];
  if (out_mask != 0 && in.OutputBank() && has_source && name) {
    const char* result = from_ilu ? "ir" : "mr";
    if (in.OutputRegister() == kOutputFog) {
      // Fog is a scalar: as many components as the mask has bits, from x on.
      int count = std::popcount(out_mask);
      // Mask 1 (w alone) gives "x" and mask 7 gives "xyz".
      std::string letters(std::string_view("xyzw").substr(0, count));
      text +=
          FormatText("        %s.%s = %s.%s;\n", name, letters.c_str(), result, letters.c_str());
    } else {
      // Output writes follow the temporary ones, so if one instruction writes the same component
      // of oPos as temporary 12 and as output 0, this value stays.
      AppendWrite(text, name, out_mask, result);
    }
  }
  text += "    }\n";
}

}  // namespace

std::string VertexSourceHlsl(std::span<const uint32_t, 4> instruction, VertexOperand operand,
                             uint32_t attribute_mask) {
  Instruction in(instruction);
  Instruction::Operand source = in.Source(operand);
  // The scalar operations read C's x component.
  uint32_t ilu = in.IluOp();
  // This depends on the ILU operation alone, so a paired MAC reading C gets the narrowed operand
  // too. Selectors 1, 2, 3, 0 become yyyy.
  if (operand == VertexOperand::kC && ilu >= 2 && ilu <= 6) source.swizzle.fill(source.swizzle[0]);
  std::string reg;
  switch (source.kind) {
    case 1:
      reg = TemporaryName(source.reg);
      break;
    case 2: {
      uint32_t n = in.InputRegister();
      // VIn has no member for an unfed register, so a literal takes its place.
      if ((attribute_mask >> n) & 1) {
        reg = FormatText("i.v%u", n);
      } else {
        // The diffuse colour defaults to white.
        reg = n == 3 ? "float4(1,1,1,1)" : "float4(0,0,0,1)";
      }
      break;
    }
    default:
      // The clamp covers a negative a0 and large sums: a0 = -10 with index 7 gives -3 and reads
      // c[0]. A fixed index is written as it stands.
      reg = in.Relative() ? FormatText("c[clamp(a0 + %u, 0, 191)]", in.ConstantIndex())
                          : FormatText("c[%u]", in.ConstantIndex());
      break;
  }
  const char* xyzw = "xyzw";
  // The outer parentheses let callers append ".x" or ".xyz" to a negated operand and have it apply
  // to the whole.
  return FormatText("(%s(%s).%c%c%c%c)", source.negate ? "-" : "", reg.c_str(),
                    xyzw[source.swizzle[0]], xyzw[source.swizzle[1]], xyzw[source.swizzle[2]],
                    xyzw[source.swizzle[3]]);
}

std::string VertexMacHlsl(uint32_t op, const std::string& a, const std::string& b,
                          const std::string& c) {
  switch (op) {
    case kMacMov:
    case kMacArl:
      return a;
    case kMacMul:
      return "mac_mul(" + a + ", " + b + ")";
    case kMacAdd:
      // ADD takes its second operand from C, not B.
      return "(" + a + " + " + c + ")";
    case kMacMad:
      return "(mac_mul(" + a + ", " + b + ") + " + c + ")";
    case kMacDp3:
      // Spreading the scalar to four components lets any write mask apply to the result.
      return "dot(" + a + ".xyz, " + b + ".xyz).xxxx";
    case kMacDph:
      return "dot(float4(" + a + ".xyz, 1), " + b + ").xxxx";
    case kMacDp4:
      return "dot(" + a + ", " + b + ").xxxx";
    case kMacDst:
      return "float4(1, " + a + ".y * " + b + ".y, " + a + ".z, " + b + ".w)";
    case kMacMin:
      return "min(" + a + ", " + b + ")";
    case kMacMax:
      return "max(" + a + ", " + b + ")";
    case kMacSlt:
      return "(float4)(" + a + " < " + b + ")";
    case kMacSge:
      return "(float4)(" + a + " >= " + b + ")";
    default:
      return "(float4)0";
  }
}

std::string VertexProgramHlsl(std::span<const uint32_t> program, uint32_t attribute_mask,
                              uint64_t input_kinds) {
  std::string text = SharedDeclarationsHlsl();
  text += kVertexLibraryHlsl;
  text += VertexInputHlsl(attribute_mask, input_kinds);
  text += kVertexRegistersHlsl;
  // `at` never passes the size, so the unsigned subtraction can't wrap: with 7 words, 3 remain
  // after one step and the loop ends.
  for (size_t at = 0; program.size() - at >= 4; at += 4) {
    std::span<const uint32_t, 4> words = program.subspan(at).first<4>();
    AppendInstruction(text, words, attribute_mask);
    // Tested after the append, so the instruction carrying the bit is still translated.
    if (Instruction(words).Last()) break;
  }
  text += kVertexEndingHlsl;
  return text;
}

}  // namespace qv::gpu
