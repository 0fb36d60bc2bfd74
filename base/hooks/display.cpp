/*
 * Gives the display slots callable defaults, so they can be called before start-up fills them.
 */
#include "base/hooks/display.h"

#include "base/settings/settings.h"

namespace qv::hooks {

std::atomic<bool (*)()> WidescreenActive{[] { return settings::Get().graphics_widescreen; }};
std::atomic<float (*)()> GameAspect{
    [] { return settings::Get().graphics_widescreen ? 16.0f / 9.0f : 4.0f / 3.0f; }};
// Widened to 64 bits before the shift; 640x480 packs as 0x000001E000000280.
std::atomic<uint64_t (*)()> OutputSize{[] { return (uint64_t{480} << 32) | 640u; }};
std::atomic<float (*)(uint32_t)> RenderScale{[](uint32_t) { return 1.0f; }};

}  // namespace qv::hooks
