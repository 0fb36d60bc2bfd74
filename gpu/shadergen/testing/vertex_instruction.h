/*
 * Packs named fields into the four 32-bit words of a vertex-program instruction and joins several
 * instructions into one flat word list. Fields are shifted into place without masking, so each
 * value must fit its width or it changes the field above it.
 */
#pragma once
// Test support: vertex-program instructions built from named fields, so a test states
// what an instruction does rather than its bits.

#include <array>
#include <cstdint>
#include <vector>

namespace qv::gpu::testing {

enum SourceKind : uint32_t { kTemporary = 1, kInput = 2, kConstant = 3 };

struct VertexSource {
  uint32_t kind = kInput;
  uint32_t reg = 0;  // temporary register; inputs and constants use the shared fields
  bool negate = false;
  // Component numbers 0 to 3, two bits each when packed; the default keeps the order.
  std::array<uint32_t, 4> swizzle{0, 1, 2, 3};
};

struct VertexInstructionFields {
  uint32_t ilu = 0, mac = 0;
  // One constant and one input index serve a, b and c together.
  uint32_t constant = 0, input = 0;
  VertexSource a, b, c;
  uint32_t mac_mask = 0, temporary = 0, ilu_mask = 0;
  uint32_t output_mask = 0, output_bank = 1, output_register = 0, output_from_ilu = 0;
  bool relative = false, last = false;
};

inline std::array<uint32_t, 4> EncodeVertexInstruction(const VertexInstructionFields& f) {
  const VertexSource &a = f.a, &b = f.b, &c = f.c;
  uint32_t w1 = f.ilu << 25 | f.mac << 21 | f.constant << 13 | f.input << 9 |
                uint32_t{a.negate} << 8 | a.swizzle[0] << 6 | a.swizzle[1] << 4 |
                a.swizzle[2] << 2 | a.swizzle[3];
  uint32_t w2 = a.reg << 28 | a.kind << 26 | uint32_t{b.negate} << 25 | b.swizzle[0] << 23 |
                b.swizzle[1] << 21 | b.swizzle[2] << 19 | b.swizzle[3] << 17 | b.reg << 13 |
                b.kind << 11 | uint32_t{c.negate} << 10 | c.swizzle[0] << 8 | c.swizzle[1] << 6 |
                c.swizzle[2] << 4 | c.swizzle[3] << 2 | c.reg >> 2;
  // c.reg is split over two words: register 6 puts 1 in the lowest bits of w2 and 2 in the top two
  // bits of w3.
  uint32_t w3 = (c.reg & 3) << 30 | c.kind << 28 | f.mac_mask << 24 | f.temporary << 20 |
                f.ilu_mask << 16 | f.output_mask << 12 | f.output_bank << 11 |
                f.output_register << 3 | f.output_from_ilu << 2 | uint32_t{f.relative} << 1 |
                uint32_t{f.last};
  return {0, w1, w2, w3};
}

// Nothing here sets last, so the caller marks the final instruction. Two instructions give eight
// words.
inline std::vector<uint32_t> EncodeVertexProgram(
    const std::vector<VertexInstructionFields>& instructions) {
  std::vector<uint32_t> words;
  for (const VertexInstructionFields& f : instructions) {
    std::array<uint32_t, 4> w = EncodeVertexInstruction(f);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

}  // namespace qv::gpu::testing
