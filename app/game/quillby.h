#pragma once
// The game-specific layer of Quillby Vantage: its own settings values and the
// descriptor hooks it installs (the frame-rate cap and the projection widening).

#include <cstdint>

#include "base/game/quillby_values.h"
#include "base/settings/entry.h"

namespace qv::quillby {

// Puts the hooks below into the game descriptor's slots; at start-up, before the
// settings are read.
void InstallGameHooks();

// The settings-applied hook: applies the frame-rate cap and installs the
// projection hook. 30 and 60 are paced by the game's own wait for vertical blanks
// (frame divider 2 and 1); every other cap runs free of them, held by the host pacer.
void ApplyFrameRateCap();
// The setting-changed hook: applies the frame-rate cap again (the row is not read).
void ReapplyFrameRateCap(settings::Entry* entry);

// The projection hook: on a wide picture, scales the first column of the 4x4
// row-major matrix by (4/3) / the picture's aspect, so the sides show more.
void RescaleAspect(float* matrix);
void InstallAspectHook();

}  // namespace qv::quillby
