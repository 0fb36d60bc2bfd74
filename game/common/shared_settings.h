#pragma once
// The shared settings globals one routine sets and many read (draw colour, selected slot,
// shared pairs and triples, request flags) and the controller button-binding table.

#include "engine/utilities/device_pixels.h"
#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The text rectangle (x, y, w, h) of the words the setters below keep (game/common/image_data.h
// names them), which the 2-D layer's text drawing reads.
struct TextRect : GuestRecord<16> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto w() const { return Field<f32, 8>(); }
  auto h() const { return Field<f32, 12>(); }
};
inline constexpr u32 kFontSlotCount = 10;

// All zero only switches the colour off; the stored colour stays.
void SetGlobalColour(Env& g, u8 red, u8 green, u8 blue, u8 alpha);
// 1 and the slot selected when the slot is present, else 0.
u32 SelectSlotIfPresent(Env& g, u8 slot);
// The value stored; in eax and, converted, on the x87 stack.
f64 SetSharedInt(X86Context& ctx, Env& g, s32 value);
// Stores the HUD item row's anchor (x, y as f32 bits) at kItemAnchor.
void SetGlobalPair(Env& g, u32 a, u32 b);
void SetSharedPairB(Env& g, u32 a, u32 b);
void SetSharedPairC(Env& g, u32 a, u32 b);
void SetSharedTriple(Env& g, u32 a, u32 b, u32 c);
void GetSharedTriple(Env& g, Guest<u32> pa, Guest<u32> pb, Guest<u32> pc);
// The address of the frame-delta cell.
u32 CameraFrameDeltaCell();
// Completion routines of the audio layer's disc reads: set its read-done flags.
void AsyncReadCompletion(Env& g, u32 error, u32 bytes, u32 overlapped);
void SyncReadCompletion(Env& g, u32 error, u32 bytes, u32 overlapped);
// Copies the watched input word into its snapshot and gives it.
u32 SnapshotInputWord(Env& g);
// Layouts 0 to 2 fill the button-binding table; others change nothing.
void SetControllerLayout(Env& g, u8 layout);

}  // namespace qv::game
