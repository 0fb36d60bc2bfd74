#pragma once
// The overlay surface: with no overlay plane on the host, UpdateOverlay draws the surface
// into the back buffer as one textured quad with a state of its own, puts the game's
// state back and presents through the game's Swap.

#include "runtime/guest.h"

namespace qv::d3d {

// The game's Swap entry, called as the game calls it.
using OverlaySwapFn = GuestFn<u32(u32), Convention::kStdcall>;
constexpr OverlaySwapFn kOverlaySwap{0x1F4EE0};

// The colour-key arguments are accepted and not used.
u32 hle_D3DDevice_UpdateOverlay(Env& g, u32 surface, u32 source_rect, u32 dest_rect,
                                u32 color_key_enable, u32 color_key);

// Test hook: the once-per-run line unsaid.
void ResetOverlayForTest();

}  // namespace qv::d3d
