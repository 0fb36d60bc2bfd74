#pragma once
// Font files read by name: the first line chooses the loader, and fonts found by name are
// loaded once and kept in the font module's list.

#include "engine/fonts/font.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Font> FontReadFile(Env& g, u32 name);
// NULL for a NULL name.
Guest<FontRef> FontFind(Env& g, u32 name);

}  // namespace qv::game
