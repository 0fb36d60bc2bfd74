#pragma once
// The game's pixel shaders (register-combiner definitions) on the host, and the register
// mirror kept in step with the current definition and the pixel constants.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "gpu/state/shaders.h"
#include "runtime/guest.h"

namespace qv::d3d {

// A pixel-shader object the game made itself holds its definition's address at +8.
struct GuestPixelShaderObject : GuestRecord<12> {
  auto definition() const { return Field<u32, 8>(); }
};

constexpr u32 kPixelShaderDefinitionBytes = 4 * gpu::kPixelShaderDefinitionWords;

// Shaders made through CreatePixelShader, by handle. Under the device lock; kept for the
// process.
extern std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>& pixelShaders;
// Copies of the game-made objects' definitions, by object address; never removed.
extern std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>& guestPixelShaders;

u32 hle_D3DDevice_CreatePixelShader(Env& g, u32 definition, u32 handle_out);
u32 hle_D3DDevice_DeletePixelShader(Env& g, u32 handle);
u32 hle_D3DDevice_SetPixelShader(Env& g, u32 handle);
u32 hle_D3DDevice_SetPixelShaderConstant(Env& g, u32 first, u32 data, u32 count);

// Test hook: both tables empty.
void ResetPixelShadersForTest();

}  // namespace qv::d3d
