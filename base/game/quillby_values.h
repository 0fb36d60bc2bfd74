#pragma once
// The game's own settings values, which its rows in the game descriptor point at; the
// settings reader and the in-game menu change them through those rows.

#include <cstdint>

namespace qv::quillby {

extern bool skip_intro;
extern int32_t fps_cap;

// Fills the game descriptor; runs once, during static initialisation.
void InitGameInfo();

}  // namespace qv::quillby
