/*
 * Turns the game's calls that set a GPU register, a render state or a texture stage state into
 * stores to the host's device record and, for some of them, also to the library's arrays in guest
 * memory. The functions defined here open a DeviceEntry before they write and return 0 even when a
 * state number is out of range and nothing is stored. The state number picks the target. The table
 * at the end binds guest addresses to these functions and to the single-state setters of the
 * header, which take no DeviceEntry.
 */
#include "d3d/render_states.h"

namespace qv::d3d {
namespace {

// A stage has 32 state words, so a larger number would run into the next stage: state 32 of stage
// 0 is the word of stage 1, state 0.
constexpr uint32_t kLastStageState = 31;

// With kHostOnly the guest array keeps its old word, so the game would not read the new value back
// there.
enum class StageCopies : uint8_t { kHostAndGuest, kHostOnly };

// The stage wraps to 0..3, but the state is not checked here, so callers must pass 0..31. Stage 5,
// state 7 becomes stage 1: host word 32 + 7 = 39, guest byte offset 128 + 28 = 156.
void StoreStageState(Env& g, u32 stage, u32 state, u32 value, StageCopies copies) {
  const u32 s = stage & 3;
  GetDeviceState()->texture_stages[gpu::kTextureStageStateCount * s + state] = value;
  if (copies == StageCopies::kHostAndGuest)
    g.Store<u32>(kGuestStageStates + 128 * s + 4 * state, value);
}

}  // namespace

u32 hle_D3DDevice_SetGpuRegister(Env& g, u32 method, u32 value) {
  const DeviceEntry entry(g.mem);
  // Only the host mirror changes; there is no guest copy of a raw register write.
  GetDeviceState()->regs[RegisterIndex(method)] = value;
  return 0;
}

u32 hle_D3DDevice_SetRenderState(Env& g, u32 state, u32 value) {
  const DeviceEntry entry(g.mem);
  if (state <= kLastMethodState) {
    // The game's table, read at each use.
    const u32 method = g.Load<u32>(kRenderStateMethods + 4 * state);
    // The host's render_states entry is left alone for these states: their host value lives in the
    // mirror only.
    GetDeviceState()->regs[RegisterIndex(method)] = value;
    // The guest copy is indexed by the state number, not by the method.
    GuestAtomic32(g, kGuestRenderStates + 4 * state).Store(value, std::memory_order_relaxed);
  } else if (state <= kLastRenderState) {
    // States 92..165 take this path; a higher number matches neither branch and is dropped.
    StoreRenderState(g.mem, state, value);
  }
  return 0;
}

u32 hle_D3DDevice_SetTextureStageState(Env& g, u32 stage, u32 state, u32 value) {
  const DeviceEntry entry(g.mem);
  if (state <= kLastStageState) StoreStageState(g, stage, state, value, StageCopies::kHostAndGuest);
  return 0;
}

u32 hle_D3DDevice_SetTextureStageState28(Env& g, u32 stage, u32 value) {
  const DeviceEntry entry(g.mem);
  StoreStageState(g, stage, 28, value, StageCopies::kHostAndGuest);
  return 0;
}

u32 hle_D3DDevice_SetTextureStageStates22To27(Env& g, u32 stage, u32 state, u32 value) {
  const DeviceEntry entry(g.mem);
  // The caller passes the state number, so anything outside 22..27 is ignored, even if it is a
  // valid stage state.
  if (state >= 22 && state <= 27) StoreStageState(g, stage, state, value, StageCopies::kHostOnly);
  return 0;
}

u32 hle_D3DDevice_SetTextureStageState29(Env& g, u32 stage, u32 value) {
  const DeviceEntry entry(g.mem);
  StoreStageState(g, stage, 29, value, StageCopies::kHostOnly);
  return 0;
}

u32 hle_D3DDevice_SetTextureStageState30(Env& g, u32 stage, u32 value) {
  const DeviceEntry entry(g.mem);
  StoreStageState(g, stage, 30, value, StageCopies::kHostOnly);
  return 0;
}

}  // namespace qv::d3d

namespace qv {
namespace {

#define QV_D3D_ROW(address, adapter, function) \
  QV_REPLACEMENT_ROW(address, adapter, d3d::function, Entry::kRuntime)

// The adapter must match how the game passes arguments: the Fastcall row takes them from
// registers, the Stdcall rows from the stack. State 149 has no row and no single setter.
const dispatch::RegisterRows kRows{
    QV_D3D_ROW(0x1F85D0, Fastcall, hle_D3DDevice_SetGpuRegister),
    QV_D3D_ROW(0x1F8600, Stdcall, hle_D3DDevice_SetRenderState),
    QV_D3D_ROW(0x1F92E0, Stdcall, hle_D3DDevice_SetTextureStageState),
    QV_D3D_ROW(0x1F90D0, Stdcall, hle_D3DDevice_SetTextureStageState28),
    QV_D3D_ROW(0x1F91E0, Stdcall, hle_D3DDevice_SetTextureStageStates22To27),
    QV_D3D_ROW(0x1F9250, Stdcall, hle_D3DDevice_SetTextureStageState29),
    QV_D3D_ROW(0x1F9290, Stdcall, hle_D3DDevice_SetTextureStageState30),
    QV_D3D_ROW(0x1F85A0, Stdcall, hle_D3DDevice_SetRenderState136),
    QV_D3D_ROW(0x1F9080, Stdcall, hle_D3DDevice_SetRenderState137),
    QV_D3D_ROW(0x1F8BF0, Stdcall, hle_D3DDevice_SetRenderState138),
    QV_D3D_ROW(0x1F8F60, Stdcall, hle_D3DDevice_SetRenderState139),
    QV_D3D_ROW(0x1F8FB0, Stdcall, hle_D3DDevice_SetRenderState140),
    QV_D3D_ROW(0x1F9010, Stdcall, hle_D3DDevice_SetRenderState141),
    QV_D3D_ROW(0x1F8CF0, Stdcall, hle_D3DDevice_SetRenderState142),
    QV_D3D_ROW(0x1F9DD0, Stdcall, hle_D3DDevice_SetRenderState143),
    QV_D3D_ROW(0x1F9E60, Stdcall, hle_D3DDevice_SetRenderState144),
    QV_D3D_ROW(0x1F9EF0, Stdcall, hle_D3DDevice_SetRenderState145),
    QV_D3D_ROW(0x1F8CB0, Stdcall, hle_D3DDevice_SetRenderState146),
    QV_D3D_ROW(0x1F8C40, Stdcall, hle_D3DDevice_SetRenderState147),
    QV_D3D_ROW(0x1F8D30, Stdcall, hle_D3DDevice_SetRenderState148),
    QV_D3D_ROW(0x1F8F00, Stdcall, hle_D3DDevice_SetRenderState150),
    QV_D3D_ROW(0x1F8B70, Stdcall, hle_D3DDevice_SetRenderState151),
    QV_D3D_ROW(0x1FA150, Stdcall, hle_D3DDevice_SetRenderState152),
    QV_D3D_ROW(0x1FA1D0, Stdcall, hle_D3DDevice_SetRenderState153),
    QV_D3D_ROW(0x1FA0D0, Stdcall, hle_D3DDevice_SetRenderState154),
    QV_D3D_ROW(0x1FA110, Stdcall, hle_D3DDevice_SetRenderState155),
    QV_D3D_ROW(0x1F8BB0, Stdcall, hle_D3DDevice_SetRenderState156),
    QV_D3D_ROW(0x1F8D90, Stdcall, hle_D3DDevice_SetRenderState157),
    QV_D3D_ROW(0x1FA220, Stdcall, hle_D3DDevice_SetRenderState158),
    QV_D3D_ROW(0x1F8E00, Stdcall, hle_D3DDevice_SetRenderState159),
    QV_D3D_ROW(0x1F9F60, Stdcall, hle_D3DDevice_SetRenderState160),
    QV_D3D_ROW(0x1F9F90, Stdcall, hle_D3DDevice_SetRenderState161),
    QV_D3D_ROW(0x1FA000, Stdcall, hle_D3DDevice_SetRenderState162),
    QV_D3D_ROW(0x1FA070, Stdcall, hle_D3DDevice_SetRenderState163),
    QV_D3D_ROW(0x1FA090, Stdcall, hle_D3DDevice_SetRenderState164),
    QV_D3D_ROW(0x1FA0B0, Stdcall, hle_D3DDevice_SetRenderState165),
};

#undef QV_D3D_ROW

}  // namespace
}  // namespace qv
