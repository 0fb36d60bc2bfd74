#pragma once
// The GPU register, render-state and texture-stage-state setters: states that map to one
// GPU method go into the record's register mirror, the others into its render states, and
// most also into the library's guest arrays, where the game reads them back.

#include <atomic>
#include <cstdint>

#include "d3d/device.h"
#include "d3d/entry.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The library's render-state array (states 0..165), its texture-stage-state array (stage
// s, state t at 128s + 4t), and its table of the GPU methods of render states 0..91.
constexpr uint32_t kGuestRenderStates = 0x21B420;
constexpr uint32_t kGuestStageStates = 0x21B220;
constexpr uint32_t kRenderStateMethods = 0x2B94B0;
constexpr uint32_t kLastMethodState = 91;
constexpr uint32_t kLastRenderState = 165;

// One render state into both copies, each with one relaxed 32-bit store: the single
// setters write without the device lock, and a draw elsewhere sees the old or new value.
inline void StoreRenderState(uint8_t* mem, uint32_t state, uint32_t value) {
  std::atomic_ref<uint32_t>(GetDeviceState()->render_states[state])
      .store(value, std::memory_order_relaxed);
  GuestAtomic32(mem, kGuestRenderStates + 4 * state).Store(value, std::memory_order_relaxed);
}

// The single setters of the game's hot paths: the gate and the count only, no lock, no
// flush of pushed commands, no log.
template <uint32_t kState>
u32 SetSingleRenderState(Env& g, u32 value) {
  static_assert(kState > kLastMethodState && kState <= kLastRenderState);
  CountEntry();
  StoreRenderState(g.mem, kState, value);
  return 0;
}

inline constexpr auto hle_D3DDevice_SetRenderState136 = &SetSingleRenderState<136>;
inline constexpr auto hle_D3DDevice_SetRenderState137 = &SetSingleRenderState<137>;
inline constexpr auto hle_D3DDevice_SetRenderState138 = &SetSingleRenderState<138>;
inline constexpr auto hle_D3DDevice_SetRenderState139 = &SetSingleRenderState<139>;
inline constexpr auto hle_D3DDevice_SetRenderState140 = &SetSingleRenderState<140>;
inline constexpr auto hle_D3DDevice_SetRenderState141 = &SetSingleRenderState<141>;
inline constexpr auto hle_D3DDevice_SetRenderState142 = &SetSingleRenderState<142>;
inline constexpr auto hle_D3DDevice_SetRenderState143 = &SetSingleRenderState<143>;
inline constexpr auto hle_D3DDevice_SetRenderState144 = &SetSingleRenderState<144>;
inline constexpr auto hle_D3DDevice_SetRenderState145 = &SetSingleRenderState<145>;
inline constexpr auto hle_D3DDevice_SetRenderState146 = &SetSingleRenderState<146>;
inline constexpr auto hle_D3DDevice_SetRenderState147 = &SetSingleRenderState<147>;
inline constexpr auto hle_D3DDevice_SetRenderState148 = &SetSingleRenderState<148>;
inline constexpr auto hle_D3DDevice_SetRenderState150 = &SetSingleRenderState<150>;
inline constexpr auto hle_D3DDevice_SetRenderState151 = &SetSingleRenderState<151>;
inline constexpr auto hle_D3DDevice_SetRenderState152 = &SetSingleRenderState<152>;
inline constexpr auto hle_D3DDevice_SetRenderState153 = &SetSingleRenderState<153>;
inline constexpr auto hle_D3DDevice_SetRenderState154 = &SetSingleRenderState<154>;
inline constexpr auto hle_D3DDevice_SetRenderState155 = &SetSingleRenderState<155>;
inline constexpr auto hle_D3DDevice_SetRenderState156 = &SetSingleRenderState<156>;
inline constexpr auto hle_D3DDevice_SetRenderState157 = &SetSingleRenderState<157>;
inline constexpr auto hle_D3DDevice_SetRenderState158 = &SetSingleRenderState<158>;
inline constexpr auto hle_D3DDevice_SetRenderState159 = &SetSingleRenderState<159>;
inline constexpr auto hle_D3DDevice_SetRenderState160 = &SetSingleRenderState<160>;
inline constexpr auto hle_D3DDevice_SetRenderState161 = &SetSingleRenderState<161>;
inline constexpr auto hle_D3DDevice_SetRenderState162 = &SetSingleRenderState<162>;
inline constexpr auto hle_D3DDevice_SetRenderState163 = &SetSingleRenderState<163>;
inline constexpr auto hle_D3DDevice_SetRenderState164 = &SetSingleRenderState<164>;
inline constexpr auto hle_D3DDevice_SetRenderState165 = &SetSingleRenderState<165>;

// Register arguments: ecx the method offset, edx the value.
u32 hle_D3DDevice_SetGpuRegister(Env& g, u32 method, u32 value);
u32 hle_D3DDevice_SetRenderState(Env& g, u32 state, u32 value);
u32 hle_D3DDevice_SetTextureStageState(Env& g, u32 stage, u32 state, u32 value);
u32 hle_D3DDevice_SetTextureStageState28(Env& g, u32 stage, u32 value);
u32 hle_D3DDevice_SetTextureStageStates22To27(Env& g, u32 stage, u32 state, u32 value);
u32 hle_D3DDevice_SetTextureStageState29(Env& g, u32 stage, u32 value);
u32 hle_D3DDevice_SetTextureStageState30(Env& g, u32 stage, u32 value);

// The register mirror's word of a GPU method: bits 2..12 select it.
inline uint32_t RegisterIndex(uint32_t method) {
  return (method & 0x1FFC) / 4;
}

}  // namespace qv::d3d
