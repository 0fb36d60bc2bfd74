#pragma once
// The push buffer the game's library writes GPU methods into, and the walk that runs
// what the game wrote by itself. The walk and the allocation are stand-ins until the
// command interpreter lands: the walk runs nothing, the allocation gives one 64 KiB block.

#include <cstdint>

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

// Walks from `read` to put. The caller holds the device lock.
void RunPushedCommands(uint8_t* mem, uint32_t put);

// The buffer's guest address; put, threshold and `read` start over at its start. The
// caller holds the device lock.
uint32_t AllocatePushBuffer(uint8_t* mem, uint32_t bytes);

// Test hooks: how many walks the entries asked for; the byte count of the last allocation
// asked for.
uint64_t PushedCommandRunsForTest();
uint32_t LastPushRequestForTest();

}  // namespace qv::d3d
