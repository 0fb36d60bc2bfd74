#pragma once
// The values of the game image that the engine reads, by role: each at the address the
// image has it, or at a slot of the placeholder block where its address is not known.
// They are read in place at each use; the program writes none of the image's values.
// Module state words with no known address take placeholder slots too, written by their
// modules.
//
// The placeholder block is the image region's tail past its last section, committed with
// the region and handed out by nothing. Its slots are one list, here, never renumbered:
// later modules take the next free slot.

#include <cstdint>

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::game {

// The engine globals record and, inside it, the memory-function table (+0x130) whose six
// words are allocate, free, reallocate, zero-allocate, pool-allocate and pool-free.
constexpr u32 kEngineGlobals = 0x352A40;
constexpr u32 kMemoryFunctions = 0x352B70;
static_assert(kMemoryFunctions == kEngineGlobals + 0x130);

constexpr u32 kPlaceholderBlock = 0x37B000;
constexpr u32 kPlaceholderEnd = 0x380000;
// Placeholder slot i: a word at kPlaceholderBlock + 4 i.
constexpr u32 PlaceholderSlot(u32 index) {
  return kPlaceholderBlock + 4 * index;
}

// Slot 0: the error module's block offset inside the engine globals (its pending error).
constexpr u32 kErrorModuleOffset = PlaceholderSlot(0);
// Slot 1: the error module's open count.
constexpr u32 kErrorModuleOpenCount = PlaceholderSlot(1);
// Slots 2 and 3: the head of the engine-wide pool list, {next, previous}.
constexpr u32 kPoolList = PlaceholderSlot(2);
// Slot 4 is the next free one.
constexpr u32 kFirstFreePlaceholder = 4;
static_assert(PlaceholderSlot(kFirstFreePlaceholder) <= kPlaceholderEnd);

// The placeholders so far: slot 0 the error module's offset word, slot 1 its open count,
// slots 2-3 the pool-list head. Every other value above has its image address.

// A {next, previous} pair of a circular doubly linked list.
struct ListLink : GuestRecord<8> {
  auto next() const { return Field<u32, 0>(); }
  auto previous() const { return Field<u32, 4>(); }
};

}  // namespace qv::game
