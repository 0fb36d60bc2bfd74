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
  u32 base = 0;  // 0 until the first allocation
  u32 size = 0;
  u32 read = 0;          // walked up to here; 0 = nothing to walk
  bool walking = false;  // no entry starts another walk while set
  u32 opened_at = 0;
};
extern PushState push_state;

// The 16 attribute registers of one vertex, four floats each.
using AttributeRegisters = std::array<gpu::Vec4, gpu::kVertexRegisterCount>;

struct ArrayRun {
  u32 first = 0;
  u32 count = 0;
};

// What the walk collects between a begin and an end method; lives across walks. Under the
// device lock.
struct PrimitiveState {
  u32 primitive = 0;  // 0 = none open
  std::vector<u16> indices;
  std::vector<ArrayRun> arrays;
  std::vector<u32> inline_words;
  // Kept across primitives.
  AttributeRegisters attribute_values{};
  u32 attribute_mask = 0;  // registers written since the begin
  std::vector<AttributeRegisters> vertices;
  u32 constant_load = 0;     // the next vertex-constant word a constant write fills
  std::bitset<2048> logged;  // unknown methods already named in the log
};
extern PrimitiveState primitive_state;

// Walks from `read` to put. The caller holds the device lock.
void RunPushedCommands(uint8_t* mem, u32 put);

// The buffer's guest address (0 while there is none); put, threshold and `read` start over
// at its start. It grows to the request plus a spare page, 64 KiB at least, and never
// shrinks. The caller holds the device lock.
u32 AllocatePushBuffer(uint8_t* mem, u32 bytes);

// The game's own block of methods.
u32 hle_D3DDevice_BeginPush(Env& g, u32 count);
u32 hle_D3DDevice_EndPush(Env& g, u32 end);

// Test hooks: how many walks were asked for; the byte count of the last allocation asked
// for; the collection state, the packed shader copies and the log budgets as at start.
uint64_t PushedCommandRunsForTest();
u32 LastPushRequestForTest();
void ResetPushBufferForTest();

}  // namespace qv::d3d
