#pragma once
// The values of the game image that the code of engine/fonts/ is the first to read, by
// role, at the addresses the image has them, read in place at each use. Those the rest of
// the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

// The debug text printer's state (engine/fonts/debug_text.h views it).
inline constexpr u32 kDebugTextState = 0x34BB40;

// The 2-D module's block (engine/fonts/module_2d.h views it).
inline constexpr u32 kModule2D = 0x350EC0;

// The font layer's words of the 2-D module block (+0x200 to +0x58B).
inline constexpr u32 kFontModule = 0x3510C0;
static_assert(kFontModule == kModule2D + 0x200);

// The image's colour-offset factors (f32) and the getter's shared result buffer.
inline constexpr u32 kColourOffsetBuffer = 0x34BB30;

}  // namespace qv::game
