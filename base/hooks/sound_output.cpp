/*
 * The default function keeps the slot callable before it is filled.
 */
#include "base/hooks/sound_output.h"

namespace qv::hooks {

std::atomic<uint32_t (*)()> OutputChannels{[]() -> uint32_t { return 2; }};

}  // namespace qv::hooks
