#pragma once
// Text printed in character cells anchored to a screen edge or centred, through the
// engine's queued text printing; and the image search path derived from a file about to be
// loaded, so that its images are looked up next to it first.
// A path whose search text would not fit its 1024-byte work text leaves the search path as it
// was.

#include "runtime/guest.h"

namespace qv::game {

// Anchor flags: left, right, top and bottom margins; no flag of an axis centres on it.
inline constexpr u32 kAnchorLeft = 1;
inline constexpr u32 kAnchorRight = 2;
inline constexpr u32 kAnchorTop = 4;
inline constexpr u32 kAnchorBottom = 8;

u32 TextPrintAligned(Env& g, u32 font, u32 text, s32 column, s32 row, u32 flags);
u32 SetImagePathForFile(Env& g, u32 path);

}  // namespace qv::game
