#pragma once
// The loading screen: a bar in its frame, filled to the loading level, drawn and shown at
// once between the loaders' steps.

#include "runtime/guest.h"

namespace qv::game {

// Draws only with a view camera and a level below 120; the widgets are placed anyway.
void UpdatePlayerPanel(Env& g, u32 level);

}  // namespace qv::game
