#pragma once
// The host records of the game's vertex and pixel shaders, shared by the handle tables,
// the state record and the backends' caches.

#include <array>
#include <cstdint>
#include <vector>

namespace qv::gpu {

constexpr int kVertexRegisterCount = 16;
constexpr int kVertexStreamCount = 16;
constexpr int kPixelShaderDefinitionWords = 60;

// Where one input register v0..v15 takes its data from.
struct VertexAttribute {
  int32_t stream = -1;  // -1: the register is not fed
  uint32_t offset = 0;  // bytes inside the stream's vertex
  uint32_t format = 0;  // the console's vertex data type: low nibble kind, high nibble count
};

// A constant register the declaration loads.
struct DeclaredConstant {
  uint32_t reg = 0;
  std::array<float, 4> value{};
};

struct VertexShader {
  // Always odd for the game's shaders; 0 in temporary and immediate-mode records.
  uint32_t handle = 0;
  // Tokens as the game gave them, the end token 0xFFFFFFFF included.
  std::vector<uint32_t> declaration;
  // Four words per instruction, in slot order.
  std::vector<uint32_t> program;
  // The low 16 bits of the function's header word.
  uint32_t type = 0;
  // 0 until the renderer first needs it; every copy for another program sets it back to 0.
  uint64_t programHash = 0;
  std::array<VertexAttribute, kVertexRegisterCount> attributes{};
  std::array<uint32_t, kVertexStreamCount> strides{};
  std::vector<DeclaredConstant> constants;

  // Fills `attributes`, `strides` and `constants` from `declaration`. Defined with the
  // Direct3D layer's vertex-shader entries, beside the guest element sizes it uses.
  void ParseDeclaration();
};

struct PixelShader {
  uint32_t handle = 0;
  // The console's 240-byte definition.
  std::array<uint32_t, kPixelShaderDefinitionWords> definition{};
};

}  // namespace qv::gpu
