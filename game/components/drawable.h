#pragma once
// The default set-up of the 2-D quad record (game/records/drawable.h): white, unit scale at the
// origin, the whole texture, no image, neutral animation.

#include "game/records/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// On the drawable; gives it.
u32 InitSpriteDefaults(Env& g, Guest<Drawable> self);

}  // namespace qv::game
