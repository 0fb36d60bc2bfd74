#include "app/game/quillby.h"

namespace qv::quillby {

bool skip_intro = true;
int32_t fps_cap = 60;

// The frame divider and the host pacer's cap it sets come with the renderer
// core and frame pacing; until then there is nothing to apply.
void ApplyFrameRateCap() {}

void ReapplyFrameRateCap(settings::Entry*) {
  ApplyFrameRateCap();
}

}  // namespace qv::quillby
