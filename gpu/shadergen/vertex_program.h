#pragma once
// Translation of the game's vertex programs (the console's vertex-unit microcode) into
// HLSL vertex shaders with the console's arithmetic. Programs have no branches, so each
// instruction becomes one block of straight-line code. Programs are outside input: any
// words give a text, and texts that name registers the console lacks fail to compile.

#include <cstdint>
#include <span>
#include <string>

namespace qv::gpu {

// The three source operands of an instruction.
enum class VertexOperand { kA = 0, kB = 1, kC = 2 };

// The whole shader: the frame around the translated body. Words are read four at a time;
// trailing words fewer than four are ignored.
std::string VertexProgramHlsl(std::span<const uint32_t> program, uint32_t attribute_mask,
                              uint64_t input_kinds);

// One operand of one instruction (words w0..w3) as text, such as "(-(R1).xxyw)".
std::string VertexSourceHlsl(std::span<const uint32_t, 4> instruction, VertexOperand operand,
                             uint32_t attribute_mask);

// The MAC unit's result expression for operation `op` (0..15).
std::string VertexMacHlsl(uint32_t op, const std::string& a, const std::string& b,
                          const std::string& c);

}  // namespace qv::gpu
