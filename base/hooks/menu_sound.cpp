/*
 * Both slots start with a callable that answers false, never null.
 */
#include "base/hooks/menu_sound.h"

namespace qv::hooks {

std::atomic<bool (*)()> GameWaiting{[] { return false; }};
std::atomic<bool (*)()> SoundMuted{[] { return false; }};

}  // namespace qv::hooks
