#pragma once
// The game's vertex shaders on the host: the records by guest handle, an emulated program
// memory with the type of the program in each slot, the shaders composed from a
// declaration and a slot's program, and the vertex constants.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gpu/state/shaders.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The console's program memory holds 136 instructions.
constexpr uint64_t kProgramSlots = 136;

struct SelectedShader {
  std::vector<u32> words;  // the program found at the slot
  std::shared_ptr<gpu::VertexShader> shader;
};

// All under the device lock; made once and kept for the process.
extern std::unordered_map<u32, std::shared_ptr<gpu::VertexShader>>& vertexShaders;
extern std::vector<u32>& programMemory;    // four words a slot
extern std::vector<u32>& programSlotType;  // type + 1 per slot, 0 = nothing loaded
// By (handle, slot).
extern std::map<std::pair<u32, u32>, SelectedShader>& selectedShaders;

// Copies the record's whole instructions into program memory from the slot on, growing
// it as needed. The callers bound the slot. The caller holds the device lock.
void LoadVertexProgram(const gpu::VertexShader& record, u32 first_slot);

u32 hle_D3DDevice_CreateVertexShader(Env& g, u32 declaration, u32 function, Out<u32> handle_out,
                                     u32 usage);
u32 hle_D3DDevice_DeleteVertexShader(Env& g, u32 handle);
u32 hle_D3DDevice_GetVertexShaderFunction(Env& g, u32 handle, u32 data, u32 size_address);
u32 hle_D3DDevice_SetVertexShader(Env& g, u32 handle);
// Register arguments: ecx the (first) register, edx the data address.
u32 hle_D3DDevice_SetVertexShaderConstant1(Env& g, u32 reg, u32 data);
u32 hle_D3DDevice_SetVertexShaderConstant1Alt(Env& g, u32 reg, u32 data);
u32 hle_D3DDevice_SetVertexShaderConstant4(Env& g, u32 reg, u32 data);
// ... and the count of 32-bit words on the stack.
u32 hle_D3DDevice_SetVertexShaderConstants(Env& g, u32 reg, u32 data, u32 words);
u32 hle_D3DDevice_LoadVertexShader(Env& g, u32 handle, u32 first_slot);
u32 hle_D3DDevice_LoadVertexShaderProgram(Env& g, u32 function, u32 first_slot);
u32 hle_D3DDevice_SelectVertexShader(Env& g, u32 handle, u32 slot);
u32 hle_D3DDevice_SetShaderConstantMode(Env& g, u32 mode);

// Test hook: the tables and program memory empty, the log budgets full again.
void ResetVertexShadersForTest();

}  // namespace qv::d3d
