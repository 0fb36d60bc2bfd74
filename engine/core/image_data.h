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
// The engine globals' file-function table (+0xC4) and string-function table (+0xF0).
constexpr u32 kFileFunctions = 0x352B04;
static_assert(kFileFunctions == kEngineGlobals + 0xC4);
constexpr u32 kStringFunctions = 0x352B30;
static_assert(kStringFunctions == kEngineGlobals + 0xF0);

// The engine globals' plugin registry, {base size 0x154, 0x154, 0, 0, 0, 0} in the image,
// and the number of opened engines.
constexpr u32 kEngineGlobalsRegistry = 0x2E1AD0;
constexpr u32 kEngineOpenCount = 0x34C428;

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

// Streams, chunks, the file functions and the device queries: slots 4 to 63.
// Slot 4: the stream module's block offset inside the engine globals; slot 5 its open
// count.
constexpr u32 kStreamModuleOffset = PlaceholderSlot(4);
constexpr u32 kStreamModuleOpenCount = PlaceholderSlot(5);
// Slots 6 to 8: the open-mode texts of file streams for read, write and append (4 bytes
// each).
constexpr u32 kStreamModeRead = PlaceholderSlot(6);
constexpr u32 kStreamModeWrite = PlaceholderSlot(7);
constexpr u32 kStreamModeAppend = PlaceholderSlot(8);
// Slot 9: the read-mode text with which game::FileExists opens.
constexpr u32 kFileExistsMode = PlaceholderSlot(9);
// Slot 10: the empty text written and measured in place of a NULL string.
constexpr u32 kEmptyText = PlaceholderSlot(10);
// Slots 11 to 36: game::ChunkTypeFlag's answers (words) for the chunk types 1 to 26.
constexpr u32 kChunkTypeFlags = PlaceholderSlot(11);
constexpr u32 kChunkTypeFlagCount = 26;
// Slots 37 to 44: the default sub-device name (32 bytes).
constexpr u32 kDefaultSubDeviceName = PlaceholderSlot(37);
constexpr u32 kDefaultSubDeviceNameSize = 32;
// Slots 45 to 63 stay free for these modules.

// The resource arena: slots 128 to 191.
// Slot 128: the arena module's block offset inside the engine globals; slot 129 its open
// count.
constexpr u32 kResourceArenaOffset = PlaceholderSlot(128);
constexpr u32 kResourceArenaOpenCount = PlaceholderSlot(129);
// Slots 130 to 191 stay free for these modules; slot 192 is the next free one elsewhere.

// Placement (matrices, vectors, frames and spline paths): slots 448 to 511.
// Slots 448 and 449: the matrix module's block offset inside the engine globals and its
// instance count; slots 450 and 451 the vector module's.
constexpr u32 kMatrixModuleOffset = PlaceholderSlot(448);
constexpr u32 kMatrixModuleCount = PlaceholderSlot(449);
constexpr u32 kVectorModuleOffset = PlaceholderSlot(450);
constexpr u32 kVectorModuleCount = PlaceholderSlot(451);
// Slot 452: the rotation query's radians-to-degrees factor (f32); slot 453 the length
// at or below which it takes a turn for a half turn (f32).
constexpr u32 kRadiansToDegrees = PlaceholderSlot(452);
constexpr u32 kHalfTurnThreshold = PlaceholderSlot(453);
// Slots 454 and 455: the frame module's block offset and its instance count.
constexpr u32 kFrameModuleOffset = PlaceholderSlot(454);
constexpr u32 kFrameModuleCount = PlaceholderSlot(455);
// Slots 456 to 511 stay free for these modules.
// Image values of these modules: the angle factor from degrees to radians (f32) and the
// vector module's zero length (f32).
constexpr u32 kDegreesToRadians = 0x2C6590;
constexpr u32 kVectorZeroLength = 0x2B9B30;
// Pictures: slots 704 to 767. Slots 704 to 735: the colour tree's spread table (32 u32,
// rebuilt at each open); slot 736 the channel scale (f32, a byte times it is a channel
// value), slot 737 the weight threshold (f32) and slot 738 the palette scale (f32).
constexpr u32 kPaletteSpreadTable = PlaceholderSlot(704);
constexpr u32 kPaletteChannelScale = PlaceholderSlot(736);
constexpr u32 kPaletteWeightThreshold = PlaceholderSlot(737);
constexpr u32 kPalettePaletteScale = PlaceholderSlot(738);
// Slots 739 to 743, the resampler's f32 scales: fixed-point length to pixels, pixel count
// to fixed point, the normalising numerator, the output scale and the output bias.
constexpr u32 kResampleFixedToFloat = PlaceholderSlot(739);
constexpr u32 kResampleFloatToFixed = PlaceholderSlot(740);
constexpr u32 kResampleNumerator = PlaceholderSlot(741);
constexpr u32 kResampleOutputScale = PlaceholderSlot(742);
constexpr u32 kResampleOutputBias = PlaceholderSlot(743);
// Slots 744 and 745: the raster module's block offset inside the engine globals and its
// open count; slots 746 and 747 the image module's.
constexpr u32 kRasterModuleOffset = PlaceholderSlot(744);
constexpr u32 kRasterModuleOpenCount = PlaceholderSlot(745);
constexpr u32 kImageModuleOffset = PlaceholderSlot(746);
constexpr u32 kImageModuleOpenCount = PlaceholderSlot(747);
// Slots 748 to 753: the image plugin registry, {base size 28, 28, 0, 0, 0, 0} in the image.
constexpr u32 kImageRegistry = PlaceholderSlot(748);
// Slots 754 to 757, the gamma tables' f32 constants: the exponent numerator, the scale from
// a table index to the unit range, the scale back to byte values and the addend applied
// before truncation.
constexpr u32 kGammaExponentNumerator = PlaceholderSlot(754);
constexpr u32 kGammaIndexScale = PlaceholderSlot(755);
constexpr u32 kGammaByteScale = PlaceholderSlot(756);
constexpr u32 kGammaAddend = PlaceholderSlot(757);
// Slots 758 to 767 stay free for these modules.
constexpr u32 kFirstFreePlaceholder = 192;
static_assert(PlaceholderSlot(kFirstFreePlaceholder) <= kPlaceholderEnd);
static_assert(kChunkTypeFlags + 4 * kChunkTypeFlagCount <= kDefaultSubDeviceName);

// The placeholders so far: slot 0 the error module's offset word, slot 1 its open count,
// slots 2-3 the pool-list head, slots 4-44 the stream module's words and the texts and
// tables above, slots 128-129 the resource arena's words, slots 448-455 the placement modules'
// words and factors, slots 704-743 the colour tree's and the resampler's table and
// constants, slots 744-757 the raster and image modules' words, the image registry and the
// gamma constants. Every other value above has its image address.

// A {next, previous} pair of a circular doubly linked list.
struct ListLink : GuestRecord<8> {
  auto next() const { return Field<u32, 0>(); }
  auto previous() const { return Field<u32, 4>(); }
};

}  // namespace qv::game
