#pragma once
// The scene's holder of its engine world: the empty default world or the level's world read
// from the level stream, the world's name, the render states every world is drawn with,
// the holder's own chunk in a level file, and the render step of each frame.

#include "runtime/guest.h"

namespace qv::game {

struct Box;

struct WorldHolder : GuestRecord<36> {
  auto vtable() const { return Field<u32, 0>(); }
  auto world() const { return Field<u32, 4>(); }
  auto name() const { return Field<u32, 8>(); }
  auto owns_block() const { return Field<u32, 12>(); }
  auto block_word() const { return Field<u32, 16>(); }
  auto block() const { return Field<u32, 20>(); }
  // The held world's box, 0 while no world is held.
  auto world_box() const { return Field<Guest<Box>, 24>(); }
  auto second_word() const { return Field<u32, 28>(); }
  auto first_word() const { return Field<u32, 32>(); }
};

inline constexpr u32 kWorldHolderChunk = 0x026AA617;

u32 CreateWorld(Env& g, Guest<WorldHolder> self);
u32 LoadWorld(Env& g, Guest<WorldHolder> self, u32 name);
u32 WorldHolderClear(Env& g, Guest<WorldHolder> self);
u32 DestroyWorld(Env& g, Guest<WorldHolder> self);
void WorldHolderDestruct(Env& g, Guest<WorldHolder> self);
u32 WorldHolderDelete(Env& g, Guest<WorldHolder> self, u32 flags);
u32 WorldHolderDeleteCopy(Env& g, Guest<WorldHolder> self, u32 flags);
// 1 when written; 0 for no stream or a refused chunk header. A named holder's chunk carries
// its world's chunk and the two words after the name, an unnamed one ends at its length.
u32 WorldHolderWrite(Env& g, Guest<WorldHolder> self, u32 stream);
// 1 whenever there is a stream: a missing or malformed chunk leaves the holder unchanged.
u32 WorldHolderRead(Env& g, Guest<WorldHolder> self, u32 stream);
// 1 when the holder has a world to draw.
u32 WorldHolderRender(Env& g, Guest<WorldHolder> self);

}  // namespace qv::game
