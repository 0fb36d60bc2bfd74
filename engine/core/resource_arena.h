#pragma once
// The resource arena: a fixed-size heap for data that can always be made again, whose
// blocks the engine takes back, least recently used first, when room is needed. A block
// knows the owner's slot (cleared when the block goes) and an optional release callback.
// Blocks used since the last shown frame are kept apart from older ones, which go first.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct ResourceArenaBlock : GuestRecord<24> {
  auto next() const { return Field<u32, 0>(); }  // 0 when the block is not linked
  auto previous() const { return Field<u32, 4>(); }
  auto size() const { return Field<u32, 8>(); }  // as asked, without the header
  // The tag; a block outside the arena (next 0) whose header lies at an aligned start inside
  // what the allocator gave keeps here that address, less than 16 bytes below the header.
  auto user() const { return Field<u32, 12>(); }
  auto owner_slot() const { return Field<u32, 16>(); }
  auto release_callback() const { return Field<GuestFn<u32(u32)>, 20>(); }
};

struct ResourceArena : GuestRecord<40> {
  auto capacity() const { return Field<u32, 0>(); }
  auto bytes_in_use() const { return Field<u32, 4>(); }
  auto frame_evicted() const { return Field<u32, 8>(); }
  auto heap() const { return Field<u32, 12>(); }
  auto list_a() const { return Field<ListLink, 16>(); }
  auto list_b() const { return Field<ListLink, 24>(); }
  auto older_list() const { return Field<u32, 32>(); }
  auto current_list() const { return Field<u32, 36>(); }
};
constexpr u32 kResourceArenaPlugin = 0x40B;
constexpr u32 kErrorNoRoom = 0xC;

u32 ResourceArenaAlloc(Env& g, u32 user, u32 owner_slot, u32 size, GuestFn<u32(u32)> callback);
u32 ResourceArenaFree(Env& g, Guest<ResourceArenaBlock> block);
u32 ResourceArenaFreeAll(Env& g);
u32 ResourceArenaAge(Env& g);
u32 ResourceArenaCapacity(Env& g);
u32 ResourceArenaFrameBytes(Env& g);
u32 ResourceArenaSetCapacity(Env& g, u32 capacity);
u32 ResourceArenaModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 ResourceArenaModuleClose(Env& g, u32 globals, u32 offset, u32 size);

}  // namespace qv::game
