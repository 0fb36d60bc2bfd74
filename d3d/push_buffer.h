#pragma once
// The push buffer the game's library writes GPU methods into, and the two walks over what
// the game wrote by itself: the one every entry runs up to the library's write position,
// which turns constant loads and primitives into state and draws, and EndPush's walk over a
// block the game filled after BeginPush, which also writes plain registers into the mirror.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/state/device_state.h"
#include "runtime/guest.h"

namespace qv::d3d {

// Under the device lock.
struct PushState {
  uint32_t base = 0;  // 0 until the first allocation
  uint32_t size = 0;
  uint32_t read = 0;     // walked up to here; 0 = nothing to walk
  bool walking = false;  // no entry starts another walk while set
  uint32_t openedAt = 0;
};
extern PushState push_state;

// The 16 attribute registers of one vertex, four floats each.
using AttributeRegisters = std::array<gpu::Vec4, gpu::kVertexRegisterCount>;

struct ArrayRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

// What the walk collects between a begin and an end method; lives across walks. Under the
// device lock.
struct PrimitiveState {
  uint32_t primitive = 0;  // 0 = none open
  std::vector<uint16_t> indices;
  std::vector<ArrayRun> arrays;
  std::vector<uint32_t> inlineWords;
  // Kept across primitives.
  AttributeRegisters attributeValues{};
  uint32_t attributeMask = 0;  // registers written since the begin
  std::vector<AttributeRegisters> vertices;
  uint32_t constantLoad = 0;  // the next vertex-constant word a constant write fills
  std::bitset<2048> logged;   // unknown methods already named in the log
};
extern PrimitiveState primitive_state;

// Walks from `read` to put. The caller holds the device lock.
void RunPushedCommands(uint8_t* mem, uint32_t put);

// The buffer's guest address (0 while there is none); put, threshold and `read` start over
// at its start. It grows to the request plus a spare page, 64 KiB at least, and never
// shrinks. The caller holds the device lock.
uint32_t AllocatePushBuffer(uint8_t* mem, uint32_t bytes);

// The game's own block of methods.
u32 hle_D3DDevice_BeginPush(Env& g, u32 count);
u32 hle_D3DDevice_EndPush(Env& g, u32 end);

// Test hooks: how many walks were asked for; the byte count of the last allocation asked
// for; the collection state, the packed shader copies and the log budgets as at start.
uint64_t PushedCommandRunsForTest();
uint32_t LastPushRequestForTest();
void ResetPushBufferForTest();

}  // namespace qv::d3d
