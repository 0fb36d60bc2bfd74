#pragma once
// The game-specific layer of Quillby Vantage: its own settings values and the
// descriptor hooks it installs.

#include <cstdint>

#include "app/settings/entry.h"

namespace qv::quillby {

// Changed by the settings reader and the in-game menu through the game's rows.
extern bool skip_intro;
extern int32_t fps_cap;

// Fills the game descriptor; runs once, during static initialisation.
void InitGameInfo();

// The settings-applied hook: applies the frame-rate cap.
void ApplyFrameRateCap();
// The setting-changed hook: applies the frame-rate cap again (the row is not read).
void ReapplyFrameRateCap(settings::Entry* entry);

}  // namespace qv::quillby
