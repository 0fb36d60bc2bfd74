/*
 * The query starts callable; the toggle starts null, so callers must check it.
 */
#include "base/hooks/fast_forward.h"

namespace qv::hooks {

std::atomic<bool (*)()> FastForwardRunning{[] { return false; }};
std::atomic<void (*)()> ToggleFastForward{nullptr};

}  // namespace qv::hooks
